// Building prefix-code decoding tables; the layout and the reasoning are in
// huffman.h.

#include "huffman.h"

#include <algorithm>
#include <array>

namespace zip::detail::huffman {

// Turns a list of code lengths into codewords, and a list of codewords into a lookup table for
// decoding. The words and count written by the first step can go straight into the second, which
// reaches each symbol's payload through the symbol number kept in the word. Both work only in the
// caller's arrays and keep nothing between calls. An oversubscribed set returns before words or
// count is written, so the shape must be checked first.
CodeShape canonical_code(const std::uint8_t* lengths, std::size_t n, CodeWord* words,
                         std::size_t& count) {
    constexpr unsigned kMax = 15;
    std::array<unsigned, kMax + 1> per_length{};
    for (std::size_t s = 0; s < n; ++s) ++per_length[lengths[s]];
    // Unused symbols must not count, or the first code of length 1 would not start at 0.
    per_length[0] = 0;

    // Code space left after each length, in units of the current length.
    long left = 1;
    unsigned longest = 0;
    std::size_t used = 0;
    for (unsigned len = 1; len <= kMax; ++len) {
        left = left * 2 - static_cast<long>(per_length[len]);
        if (left < 0) return CodeShape::oversubscribed;
        if (per_length[len] != 0) longest = len;
        used += per_length[len];
    }

    // The first codeword of each length, then each symbol in order.
    std::array<unsigned, kMax + 2> next{};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMax; ++len) {
        // Lengths {2,1,3,3} give first codes 0, 2 and 6, so the symbols get 10, 0, 110 and 111
        // before reversal.
        code = (code + per_length[len - 1]) << 1;
        next[len] = code;
    }
    count = 0;
    for (std::size_t s = 0; s < n; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned c = next[len]++;
        words[count++] = CodeWord{static_cast<std::uint16_t>(reverse_bits(c, len)),
                                  static_cast<std::uint8_t>(len), static_cast<std::uint16_t>(s)};
    }

    if (used == 0) return CodeShape::empty;
    if (left == 0) return CodeShape::complete;
    return longest == 1 ? CodeShape::single : CodeShape::incomplete;
}

std::size_t build_decode_table(const CodeWord* words, std::size_t count, unsigned root_bits,
                               const std::uint32_t* payloads, std::uint32_t* table,
                               std::size_t capacity) {
    const std::size_t root_size = std::size_t{1} << root_bits;
    if (root_size > capacity) return 0;
    std::fill(table, table + root_size, kInvalid);

    // Short codewords: every root slot whose low bits are the codeword.
    // Long ones: note the widest codeword behind each root prefix.
    std::array<std::uint8_t, 1u << 12> widest{};  // root_bits <= 12
    bool any_long = false;
    for (std::size_t i = 0; i < count; ++i) {
        const CodeWord& w = words[i];
        if (w.length <= root_bits) {
            // The low byte already holds the extra-bit count, so adding the length gives the total
            // to consume: length 7 with 5 extra bits gives 12.
            const std::uint32_t e = payloads[w.symbol] + (std::uint32_t{w.length} << 8) + w.length;
            for (std::size_t slot = w.stream_bits; slot < root_size;
                 slot += std::size_t{1} << w.length) {
                table[slot] = e;
            }
        } else {
            const std::size_t prefix = w.stream_bits & (root_size - 1);
            // The sub-table must fit its longest codeword; zero is left to mean that no long
            // codeword has this prefix.
            widest[prefix] = std::max<std::uint8_t>(widest[prefix], w.length);
            any_long = true;
        }
    }
    if (!any_long) return root_size;

    // One sub-table per root prefix that has long codewords.
    std::array<std::uint32_t, 1u << 12> sub_start{};
    std::size_t used = root_size;
    for (std::size_t prefix = 0; prefix < root_size; ++prefix) {
        if (widest[prefix] == 0) continue;
        const unsigned width = widest[prefix] - root_bits;
        const std::size_t size = std::size_t{1} << width;
        // The offset has to fit the entry's 16-bit value field. On this return the table is
        // already partly written.
        if (used + size > capacity || used > 0xFFFF) return 0;
        table[prefix] =
            payload(static_cast<std::uint32_t>(used), kSubtable) + (width << 8) + root_bits;
        std::fill(table + used, table + used + size, kInvalid);
        sub_start[prefix] = static_cast<std::uint32_t>(used);
        used += size;
    }
    // A second pass is needed because every sub-table's width and start must be known before it is
    // filled.
    for (std::size_t i = 0; i < count; ++i) {
        const CodeWord& w = words[i];
        if (w.length <= root_bits) continue;
        const std::size_t prefix = w.stream_bits & (root_size - 1);
        const unsigned rest = w.length - root_bits;
        const std::size_t size = std::size_t{1} << (widest[prefix] - root_bits);
        const std::uint32_t e = payloads[w.symbol] + (std::uint32_t{rest} << 8) + rest;
        std::uint32_t* sub = table + sub_start[prefix];
        // The root lookup has used up the low root_bits. With 2 bits left in a sub-table of 8, the
        // entry fills two slots, 4 apart.
        for (std::size_t slot = w.stream_bits >> root_bits; slot < size;
             slot += std::size_t{1} << rest) {
            sub[slot] = e;
        }
    }
    return used;
}

}  // namespace zip::detail::huffman
