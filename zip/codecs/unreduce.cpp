// Unreduce: the decoder of ZIP methods 2 to 5 (reducing with compression
// factor 1 to 4).
//
// Reducing is two stages. The inner one is "probabilistic": for each byte
// value the stream first sends a follower set, the up to 32 bytes most
// likely to follow it (sets for 255 down to 0, each a 6-bit count and that
// many 8-bit followers). Then each byte is sent as either
//   8 bits                           when the previous byte's set is empty,
//   1 then 8 bits                    a byte outside the set,
//   0 then an index of B bits        the index-th follower, where B is the
//                                    bits needed for count - 1 (at least 1).
// The outer stage runs these bytes through a small state machine that turns
// them into literals and copies:
//   state 0  (literal)   X other than 90h is a literal; 90h goes to state 1
//   state 1  (escape)    X = 0 is a literal 90h, back to 0; otherwise
//                        V := X, Len := V & mask; state 2 when Len = mask,
//                        else state 3
//   state 2  (long)      Len += X; state 3
//   state 3  (distance)  copy Len + 3 bytes from distance
//                        (V >> (8 - factor)) * 256 + X + 1 back; state 0
// with mask 7Fh, 3Fh, 1Fh, 0Fh for factor 1..4, so copies reach back at most
// 4096 bytes.
//
//          X=90h          X!=0, Len=mask
//   [0] ---------> [1] ----------------> [2]
//    ^  <--------   |  \ X!=0, Len<mask   | any X
//    |  X=0: 90h    |   `------------> [3] <'
//    `------------------------------------' copy
//
// The decoder keeps, per preceding byte, the follower count and the index
// width, so a byte costs one or two peeks of the bit buffer. Output goes
// through an OutputWindow with 4 KiB of zero history: a copy that reaches
// before the start of the entry copies zeros, as PKUNZIP did.
//
// Reducing has no end marker: decoding ends at the entry's size (a copy that
// would pass it is cut there) or when the input runs out (the byte whose bits
// ran past the end is dropped), and the caller's size and CRC check judges
// the entry. A follower count above 32, or an index past a set's count, is
// bad data (kZipBadRecord).

#include "zip/codecs.h"

#include <array>
#include <bit>
#include <new>

#include "bit_reader.h"
#include "output_window.h"

namespace zip::detail {
namespace {

constexpr std::size_t kMaxFollowers = 32;
constexpr std::size_t kMaxCopy = 0x7F + 255 + 3;
constexpr std::size_t kHistory = 4096;

struct FollowerSet {
    std::uint8_t count;
    std::uint8_t index_bits;  // bits of a follower index: max(1, bits of count - 1)
    std::array<std::uint8_t, kMaxFollowers> bytes;
};

enum class State {
    literal,   // plain bytes; 90h escapes
    escape,    // after 90h: 0 is a literal 90h, else V
    long_len,  // the next byte adds to Len
    distance,  // the next byte completes the distance
};

struct Reducer {
    Reducer(ByteSource& in, ByteSink& out, std::uint32_t size)
        : m_in(in), m_out(out, size, kHistory, kMaxCopy) {}

    std::uint16_t run(int factor);
    bool read_follower_sets();

    BitReader m_in;
    OutputWindow m_out;
    std::array<FollowerSet, 256> m_sets;
};

bool Reducer::read_follower_sets() {
    for (int x = 255; x >= 0; --x) {
        FollowerSet& set = m_sets[static_cast<std::size_t>(x)];
        const std::uint32_t count = m_in.read(6);
        if (count > kMaxFollowers) return false;
        set.count = static_cast<std::uint8_t>(count);
        set.index_bits = static_cast<std::uint8_t>(count <= 2 ? 1 : std::bit_width(count - 1));
        for (std::uint32_t i = 0; i < count; ++i)
            set.bytes[i] = static_cast<std::uint8_t>(m_in.read(8));
    }
    return true;
}

std::uint16_t Reducer::run(int factor) {
    if (!read_follower_sets()) return kZipBadRecord;
    const std::uint32_t len_mask = 0xFFu >> factor;  // 7Fh, 3Fh, 1Fh, 0Fh

    State state = State::literal;
    std::uint32_t last = 0;
    std::uint32_t v = 0;
    std::uint32_t len = 0;
    std::uint8_t* out = m_out.m_pos;
    std::uint64_t left = m_out.remaining();
    while (left != 0) {
        if (static_cast<std::size_t>(m_out.m_end - out) < kMaxCopy) {
            m_out.m_pos = out;
            if (const std::uint16_t rc = m_out.flush()) return rc;
            out = m_out.m_pos;
        }
        // The next byte of the inner stage: at most 1 + 8 bits.
        m_in.refill();
        const FollowerSet& set = m_sets[last];
        std::uint32_t x;
        if (set.count == 0) {
            x = m_in.peek(8);
            m_in.consume(8);
        } else if (m_in.peek(1) != 0) {
            x = m_in.peek(9) >> 1;
            m_in.consume(9);
        } else {
            const std::uint32_t index = m_in.peek(set.index_bits + 1) >> 1;
            m_in.consume(set.index_bits + 1u);
            if (index >= set.count) return kZipBadRecord;  // a follower the set lacks
            x = set.bytes[index];
        }
        if (m_in.overran()) break;
        last = x;

        switch (state) {
            case State::literal:
                if (x == 0x90) {
                    state = State::escape;
                } else {
                    *out++ = static_cast<std::uint8_t>(x);
                    --left;
                }
                break;
            case State::escape:
                if (x == 0) {
                    *out++ = 0x90;
                    --left;
                    state = State::literal;
                } else {
                    v = x;
                    len = v & len_mask;
                    state = len == len_mask ? State::long_len : State::distance;
                }
                break;
            case State::long_len:
                len += x;
                state = State::distance;
                break;
            case State::distance: {
                const std::uint32_t distance = ((v >> (8 - factor)) << 8) + x + 1;
                std::uint64_t n = len + 3;
                if (n > left) n = left;
                out = copy_match(out, distance, static_cast<std::size_t>(n));
                left -= n;
                state = State::literal;
                break;
            }
        }
    }
    m_out.m_pos = out;
    return m_out.flush();
}

}  // namespace

std::uint16_t unreduce_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size,
                             int factor) {
    if (factor < 1 || factor > 4) return kZipUnsupported;
    std::unique_ptr<Reducer> reducer;
    try {
        reducer = std::make_unique<Reducer>(in, out, uncompressed_size);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    return reducer->run(factor);
}

}  // namespace zip::detail
