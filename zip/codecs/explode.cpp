// Explode: the decoder of ZIP method 6 (imploding).
//
// An imploded entry starts with two or three code trees, each sent as a
// count byte K and K + 1 bytes of (repeat - 1, length - 1) nibble pairs that
// give the code lengths (1..16) of the tree's values in order: the literal
// tree (256 values, only when general-purpose flag bit 2 is set), then the
// length tree and the distance tree (64 values each). The codes are
// Shannon-Fano codes, assigned in a fixed way: the values sorted by length,
// then by value; codes handed out from the last (longest) entry to the
// first, starting at zero and stepping by 2^(16 - length) of the entry before.
// The resulting code is sent first bit first, which with least-significant-
// first packing means the stream carries each code bit-reversed.
//
// After the trees comes a run of symbols until the entry's size is reached:
//   1, literal    a byte: a literal-tree code, or 8 plain bits without the tree
//   0, match      6 low distance bits (7 with flag bit 1, the 8 KiB
//                 dictionary), a distance-tree code for the high bits, and a
//                 length-tree code; length code 63 adds 8 more bits; the
//                 length adds 3 with the literal tree, else 2; the distance is
//                 high * 64 (or 128) + low + 1.
//
// The trees are turned into the two-level decoding tables of huffman.h (10
// index bits for literals, 8 for lengths and distances), so a code costs one
// or two lookups instead of a scan per bit. A tree must describe exactly its
// number of values and its lengths must fill the code space exactly: every
// tree PKZIP writes does, and under that condition the codes above are
// prefix-free, so the table is exact. A tree that over-subscribes or leaves
// codes unused, or describes too many or too few values, is bad data
// (kZipBadRecord).
//
// Output goes through an OutputWindow with 8 KiB of zero history: a distance
// that reaches before the start of the entry copies zeros, as PKUNZIP did.
// A match that would pass the entry's size is cut at the size. When the
// input ends before the size is reached, decoding stops without error (a
// symbol that needed bits past the end is not written) and the caller's
// size and CRC check judges the entry.

#include "zip/codecs.h"

#include <array>
#include <new>

#include "bit_reader.h"
#include "huffman.h"
#include "output_window.h"

namespace zip::detail {
namespace {

using huffman::CodeWord;
using huffman::kInvalid;
using huffman::kSubtable;

constexpr unsigned kLiteralRootBits = 10;
constexpr unsigned kRootBits = 8;
// Largest tables a complete code of 16-bit lengths can need (see huffman.h:
// 256 values with sub-tables of at most 6 bits; 64 values with at most 8).
constexpr std::size_t kLiteralTableSize = 3400;
constexpr std::size_t kTableSize = 2304;
constexpr std::size_t kMaxMatch = 63 + 255 + 3;
constexpr std::size_t kDictionary = 8192;

// Reads one tree of n values and builds its table. False on bad data.
bool read_tree(BitReader& in, std::size_t n, unsigned root_bits, std::uint32_t* table,
               std::size_t capacity) {
    std::array<std::uint8_t, 256> lengths{};
    in.refill();
    const unsigned bytes = in.read(8) + 1;
    std::size_t filled = 0;
    for (unsigned b = 0; b < bytes; ++b) {
        const std::uint32_t byte = in.read(8);
        const unsigned length = (byte & 0x0F) + 1;
        const unsigned repeat = (byte >> 4) + 1;
        if (repeat > n - filled) return false;  // more values than the tree holds
        for (unsigned k = 0; k < repeat; ++k) lengths[filled++] = static_cast<std::uint8_t>(length);
    }
    if (filled != n || in.overran()) return false;

    // Sort by length, then value (a counting sort keeps values in order).
    std::array<unsigned, huffman::kMaxCodeLength + 2> start{};
    for (std::size_t v = 0; v < n; ++v) ++start[lengths[v] + 1];
    for (unsigned len = 1; len <= huffman::kMaxCodeLength + 1; ++len) start[len] += start[len - 1];
    std::array<std::uint16_t, 256> sorted;
    for (std::size_t v = 0; v < n; ++v) sorted[start[lengths[v]]++] = static_cast<std::uint16_t>(v);

    // Hand out codes from the last entry to the first.
    std::array<CodeWord, 256> words;
    std::uint32_t code = 0;
    std::uint32_t step = 0;
    unsigned last_length = 0;
    for (std::size_t i = n; i-- > 0;) {
        const std::uint16_t v = sorted[i];
        const unsigned len = lengths[v];
        code += step;
        if (len != last_length) {
            last_length = len;
            step = std::uint32_t{1} << (16 - len);
        }
        if (code + step > 0x10000) return false;  // over-subscribed
        words[i] =
            CodeWord{static_cast<std::uint16_t>(huffman::reverse_bits(code >> (16 - len), len)),
                     static_cast<std::uint8_t>(len), v};
    }
    if (code + step != 0x10000) return false;  // codes left unused

    std::array<std::uint32_t, 256> payloads;
    for (std::uint32_t v = 0; v < n; ++v) payloads[v] = huffman::payload(v, 0);
    return huffman::build_decode_table(words.data(), n, root_bits, payloads.data(), table,
                                       capacity) != 0;
}

struct Exploder {
    Exploder(ByteSource& in, ByteSink& out, std::uint32_t size)
        : m_in(in), m_out(out, size, kDictionary, kMaxMatch) {}

    std::uint16_t run(std::uint16_t flags);

    // The value of the next code of a tree; the caller has refilled.
    std::uint32_t decode(const std::uint32_t* table, unsigned root_bits) {
        std::uint32_t e = table[m_in.peek(root_bits)];
        if (e & kSubtable) {
            m_in.consume(root_bits);
            e = table[huffman::entry_value(e) + m_in.peek(huffman::entry_length(e))];
        }
        m_in.consume(huffman::entry_total(e));
        return huffman::entry_value(e);
    }

    BitReader m_in;
    OutputWindow m_out;
    std::array<std::uint32_t, kLiteralTableSize> m_literals;
    std::array<std::uint32_t, kTableSize> m_lengths;
    std::array<std::uint32_t, kTableSize> m_distances;
};

std::uint16_t Exploder::run(std::uint16_t flags) {
    const bool literal_tree = (flags & kImplodeLiteralTree) != 0;
    const unsigned low_bits = (flags & kImplode8kDictionary) != 0 ? 7 : 6;
    const unsigned min_match = literal_tree ? 3 : 2;

    if (literal_tree &&
        !read_tree(m_in, 256, kLiteralRootBits, m_literals.data(), m_literals.size())) {
        return kZipBadRecord;
    }
    if (!read_tree(m_in, 64, kRootBits, m_lengths.data(), m_lengths.size()) ||
        !read_tree(m_in, 64, kRootBits, m_distances.data(), m_distances.size())) {
        return kZipBadRecord;
    }

    std::uint8_t* out = m_out.m_pos;
    std::uint64_t left = m_out.remaining();
    while (left != 0) {
        if (static_cast<std::size_t>(m_out.m_end - out) < kMaxMatch) {
            m_out.m_pos = out;
            if (const std::uint16_t rc = m_out.flush()) return rc;
            out = m_out.m_pos;
        }
        // At most 1 + 7 + 16 + 16 + 8 = 48 bits per symbol.
        m_in.refill();
        if (m_in.peek(1) != 0) {
            m_in.consume(1);
            std::uint32_t byte;
            if (literal_tree) {
                byte = decode(m_literals.data(), kLiteralRootBits);
            } else {
                byte = m_in.peek(8);
                m_in.consume(8);
            }
            if (m_in.overran()) break;
            *out++ = static_cast<std::uint8_t>(byte);
            --left;
            continue;
        }
        m_in.consume(1);
        const std::uint32_t low = m_in.peek(low_bits);
        m_in.consume(low_bits);
        const std::uint32_t distance =
            (decode(m_distances.data(), kRootBits) << low_bits) + low + 1;
        std::uint32_t length = decode(m_lengths.data(), kRootBits);
        if (length == 63) {
            length += m_in.peek(8);
            m_in.consume(8);
        }
        length += min_match;
        if (m_in.overran()) break;
        if (length > left) length = static_cast<std::uint32_t>(left);
        out = copy_match(out, distance, length);
        left -= length;
    }
    m_out.m_pos = out;
    return m_out.flush();
}

}  // namespace

std::uint16_t explode_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size,
                            std::uint16_t general_flags) {
    std::unique_ptr<Exploder> exploder;
    try {
        exploder = std::make_unique<Exploder>(in, out, uncompressed_size);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    return exploder->run(general_flags);
}

}  // namespace zip::detail
