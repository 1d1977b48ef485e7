#pragma once
// The ZIP engine's codecs: the decoders of every method it reads and the
// compressors of the methods it writes, each between a byte source and a byte
// sink, and the two streams themselves. Extraction and the archive writer
// run them over an archive's files; tests and benchmarks run them over bytes
// in memory (MemorySource, VectorSink, MemorySpill).
//
// One of the engine's own parts (see zip/crc32.h): below the operations of
// zip/zip.h, which programs use instead.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "zip/errors.h"

namespace zip::detail {

// ---- Byte streams -----------------------------------------------------------
//
// The two byte streams through which every decoder and compressor of the
// engine meets the outside: a ByteSource yields an entry's compressed bytes
// (or a file's bytes to compress), a ByteSink takes the bytes produced.
// The engine's frame (extraction, the archive writer) implements them over
// its files, counts, CRC-32 and progress hook; the codecs know nothing of
// files, CRCs or hooks.
//
// Contracts:
// - ByteSource::read places up to `cap` bytes (cap > 0) at `buf` and returns
//   how many it placed. It may return fewer than asked at any time; 0 means
//   the data is used up (the entry's compressed size is reached, the file
//   ended, or reading failed). A source reports an I/O failure itself,
//   through a member the engine checks after the codec returns; to the
//   codec a failed read is simply the end of the data.
// - ByteSink::write takes `len` bytes (len may be 0; a sink may receive
//   chunks of any size). It returns false to abort the operation: a write
//   failed, or the progress hook said stop. The codec then stops at once and
//   returns kZipWriteError (kDecodeSinkAborted below), which the
//   caller replaces with the sink's own reason.

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint8_t* buf, std::size_t cap) = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(const std::uint8_t* data, std::size_t len) = 0;
};

// A source over bytes in memory (tests, benchmarks, in-memory archives).
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> data) : m_data(data) {}
    std::size_t read(std::uint8_t* buf, std::size_t cap) override {
        const std::size_t n = std::min(cap, m_data.size() - m_pos);
        if (n != 0) std::memcpy(buf, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::size_t consumed() const { return m_pos; }

  private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

// A sink that appends to a vector (tests, benchmarks).
class VectorSink final : public ByteSink {
  public:
    bool write(const std::uint8_t* data, std::size_t len) override {
        m_bytes.insert(m_bytes.end(), data, data + len);
        return true;
    }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// ---- Decoders ---------------------------------------------------------------
//
// The decoders of the ZIP methods, each a function
// from a ByteSource of the entry's compressed bytes to a ByteSink of its
// uncompressed bytes. Common contract:
// - Returns 0 or a ZipErrorCode (zip/errors.h):
//     kZipBadRecord (9964)   the data cannot be decoded: a bad block or tree,
//                            an invalid code, a table or count beyond the
//                            format's bounds, input that ends too early
//                            (inflate), output beyond uncompressed_size;
//     kZipNoMemory (8)       a table or window could not be allocated
//                            (nothing has been written then);
//     kDecodeSinkAborted     the sink returned false; the caller replaces
//                            it with the sink's reason (write error, 2926).
//   A failed read of the source looks like the end of the data; the caller
//   checks its source's own error after the call and reports that first.
// - Never writes more than uncompressed_size bytes to the sink.
// - Never reads the source after the call returns; the source may have been
//   read ahead (the bit reader refills in blocks of a few KiB).
// - Bounded time and memory on any input: at most a few hundred KiB of
//   heap, and work proportional to input plus output.
// - Distances that reach before the start of the entry copy zero bytes, as
//   the format's old decoders always did (the CRC check then judges the entry).
// - Unshrink, unreduce and explode stop without error
//   when the input runs out before uncompressed_size bytes are made (the
//   caller's size and CRC check reports the entry); inflate reports it as
//   kZipBadRecord, since a deflate stream says itself where it ends.

// Returned when the sink refused a write; the caller substitutes its reason.
inline constexpr std::uint16_t kDecodeSinkAborted = kZipWriteError;

// General-purpose flag bits that explode reads.
inline constexpr std::uint16_t kImplode8kDictionary = 0x0002;  // bit 1: 8 KiB window
inline constexpr std::uint16_t kImplodeLiteralTree = 0x0004;   // bit 2: literal tree present

// Method 8, deflate (RFC 1951): the engine's `InflateEntry`.
[[nodiscard]] std::uint16_t inflate_entry(ByteSource& in, ByteSink& out,
                                          std::uint32_t uncompressed_size);

// Method 6, implode: `ExplodeEntry`; general_flags is the entry's flag word.
[[nodiscard]] std::uint16_t explode_entry(ByteSource& in, ByteSink& out,
                                          std::uint32_t uncompressed_size,
                                          std::uint16_t general_flags);

// Method 1, shrink (dynamic LZW with partial clearing): `UnshrinkEntry`.
[[nodiscard]] std::uint16_t unshrink_entry(ByteSource& in, ByteSink& out,
                                           std::uint32_t uncompressed_size);

// Methods 2 to 5, reduce with factor = method - 1 (1..4): `UnreduceEntry`.
// A factor outside 1..4 gives kZipUnsupported.
[[nodiscard]] std::uint16_t unreduce_entry(ByteSource& in, ByteSink& out,
                                           std::uint32_t uncompressed_size, int factor);

// Method 0, stored (`CopyStored`'s work, without the file): copies the source to the sink. More
// than uncompressed_size bytes gives kZipBadRecord (the excess is not written); fewer is left to
// the caller's size check, as for the other decoders.
[[nodiscard]] std::uint16_t copy_stored_entry(ByteSource& in, ByteSink& out,
                                              std::uint32_t uncompressed_size);

// ---- Compressors ------------------------------------------------------------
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
[[nodiscard]] std::uint16_t shrink_file(const CompressJob& job, CompressResult& result);

// ---- Implode (method 6) -----------------------------------------------------

// Where the token store puts what does not fit its 57344 bytes. The engine's
// spill is a private file in the current directory, made only when needed;
// tests and benchmarks use a memory spill.
class TokenSpill {
  public:
    virtual ~TokenSpill() = default;
    // Appends bytes; creates the backing store on first use. 0 or an error code.
    [[nodiscard]] virtual std::uint16_t write(const std::uint8_t* data, std::size_t len) = 0;
    // Starts reading from the beginning of what was written.
    [[nodiscard]] virtual std::uint16_t rewind() = 0;
    // Reads up to cap bytes; got = 0 at the end. 0 or an error code.
    [[nodiscard]] virtual std::uint16_t read(std::uint8_t* buf, std::size_t cap,
                                             std::size_t& got) = 0;
    // Removes the backing store (a file the spill created, never another).
    virtual void discard() = 0;
};

struct ImplodeParams {
    int match_length = 4;  // `ImplodeMatchLength`, 4..28
    int repetitions = 4;   // `ImplodeRepetitions`, 4..960
};

// `ImplodeFile`: two passes, Shannon-Fano trees, 4 or 8 KiB dictionary.
// The spill is discarded before the call returns.
[[nodiscard]] std::uint16_t implode_file(const CompressJob& job, const ImplodeParams& params,
                                         TokenSpill& spill, CompressResult& result);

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

// ---- Deflate (method 8) -----------------------------------------------------

// The deflate levels are 1 to 9; another value is taken as level 5.
inline constexpr int kDefaultDeflateLevel = 5;
constexpr int deflate_level(int level) {
    return level >= 1 && level <= 9 ? level : kDefaultDeflateLevel;
}

// `DeflateFile` at `DeflateLevel`, taken as deflate_level takes it.
[[nodiscard]] std::uint16_t deflate_file(const CompressJob& job, int level, CompressResult& result);

}  // namespace zip::detail
