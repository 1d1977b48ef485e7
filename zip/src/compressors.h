#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The compressors of the ZIP methods the engine writes: shrink (1), implode
// (6) and deflate (8). Store (0) is a plain copy done by the archive writer.
// Each compressor reads a whole file from a ByteSource and writes one entry's
// compressed data to a ByteSink; it knows nothing of archives, files or CRCs.
// The engine's frame puts the CRC-32 and the source's size checks into its
// ByteSource and counts the bytes its ByteSink takes.
//
// Common contract:
// - Returns 0 or a ZipErrorCode (zip/errors.h):
//     kZipNoMemory (8)         a table or buffer could not be allocated;
//     kCompressSinkAborted     the sink refused a write; the caller replaces it
//                              with the sink's own reason (write error ...);
//     kZipProgressCancel       the progress callback answered false;
//     kZipUnsupported (19960)  implode could not give a tree valid lengths;
//     a spill-file error       implode's token spill failed (its own code).
//   A failed read of the source looks like the end of the data; the caller
//   checks its source's own error first and reports that.
// - `CompressResult::method_flags` holds the general-purpose flag bits the
//   entry gets; `text` is the compressor's judgement of the data (internal
//   file attribute bit 0).
// - Work and memory are bounded: a few hundred KiB, time linear in the input
//   times the search budget.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stream.h"
#include "zip/errors.h"

namespace zip::detail {

inline constexpr std::uint16_t kCompressSinkAborted = kZipWriteError;

// Receives (done, total) figures while a file is compressed; false stops the
// compression with kZipProgressCancel. Each compressor says what it counts.
class CompressProgress {
  public:
    virtual ~CompressProgress() = default;
    virtual bool report(std::int32_t done, std::int32_t total) = 0;
};

struct CompressJob {
    ByteSource& in;
    ByteSink& out;
    std::uint32_t source_size = 0;         // the file's size when adding began
    CompressProgress* progress = nullptr;  // none: never asked
};

struct CompressResult {
    std::uint16_t method_flags = 0;    // general-purpose bits 1 and 2
    bool text = false;                 // `TextFlag`
    bool text_judged = false;          // false when the compressor left the judgement open
    std::uint32_t predicted_size = 0;  // implode: the stream length its layout choice computed
};

// ---- Shrink (method 1) ------------------------------------------------------

// `ShrinkFile`: dynamic LZW, 9 to 13 bits, partial clearing.
std::uint16_t shrink_file(const CompressJob& job, CompressResult& result);

// ---- Implode (method 6) -----------------------------------------------------

// Where the token store puts what does not fit its 57344 bytes. The engine's
// spill is a private file in the current directory, made only when needed;
// tests and benchmarks use a memory spill.
class TokenSpill {
  public:
    virtual ~TokenSpill() = default;
    // Appends bytes; creates the backing store on first use. 0 or an error code.
    virtual std::uint16_t write(const std::uint8_t* data, std::size_t len) = 0;
    // Starts reading from the beginning of what was written.
    virtual std::uint16_t rewind() = 0;
    // Reads up to cap bytes; got = 0 at the end. 0 or an error code.
    virtual std::uint16_t read(std::uint8_t* buf, std::size_t cap, std::size_t& got) = 0;
    // Removes the backing store (a file the spill created, never another).
    virtual void discard() = 0;
};

struct ImplodeParams {
    int match_length = 4;  // `ImplodeMatchLength`, 4..28
    int repetitions = 4;   // `ImplodeRepetitions`, 4..960
};

// `ImplodeFile`: two passes, Shannon-Fano trees, 4 or 8 KiB dictionary.
// The spill is discarded before the call returns.
std::uint16_t implode_file(const CompressJob& job, const ImplodeParams& params, TokenSpill& spill,
                           CompressResult& result);

// A spill held in memory (tests, benchmarks); counts what it was given.
class MemorySpill final : public TokenSpill {
  public:
    std::uint16_t write(const std::uint8_t* data, std::size_t len) override {
        m_bytes.insert(m_bytes.end(), data, data + len);
        m_total += len;
        return 0;
    }
    std::uint16_t rewind() override {
        m_read = 0;
        return 0;
    }
    std::uint16_t read(std::uint8_t* buf, std::size_t cap, std::size_t& got) override {
        got = std::min(cap, m_bytes.size() - m_read);
        if (got != 0) std::memcpy(buf, m_bytes.data() + m_read, got);
        m_read += got;
        return 0;
    }
    void discard() override { m_bytes.clear(); }
    std::size_t total_written() const { return m_total; }

  private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_read = 0, m_total = 0;
};

// Bytes of tokens the store keeps in memory before it spills.
inline constexpr std::size_t kTokenStoreSize = 57344;

// ---- Deflate (method 8) -----------------------------------------------------

// `DeflateFile` at `DeflateLevel` 1..9 (another value is taken as 5).
std::uint16_t deflate_file(const CompressJob& job, int level, CompressResult& result);

}  // namespace zip::detail
