#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The bit reader that every decoder of the engine reads its compressed data
// through (inflate, explode, unshrink, unreduce).
//
// All ZIP methods pack their codes least significant bit first: the first
// bit of the stream is bit 0 of the first byte. The reader keeps a 64-bit
// bit buffer whose low bits are the next bits of the stream, and fills it
// from an input buffer that it refills from the ByteSource in blocks.
//
// The variables and their invariants:
//
//   m_bits   the bit buffer. Its low m_count bits are the next m_count bits
//            of the stream. The bits above m_count are either zero or equal
//            to the stream bits that follow (a bulk refill may load a byte
//            in part); so OR-ing a byte in at m_count is always right.
//   m_count  0..63. The m_count bits in m_bits are exactly the last m_count
//            bits of the bytes before m_next: after aligning to a byte
//            boundary, m_bits holds m_count / 8 whole bytes that come just
//            before m_next.
//   m_next, m_end
//            the unread bytes of the input buffer. Refills read the source
//            only when m_next reaches m_end (or fewer than 8 bytes are left
//            and a bulk refill is wanted).
//   m_overrun
//            zero bytes appended after the source ended. Phantom bytes are
//            always the top 8 * m_overrun of the m_count valid bits, so the
//            decoder has consumed a bit that does not exist exactly when
//            8 * m_overrun > m_count (overran()). Decoders test this at the
//            points their format needs it: unshrink after every code, the
//            others per symbol in their careful loops and at block ends.
//
// refill() guarantees m_count >= 56, so a decoder may peek and consume up to
// 56 bits after one refill without further tests. The bulk form loads eight
// bytes at once, shifted into place, and advances m_next by the whole bytes
// that fit; it needs eight readable bytes at m_next. Near the end of the
// buffer the careful form moves bytes one at a time, fetching more from the
// source, and appends zero bytes (counted in m_overrun) once the source is
// used up, so decoding never stalls and never reads outside the buffer.
//
// Hot loops may copy m_bits, m_count and m_next into locals (stores through
// byte pointers would otherwise force them back to memory) and write them
// back before calling any member; the members are public for that reason.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zip/codecs.h"

namespace zip::detail {

inline std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// n <= 32.
inline constexpr std::uint32_t low_mask(unsigned n) {
    return static_cast<std::uint32_t>((std::uint64_t{1} << n) - 1);
}

class BitReader {
  public:
    static constexpr std::size_t kBlock = 32768;  // bytes asked of the source at once
    static constexpr unsigned kMaxPeek = 56;      // bits available after refill()

    explicit BitReader(ByteSource& src) : m_src(src), m_storage(new std::uint8_t[kBlock]) {
        m_next = m_end = m_storage.get();
    }
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // Makes m_count at least 56.
    void refill() {
        if (m_end - m_next >= 8) [[likely]] {
            m_bits |= load_le64(m_next) << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
        } else {
            refill_careful();
        }
    }

    std::uint32_t peek(unsigned n) const {
        return static_cast<std::uint32_t>(m_bits) & low_mask(n);
    }
    void consume(unsigned n) {
        m_bits >>= n;
        m_count -= n;
    }
    // The next n bits (n <= 32), refilling when needed.
    std::uint32_t read(unsigned n) {
        if (m_count < n) refill();
        const std::uint32_t v = peek(n);
        consume(n);
        return v;
    }

    // True once a bit beyond the end of the source has been consumed.
    bool overran() const { return m_overrun * 8 > m_count; }

    // Bytes readable at m_next without touching the source.
    std::size_t buffered() const { return static_cast<std::size_t>(m_end - m_next); }

    // Drops the bits up to the next byte boundary.
    void align_to_byte() { consume(m_count & 7); }

    // After align_to_byte(): copies up to n whole bytes of the stream to dst,
    // first those held in the bit buffer, then the input buffer, then
    // straight from the source. Returns the bytes copied; fewer than n means
    // the source ended.
    std::size_t read_bytes(std::uint8_t* dst, std::size_t n);

    // Fetches more bytes from the source into the input buffer, keeping the
    // unread ones. False when the source gave nothing more.
    bool fetch();

    void refill_careful();

    ByteSource& m_src;
    std::unique_ptr<std::uint8_t[]> m_storage;
    const std::uint8_t* m_next;
    const std::uint8_t* m_end;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
    std::size_t m_overrun = 0;
    bool m_source_done = false;
};

inline bool BitReader::fetch() {
    if (m_source_done) return false;
    std::uint8_t* base = m_storage.get();
    std::size_t kept = buffered();
    if (kept != 0 && m_next != base) std::memmove(base, m_next, kept);
    m_next = base;
    const std::size_t before = kept;
    // Small reads are allowed by the ByteSource contract; gather at least a
    // little so that the bulk refill can run.
    while (kept < 64) {
        const std::size_t got = m_src.read(base + kept, kBlock - kept);
        if (got == 0) {
            m_source_done = true;
            break;
        }
        kept += got;
    }
    m_end = base + kept;
    return kept > before;
}

inline void BitReader::refill_careful() {
    while (m_count < kMaxPeek) {
        if (m_next == m_end && !fetch()) {
            ++m_overrun;  // a zero byte past the end; overran() tells
            m_count += 8;
            continue;
        }
        if (m_end - m_next >= 8) {
            refill();
            return;
        }
        m_bits |= std::uint64_t{*m_next++} << m_count;
        m_count += 8;
    }
}

inline std::size_t BitReader::read_bytes(std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n && m_count >= 8) {
        if (m_overrun * 8 >= m_count) return done;  // only phantom bytes are left
        dst[done++] = static_cast<std::uint8_t>(m_bits);
        consume(8);
    }
    if (done == n) return done;
    // The bit buffer is empty; its stale upper bits must not leak into the
    // next refill.
    m_bits = 0;
    m_count = 0;
    while (done < n) {
        if (m_next == m_end && !fetch()) break;
        const std::size_t take = std::min(n - done, buffered());
        std::memcpy(dst + done, m_next, take);
        m_next += take;
        done += take;
    }
    return done;
}

}  // namespace zip::detail
