// The deflate compressor's frame and matcher (ZIP method 8).
//
// The input passes through a window of 32 KiB, two halves of 16 KiB. Matches
// may reach back at most 16122 bytes (the 16 KiB window less the room the
// matcher keeps ahead of itself, 262 bytes: the longest match, the shortest
// match and one byte), so a decoder's 32 KiB window always suffices. When the
// window is full, the upper half moves down, every stored position loses
// 16 KiB, and positions that fall below 0 become "none" (0; the string at
// position 0 is therefore never a candidate).
//
// Strings are found through hash chains. The hash is a rolling one of 14
// bits: inserting the string at p shifts the hash left by 5 and XORs in the
// 16-bit word of the bytes at p + 2 (low) and p + 3 (high), so the value
// depends on the 4 bytes from p on and a string of 3 bytes shares its chain
// with another only when the fourth bytes agree too. Every position is
// inserted, in order, also the ones inside a match. The head table holds
// the most recent position per hash value and the link table, indexed by
// the window position, the next older one; the link table's upper half
// moves down with the window, so a chain step needs no masking of the
// position (the chain is the same as through a table of 16 KiB links
// indexed by the low 14 bits: a link that such a table would have
// overwritten lies beyond the reach of a match).
//
// A search walks the chain from the head, counting only candidates whose
// first bytes and whose bytes ending at the current best length agree with
// the string being matched (tested as 32-bit words), and counts equal bytes
// eight at a time. It stops at a match of 258 bytes, when the chain leaves
// the reach of a match, or when its budget of candidates (the level's
// maximum chain, a quarter of it once the held match is at least the level's
// good length) is spent. Of equal matches the nearest, found first, wins.
//
// Lazy evaluation, the same at every level: a match found at one position
// is held back for one step; if the next position yields a longer match, the
// held one shrinks to a literal, otherwise it is emitted. The level's
// maximum lazy length stops the search at the next position once the held
// match is that long. A 3-byte match more than 4096 bytes back costs more
// than its three literals and is dropped.
//
// The levels differ only in their numbers (good length, maximum lazy
// length, maximum chain) and in the flag bits they give the entry.
//
// Everything the matcher decides goes to the block coder
// (deflate_blocks.cpp), which says when a block is full; the matcher then
// closes the block at the first byte its symbols do not cover and hands the
// coder the block's bytes while they are still in the window, so that a
// stored block stays possible.
//
// What the stream holds depends only on the file's bytes and the level:
// the bytes the search and the hash read beyond the data are zeros or this
// file's own earlier bytes, never another file's, so a file compresses to
// the same bytes whichever files went before it.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bit_writer.h"
#include "deflate_blocks.h"
#include "match_length.h"
#include "zip/codecs.h"

namespace zip::detail {
namespace {

constexpr unsigned kHalf = 16384;             // W, the window size
constexpr unsigned kWindowBytes = 2 * kHalf;  // the two halves
constexpr unsigned kWindowPadding = 512;      // room for reads past the data
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;  // 262
constexpr unsigned kMaxDistance = kHalf - kMinLookahead;       // 16122
constexpr unsigned kFarLimit = 4096;
constexpr unsigned kHashBits = 14;
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = 5;

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The first three bytes of a 4-byte load, in whichever byte order it has.
constexpr std::uint32_t kFirst3 =
    std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

// One step of the rolling hash: the hash shifted by 5, XORed with a byte or
// with a 16-bit word.
inline unsigned roll_hash(unsigned hash, unsigned value) {
    return ((hash << kHashShift) ^ value) & kHashMask;
}

// The 16-bit word whose low byte is p[0] and whose high byte is p[1].
inline unsigned word_at(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// The hash before the string at position 0 is inserted: bytes 0 and 1.
inline unsigned starting_hash(const std::uint8_t* window) {
    return roll_hash(roll_hash(0, window[0]), window[1]);
}

// Counts equal bytes of a and b, up to kMaxMatch, eight at a time.
inline unsigned equal_bytes(const std::uint8_t* a, const std::uint8_t* b) {
    return detail::equal_bytes<kMaxMatch>(a, b);
}

// Moves stored positions down by one half: a position in the upper half
// loses kHalf, one in the lower half (gone with the slide) becomes 0, which
// is a subtraction that stops at 0. With SSE2 that is one instruction for 8
// entries. `to` may be `from` or lie below it.
inline void slide_positions(std::uint16_t* to, const std::uint16_t* from, unsigned count) {
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(static_cast<short>(kHalf));
    for (unsigned i = 0; i < count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_subs_epu16(v, half));
    }
#else
    for (unsigned i = 0; i < count; ++i) {
        to[i] = static_cast<std::uint16_t>(from[i] >= kHalf ? from[i] - kHalf : 0);
    }
#endif
}

// The matcher's tables and the block coder, kept from one file to the next:
// a few hundred KiB allocated, cleared and released per file would cost
// more than compressing a small file. Each thread that compresses has its
// own.
//
// Each file starts from tables as a fresh allocation would give them, but
// only what the last file touched is cleared: the window bytes it filled
// (the window is only ever written by filling it and by a slide),
// and the hash heads of the strings in them (found again by hashing those
// bytes, which have not moved unless the window slid; after a slide, or
// when that would take longer than clearing all heads, all are cleared). The
// chain links are never read before the current file writes them.
struct DeflateTables {
    std::vector<std::uint8_t> window;
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> link;
    unsigned filled = 0;  // window bytes [0, filled) hold the last file's data
    bool slid = false;    // the last file's window slid
    std::unique_ptr<DeflateBlockCoder> coder;
    std::unique_ptr<std::uint8_t[]> output;  // the bit writer's buffer
};

DeflateTables& kept_tables() {
    thread_local DeflateTables tables;
    return tables;
}

// Hashing a byte costs about what clearing 16 heads costs.
constexpr unsigned kRehashLimit = kHashSize / 16;

// Clears the heads the strings at [0, filled) were put under. The hash
// rolls over the window in order, as the matcher inserted the strings; the
// bytes it reads past `filled` are zeros, as they were then.
void clear_heads_of(DeflateTables& t) {
    const std::uint8_t* const w = t.window.data();
    std::uint16_t* const head = t.head.data();
    unsigned hash = starting_hash(w);
    for (unsigned p = 0; p < t.filled; ++p) {
        hash = roll_hash(hash, word_at(w + p + 2));
        head[hash] = 0;
    }
}

void prepare_tables(DeflateTables& t) {
    if (t.window.empty()) {
        t.window.assign(kWindowBytes + kWindowPadding, 0);
        t.head.assign(kHashSize, 0);
        t.link.assign(kWindowBytes, 0);
        t.coder = std::make_unique<DeflateBlockCoder>();
        t.output.reset(new std::uint8_t[BitWriter::kBufferSize]);
    } else if (t.slid) {
        std::fill(t.window.begin(), t.window.end(), 0);
        std::fill(t.head.begin(), t.head.end(), 0);
    } else if (t.filled > kRehashLimit) {
        // Beyond what the last file filled the window is still clear.
        std::fill(t.window.begin(), t.window.begin() + t.filled, 0);
        std::fill(t.head.begin(), t.head.end(), 0);
    } else {
        clear_heads_of(t);
        std::fill(t.window.begin(), t.window.begin() + t.filled, 0);
    }
    t.filled = 0;
    t.slid = false;
}

class Deflater {
  public:
    Deflater(const CompressJob& job, int level, BitWriter& out)
        : m_job(job),
          m_setting(deflate_level_setting(level)),
          m_out(out),
          m_tables(kept_tables()),
          m_coder(*m_tables.coder),
          m_window(m_tables.window),
          m_head(m_tables.head),
          m_link(m_tables.link) {
        m_coder.begin_file(out, m_setting);
    }

    std::uint16_t run(CompressResult& result);

  private:
    unsigned read_source(std::uint8_t* buf, unsigned count);
    void fill_window();
    unsigned insert_string(unsigned p) {
        m_hash = roll_hash(m_hash, word_at(&m_window[p + 2]));
        const unsigned head = m_head[m_hash];
        m_link[p] = static_cast<std::uint16_t>(head);
        m_head[m_hash] = static_cast<std::uint16_t>(p);
        return head;
    }
    unsigned longest_match(unsigned candidate);
    void close_block(unsigned end, bool last);
    bool stopped() const { return m_error != 0 || m_out.failed(); }

    const CompressJob& m_job;
    const DeflateLevelSetting m_setting;
    BitWriter& m_out;
    DeflateTables& m_tables;
    DeflateBlockCoder& m_coder;

    std::vector<std::uint8_t>& m_window;
    std::vector<std::uint16_t>& m_head;
    std::vector<std::uint16_t>& m_link;

    unsigned m_pos = 0;        // current position
    unsigned m_lookahead = 0;  // valid bytes from m_pos on
    std::int64_t m_block_start = 0;
    unsigned m_match_start = 0;
    unsigned m_match_length = kMinMatch - 1;
    unsigned m_prev_length = kMinMatch - 1;
    unsigned m_prev_match = 0;
    unsigned m_hash = 0;  // the rolling hash of the string last inserted
    bool m_end_of_input = false;
    std::uint32_t m_source_read = 0;
    std::uint16_t m_error = 0;
};

// `ReadSourceBlock`.
unsigned Deflater::read_source(std::uint8_t* buf, unsigned count) {
    const std::size_t got = m_job.in.read(buf, count);
    m_source_read += static_cast<std::uint32_t>(got);
    if (m_job.progress != nullptr &&
        !m_job.progress->report(static_cast<std::int32_t>(m_source_read),
                                static_cast<std::int32_t>(m_job.source_size))) {
        m_error = kZipProgressCancel;
    }
    if (got == 0) m_end_of_input = true;
    return static_cast<unsigned>(got);
}

void Deflater::fill_window() {
    unsigned room = kWindowBytes - m_lookahead - m_pos;
    if (room == kWindowBytes - 1) {
        room = kWindowBytes - 2;
    } else if (room <= 1) {
        // Slide: the upper half becomes the lower half.
        std::memcpy(m_window.data(), m_window.data() + kHalf, kHalf);
        m_match_start -= kHalf;
        m_pos -= kHalf;
        m_block_start -= kHalf;
        slide_positions(m_head.data(), m_head.data(), kHashSize);
        slide_positions(m_link.data(), m_link.data() + kHalf, kHalf);
        room += kHalf;
        m_tables.slid = true;
    }
    const unsigned start = m_pos + m_lookahead;
    const unsigned got = read_source(&m_window[start], room);
    m_tables.filled = std::max(m_tables.filled, start + got);
    if (m_error == 0) m_lookahead += got;
}

// Kept out of line: the chain walk is the compressor's inner loop and wants
// every register for itself.
[[gnu::noinline]] unsigned Deflater::longest_match(unsigned candidate) {
    unsigned chain = m_setting.max_chain;
    if (m_prev_length >= m_setting.good_length) chain >>= 2;
    unsigned best = m_prev_length;
    unsigned best_start = m_match_start;
    const unsigned limit = m_pos > kMaxDistance ? m_pos - kMaxDistance : 0;
    const std::uint8_t* const window = m_window.data();
    const std::uint16_t* const link = m_link.data();
    const std::uint8_t* const scan = window + m_pos;
    const std::uint32_t scan_start = load32(scan);

    // A candidate can beat the best length only if it agrees with the
    // scanned string in its first 3 bytes and in every byte up to the best
    // length's position. While nothing of 3 bytes is in hand, only the first
    // 3 bytes are tested before counting.
    if (best < kMinMatch) {
        const std::uint32_t start3 = scan_start & kFirst3;
        for (;;) {
            const std::uint8_t* m = window + candidate;
            if ((load32(m) & kFirst3) == start3) {
                const unsigned len = equal_bytes(scan, m);
                if (len > best) {
                    best_start = candidate;
                    best = len;
                    if (len >= kMaxMatch) goto done;
                    break;  // on to the longer test below
                }
            }
            candidate = link[candidate];
            if (candidate <= limit || --chain == 0) goto done;
        }
        candidate = link[candidate];
        if (candidate <= limit || --chain == 0) goto done;
    }

    // Now the best is at least 3: the 4 bytes that end at the best length's
    // position are tested first (they tell the most), then the first 4.
    {
        std::ptrdiff_t end_offset = static_cast<std::ptrdiff_t>(best) - 3;
        std::uint32_t scan_end = load32(scan + end_offset);
        for (;;) {
            const std::uint8_t* m = window + candidate;
            if (load32(m + end_offset) == scan_end && load32(m) == scan_start) {
                const unsigned len = equal_bytes(scan, m);
                if (len > best) {
                    best_start = candidate;
                    best = len;
                    if (len >= kMaxMatch) break;
                    end_offset = static_cast<std::ptrdiff_t>(best) - 3;
                    scan_end = load32(scan + end_offset);
                }
            }
            candidate = link[candidate];
            if (candidate <= limit || --chain == 0) break;
        }
    }
done:
    m_match_start = best_start;
    return best;
}

void Deflater::close_block(unsigned end, bool last) {
    const std::uint8_t* bytes = m_block_start >= 0 ? &m_window[m_block_start] : nullptr;
    const auto count = static_cast<std::uint32_t>(static_cast<std::int64_t>(end) - m_block_start);
    m_coder.flush_block(bytes, count, last);
    m_block_start = end;
}

std::uint16_t Deflater::run(CompressResult& result) {
    result.method_flags = m_setting.flags;

    m_lookahead = read_source(m_window.data(), kHalf);
    m_tables.filled = m_lookahead;
    if (m_error == 0 && m_lookahead != 0) {
        while (m_lookahead < kMinLookahead && !m_end_of_input && m_error == 0) fill_window();
    }
    m_hash = starting_hash(m_window.data());

    // Only closing a block writes and only filling the window reads, so the
    // checks for a failure follow those two steps (and the first read).
    bool literal_pending = false;
    if (stopped()) m_lookahead = 0;
    while (m_lookahead != 0) {
        const unsigned s = m_pos;
        const unsigned head = insert_string(s);
        m_prev_length = m_match_length;
        m_prev_match = m_match_start;
        m_match_length = kMinMatch - 1;

        if (head != 0 && m_prev_length < m_setting.max_lazy && s - head <= kMaxDistance) {
            m_match_length = longest_match(head);
            if (m_match_length > m_lookahead) m_match_length = m_lookahead;
            if (m_match_length == kMinMatch && s - m_match_start > kFarLimit) {
                m_match_length = kMinMatch - 1;
            }
        }

        bool close = false;
        unsigned end = 0;
        if (m_prev_length >= kMinMatch && m_match_length <= m_prev_length) {
            // The match held back from the previous position wins.
            close = m_coder.tally_match(s - 1 - m_prev_match, m_prev_length,
                                        static_cast<std::uint32_t>(s - m_block_start));
            m_lookahead -= m_prev_length - 1;
            const unsigned last = s + m_prev_length - 2;  // the match's last byte
            for (unsigned p = s + 1; p <= last; ++p) insert_string(p);
            literal_pending = false;
            m_match_length = kMinMatch - 1;
            m_pos = last + 1;
            end = m_pos;
        } else if (literal_pending) {
            close = m_coder.tally_literal(m_window[s - 1],
                                          static_cast<std::uint32_t>(s - m_block_start));
            --m_lookahead;
            ++m_pos;
            end = s;
        } else {
            literal_pending = true;
            --m_lookahead;
            ++m_pos;
        }
        if (close) {
            close_block(end, false);
            if (stopped()) break;
        }
        if (m_lookahead < kMinLookahead && !m_end_of_input) {
            while (m_lookahead < kMinLookahead && !m_end_of_input && m_error == 0) fill_window();
            if (m_error != 0) break;
        }
    }

    if (!stopped()) {
        if (literal_pending) {
            m_coder.tally_literal(m_window[m_pos - 1],
                                  static_cast<std::uint32_t>(m_pos - m_block_start));
        }
        close_block(m_pos, true);
    }
    m_out.flush();
    result.text = m_coder.text();
    result.text_judged = true;
    if (m_error != 0) return m_error;
    if (m_out.failed()) return kCompressSinkAborted;
    return kZipOk;
}

}  // namespace

std::uint16_t deflate_file(const CompressJob& job, int level, CompressResult& result) {
    DeflateTables& tables = kept_tables();
    try {
        prepare_tables(tables);
    } catch (const std::bad_alloc&) {
        tables = DeflateTables{};  // all made again by the next file
        return kZipNoMemory;
    }
    BitWriter out(job.out, tables.output.get());
    Deflater deflater(job, level, out);
    return deflater.run(result);
}

}  // namespace zip::detail
