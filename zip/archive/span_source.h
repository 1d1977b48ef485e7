#pragma once
// Internal header of the ZIP engine; not part of its public interface.

#include <algorithm>
#include <cstdint>

#include "records.h"
#include "zip/codecs.h"
#include "zip/crc32.h"

namespace zip::detail {

// An entry's compressed bytes, read through a window of the thread's own:
// what the entry's input gives during an extraction, without the engine's
// state. When asked (with_crc), the CRC-32 register of the bytes handed on
// is kept, as the extraction keeps it of the bytes it decodes.
class SpanSource final : public ByteSource {
  public:
    SpanSource(ArchiveWindow& window, std::int64_t at, std::uint32_t size, bool with_crc = false)
        : m_window(window), m_at(at), m_left(size), m_with_crc(with_crc) {}
    std::size_t read(std::uint8_t* buf, std::size_t cap) override {
        if (m_error != kZipOk || m_left == 0) return 0;
        std::size_t got = 0;
        const std::uint16_t rc =
            m_window.read(m_at, buf, std::min<std::size_t>(cap, m_left), got);
        if (rc != kZipOk) {
            m_error = rc;
            return 0;
        }
        // The archive ends inside the entry's data.
        if (got == 0) {
            m_error = kZipReadError;
            return 0;
        }
        if (m_with_crc) UpdateCrc32(m_crc, buf, got);
        m_at += static_cast<std::int64_t>(got);
        m_left -= static_cast<std::uint32_t>(got);
        return got;
    }
    // 0, the read error, or 100 when the archive ended before the entry did.
    std::uint16_t error() const { return m_error; }
    // The compressed bytes not yet handed on.
    std::uint32_t left() const { return m_left; }
    // The CRC-32 register (not yet complemented) of the bytes handed on.
    std::uint32_t stored_crc() const { return m_crc; }

  private:
    ArchiveWindow& m_window;
    std::int64_t m_at;
    std::uint32_t m_left;
    bool m_with_crc;
    std::uint32_t m_crc = 0xFFFFFFFFu;
    std::uint16_t m_error = kZipOk;
};

}  // namespace zip::detail
