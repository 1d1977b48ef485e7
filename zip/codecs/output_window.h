#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The output window that the LZ decoders (inflate, explode, unreduce) and
// unshrink decode into, and their match copy.
//
// Layout of the one heap buffer:
//
//   [ history: H bytes ][ area: decoded, not yet flushed ............ ][ slack ]
//   ^m_begin            ^m_flushed                ^m_pos             ^m_end
//
// H is the largest distance the method can express (32768 for deflate, 8192
// for implode, 4096 for reduce). At the start the history is all zeros, so
// a distance that reaches before the start of the entry copies zero bytes,
// as the old decoders did with their zero-filled windows, and a copy never
// needs a bounds test: its source always lies inside the buffer.
//
// Decoders write at m_pos and keep m_pos <= m_end (room() says how much is
// left); when the area fills they call flush(), which hands the new bytes
// to the sink and moves the last H bytes down to the start, so history
// stays addressable as m_pos - distance. The slack past m_end absorbs the
// overshoot of copy_match's eight-byte stores.
//
// The area is min(limit, 256 KiB) plus a little, so a small entry costs a
// small buffer. flush() refuses to pass the limit: a stream that decodes to
// more than the entry's size is bad data.
//
// The buffer of a window that ends is kept for the next one (one buffer per
// thread, the largest yet), so that an archive of many small entries does
// not allocate and clear 32 KiB for each. A kept buffer remembers from where on it may
// hold bytes other than zero: below that its history is still all zeros,
// so the next window clears only the rest of its history. After a window
// the history [0, H) holds zeros up to H minus the bytes flushed (the last
// H bytes of zeros followed by the output are moved down there), and every
// byte from H on may have been written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zip/codecs.h"

namespace zip::detail {

inline void store_u64(std::uint8_t* p, std::uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}
inline std::uint64_t load_u64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Copies `length` bytes from `distance` bytes back to `out`, byte by byte in
// effect (an overlapping copy repeats the pattern), and returns the new end.
// May write up to 15 bytes past out + length.
inline std::uint8_t* copy_match(std::uint8_t* out, std::size_t distance, std::size_t length) {
    std::uint8_t* const end = out + length;
    const std::uint8_t* src = out - distance;
    if (distance >= 8) {
        // Each eight-byte load reads bytes already written.
        do {
            store_u64(out, load_u64(src));
            store_u64(out + 8, load_u64(src + 8));
            out += 16;
            src += 16;
        } while (out < end);
        return end;
    }
    if (distance == 1) {
        const std::uint64_t v = std::uint64_t{*src} * 0x0101010101010101ull;
        do {
            store_u64(out, v);
            store_u64(out + 8, v);
            out += 16;
        } while (out < end);
        return end;
    }
    // Periods of 2..7: write byte by byte until the pattern reaches back a
    // multiple of the period that is at least 8, then copy eight bytes at a
    // time from that far back (a byte equals the one `step` bytes before it).
    const std::size_t step = (8 + distance - 1) / distance * distance;
    for (std::size_t lead = step - distance; lead != 0 && out < end; --lead, ++out) {
        *out = *(out - distance);
    }
    src = out - step;
    while (out < end) {
        store_u64(out, load_u64(src));
        out += 8;
        src += 8;
    }
    return end;
}

// The buffer kept between windows (see above).
struct SpareWindowBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t zeros_below = 0;  // [0, zeros_below) holds only zero bytes
};

// One per thread: threads that decode entries side by side (reading an
// archive back) each keep their own.
inline SpareWindowBuffer& spare_window_buffer() {
    thread_local SpareWindowBuffer spare;
    return spare;
}

class OutputWindow {
  public:
    static constexpr std::size_t kMaxArea = 256 * 1024;
    static constexpr std::size_t kSlack = 64;

    // min_area: the most a decoder writes between two room() checks.
    OutputWindow(ByteSink& sink, std::uint32_t limit, std::size_t history, std::size_t min_area)
        : m_sink(sink), m_limit(limit), m_history(history) {
        const std::size_t area = std::min<std::size_t>(limit, kMaxArea) + min_area;
        const std::size_t size = history + area + kSlack;
        SpareWindowBuffer& spare = spare_window_buffer();
        if (spare.bytes && spare.size >= size) {
            m_storage = std::move(spare.bytes);
            m_size = spare.size;
            if (spare.zeros_below < history) {
                std::memset(m_storage.get() + spare.zeros_below, 0, history - spare.zeros_below);
            }
        } else {
            m_storage.reset(new std::uint8_t[size]);
            m_size = size;
            std::memset(m_storage.get(), 0, history);
        }
        m_begin = m_storage.get();
        m_pos = m_flushed = m_begin + history;
        m_end = m_pos + area;
    }
    ~OutputWindow() {
        SpareWindowBuffer& spare = spare_window_buffer();
        if (spare.bytes && spare.size > m_size) return;
        spare.bytes = std::move(m_storage);
        spare.size = m_size;
        spare.zeros_below =
            m_history - static_cast<std::size_t>(std::min<std::uint64_t>(m_total, m_history));
    }
    OutputWindow(const OutputWindow&) = delete;
    OutputWindow& operator=(const OutputWindow&) = delete;

    std::size_t room() const { return static_cast<std::size_t>(m_end - m_pos); }
    // Bytes decoded so far, flushed or not.
    std::uint64_t produced() const { return m_total + static_cast<std::size_t>(m_pos - m_flushed); }
    // Bytes the entry may still take.
    std::uint64_t remaining() const {
        const std::uint64_t p = produced();
        return p >= m_limit ? 0 : m_limit - p;
    }

    // Hands the new bytes to the sink and slides the history down.
    // 0, kZipBadRecord (beyond the limit; nothing more is written) or
    // kDecodeSinkAborted.
    std::uint16_t flush() {
        const std::size_t n = static_cast<std::size_t>(m_pos - m_flushed);
        if (m_total + n > m_limit) return kZipBadRecord;
        if (n != 0 && !m_sink.write(m_flushed, n)) return kDecodeSinkAborted;
        m_total += n;
        const std::size_t held = static_cast<std::size_t>(m_pos - m_begin);
        if (held > m_history) {
            std::memmove(m_begin, m_pos - m_history, m_history);
            m_pos = m_begin + m_history;
        }
        m_flushed = m_pos;
        return 0;
    }

    ByteSink& m_sink;
    const std::uint64_t m_limit;
    const std::size_t m_history;
    std::unique_ptr<std::uint8_t[]> m_storage;
    std::size_t m_size = 0;  // of m_storage
    std::uint8_t* m_begin;
    std::uint8_t* m_flushed;
    std::uint8_t* m_pos;
    std::uint8_t* m_end;
    std::uint64_t m_total = 0;  // bytes handed to the sink
};

}  // namespace zip::detail
