#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Reads of the open archive at offsets for threads other than the engine's
// own: each thread has its own buffer, and nothing here touches the
// engine's state, so that threads can decode entries side by side while
// the caller's thread goes on with the engine.

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "zip/codecs.h"

namespace zip::detail {

// Reads of the archive at offsets through a buffer of one thread's own: a
// run of neighbouring entries is read ahead in one piece (preload), and a
// read outside what the buffer holds fetches a little more than it asks.
class ThreadWindow {
  public:
    explicit ThreadWindow(const platform::DosFile& archive) : m_archive(archive) {}
    // Reads [offset, offset + count) into the buffer; a failure only leaves
    // the buffer empty (the reads that follow meet it themselves).
    void preload(std::int64_t offset, std::size_t count);
    // Copies up to count bytes at offset to buffer (fewer only at the end of
    // the archive or of what the buffer holds).
    std::uint16_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t count,
                       std::size_t& got);

  private:
    std::uint16_t fill(std::int64_t offset, std::size_t count);

    const platform::DosFile& m_archive;
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_start = 0;
    std::size_t m_size = 0;
};

// An entry's compressed bytes, read from the archive at offsets: what the
// entry's input gives during an extraction, without the engine's state.
// When asked (with_crc), the CRC-32 register of the bytes handed on is kept,
// as the extraction keeps it of the bytes it decodes.
class SpanSource final : public ByteSource {
  public:
    SpanSource(ThreadWindow& window, std::int64_t at, std::uint32_t size, bool with_crc = false)
        : m_window(window), m_at(at), m_left(size), m_with_crc(with_crc) {}
    std::size_t read(std::uint8_t* buf, std::size_t cap) override;
    // 0, the read error, or 100 when the archive ended before the entry did.
    std::uint16_t error() const { return m_error; }
    // The compressed bytes not yet handed on.
    std::uint32_t left() const { return m_left; }
    // The CRC-32 register (not yet complemented) of the bytes handed on.
    std::uint32_t stored_crc() const { return m_crc; }

  private:
    ThreadWindow& m_window;
    std::int64_t m_at;
    std::uint32_t m_left;
    bool m_with_crc;
    std::uint32_t m_crc = 0xFFFFFFFFu;
    std::uint16_t m_error = 0;
};

// Where the data of the entry whose local header lies at offset starts, read
// as LocateEntryData reads it (signature, fixed part and name there); 0 or
// the error.
std::uint16_t locate_entry_data_at(ThreadWindow& window, std::uint32_t offset,
                                   std::int64_t& data_start);

}  // namespace zip::detail
