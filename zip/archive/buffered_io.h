#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Buffered input and output of one entry. The decoders read the entry's
// compressed bytes through an EntrySource (the archive, at most the entry's
// compressed size) and write what they decode into an EntrySink, which
// collects it in the engine's OutputBuffer, reports progress each time 8193
// more bytes arrived, and each time the buffer holds eight such steps and
// once at the end (FlushOutput) runs the bytes through the CRC-32 and writes
// them to the OutputFile. Stored entries are copied by CopyStored in blocks
// of 4096 bytes, each reported to the progress hook, gathered in the
// OutputBuffer and written sixteen at a time.
//
// Counters of the engine state used here:
//   InputRemaining  compressed bytes of the entry not yet read
//   InputPosition   where in the archive the next of them lies
//   OutputCount     bytes waiting in OutputBuffer, not yet written
//   OutputTotal     bytes written for the entry so far
//   RunningCrc      CRC-32 register over everything handed to the sink
//   StoredCrc       CRC-32 register over the compressed bytes read, while
//                   NotingStoredCrc (set by NoteStoredCrcs)

#include <cstdint>

#include "engine_state.h"
#include "zip/codecs.h"

namespace zip::detail {

// Allocates the engine's InputBuffer and OutputBuffer for one operation and
// releases them when it ends.
class EntryBuffers {
  public:
    EntryBuffers(bool input, bool output);
    ~EntryBuffers();
    EntryBuffers(const EntryBuffers&) = delete;
    EntryBuffers& operator=(const EntryBuffers&) = delete;
    bool ok() const { return m_ok; }

  private:
    bool m_ok = true;
};

// Sets the input and output state for a new entry of the given compressed
// size: nothing buffered, nothing written, CRC register FFFFFFFFh.
void begin_entry(std::int32_t compressed_size);

// The entry's compressed bytes from the archive at InputPosition, through its
// window (archive_window.h).
class EntrySource final : public ByteSource {
  public:
    std::size_t read(std::uint8_t* buf, std::size_t cap) override;
    // 0, the read error, or 100 when the archive ended before the entry did.
    std::uint16_t error() const { return m_error; }

  private:
    std::uint16_t m_error = 0;
};

// Decoded bytes into OutputBuffer and on to OutputFile.
class EntrySink final : public ByteSink {
  public:
    bool write(const std::uint8_t* data, std::size_t len) override;
};

// Ends the entry's output: writes what OutputBuffer holds (CRC, file) and
// reports the bytes that arrived since the last step. Sets ZipError.
void FlushOutput();

// Copies a stored entry from the archive (at InputPosition) to OutputFile.
// Sets ZipError.
void CopyStored();

}  // namespace zip::detail
