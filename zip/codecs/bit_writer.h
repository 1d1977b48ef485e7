#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The one bit writer behind every compressor of the engine (shrink, implode,
// deflate). All three ZIP formats pack their codes the same way: the first
// bit of the stream is bit 0 of the first byte, and a code of n bits is laid
// down from its lowest bit up. Only the end differs, so the writer offers the
// pieces and each compressor says how its stream closes (shrink always adds
// one more byte, implode pads to a byte, deflate pads and may then copy raw
// bytes of a stored block).
//
// Variables and invariants:
//   m_acc    pending bits, the oldest in bit 0; only the low m_count bits are
//            meaningful and every bit above them is 0.
//   m_count  number of pending bits, always below 32 between calls.
//   m_buf    whole bytes not yet handed to the sink (m_fill of them); when
//            it is full it goes to the sink. The writer's own, or one of
//            kBufferSize bytes that the caller lends for the writer's life
//            (deflate keeps one from file to file).
//   m_total  bytes handed to the sink so far plus the bytes in m_buf: the
//            stream's length in whole bytes, pending bits not counted.
//   m_failed set once the sink refuses a write; from then on nothing more is
//            written (the stream simply stops) and finish() answers false.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zip/codecs.h"

namespace zip::detail {

class BitWriter {
  public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    explicit BitWriter(ByteSink& sink)
        : m_sink(sink), m_own(new std::uint8_t[kBufferSize]), m_buf(m_own.get()) {}
    // Writes through buffer, kBufferSize bytes that outlive the writer.
    BitWriter(ByteSink& sink, std::uint8_t* buffer) : m_sink(sink), m_buf(buffer) {}

    // Appends the low `count` bits of `bits` (count at most 32; the bits above
    // count must be 0).
    void put(std::uint32_t bits, unsigned count) {
        m_acc |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            if (m_fill + 4 <= kBufferSize) {
                // The four bytes are put together first and stored at once:
                // a byte store could alias any member, so storing byte by
                // byte would make the compiler reload them between stores.
                const std::uint32_t word = static_cast<std::uint32_t>(m_acc);
                const std::uint8_t four[4] = {
                    static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
                std::memcpy(m_buf + m_fill, four, 4);
                m_fill += 4;
                m_total += 4;
            } else {
                const std::uint8_t four[4] = {
                    static_cast<std::uint8_t>(m_acc), static_cast<std::uint8_t>(m_acc >> 8),
                    static_cast<std::uint8_t>(m_acc >> 16), static_cast<std::uint8_t>(m_acc >> 24)};
                append(four, 4);
            }
            m_acc >>= 32;
            m_count -= 32;
        }
    }

    // Writes the pending bits out as whole bytes, the last one padded with
    // zero bits. Nothing happens when no bit is pending.
    void align() {
        while (m_count > 0) {
            const std::uint8_t b = static_cast<std::uint8_t>(m_acc);
            append(&b, 1);
            m_acc >>= 8;
            m_count = m_count > 8 ? m_count - 8 : 0;
        }
        m_acc = 0;
    }

    // Raw bytes; the caller aligns first.
    void put_bytes(const std::uint8_t* data, std::size_t len) { append(data, len); }
    void put_byte(std::uint8_t b) { append(&b, 1); }

    // Hands every whole byte to the sink. Pending bits stay pending.
    bool flush() {
        if (!m_failed && m_fill != 0) {
            if (!m_sink.write(m_buf, m_fill)) m_failed = true;
        }
        m_fill = 0;
        return !m_failed;
    }

    bool failed() const { return m_failed; }
    unsigned pending_bits() const { return m_count; }
    std::uint64_t bytes_written() const { return m_total; }

  private:
    void append(const std::uint8_t* data, std::size_t len) {
        if (m_failed) return;
        m_total += len;
        while (len > 0) {
            const std::size_t room = kBufferSize - m_fill;
            const std::size_t n = len < room ? len : room;
            std::memcpy(m_buf + m_fill, data, n);
            m_fill += n;
            data += n;
            len -= n;
            if (m_fill == kBufferSize && !flush()) return;
        }
    }

    ByteSink& m_sink;
    std::unique_ptr<std::uint8_t[]> m_own;
    std::uint8_t* m_buf;  // not cleared: only filled bytes are read
    std::size_t m_fill = 0;
    std::uint64_t m_acc = 0;
    unsigned m_count = 0;
    std::uint64_t m_total = 0;
    bool m_failed = false;
};

}  // namespace zip::detail
