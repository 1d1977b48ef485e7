#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Prefix-code decoding tables shared by inflate (canonical Huffman codes)
// and explode (Shannon-Fano codes). Both formats send a code's first bit
// first, packed least significant bit first; so if the next stream bits are
// indexed least significant first, a codeword of length L is the low L bits
// of the bit buffer read in reverse code order. A table indexed by the next
// `root` bits of the stream therefore finds every codeword of length <= root
// in one lookup: the codeword's reversed bits, with every value of the bits
// above it (so each codeword fills 2^(root - L) slots).
//
// Longer codewords go to sub-tables: all codewords whose first `root` bits
// agree share one sub-table, indexed by the bits after those, as wide as the
// longest of them needs. For a complete code a sub-table of width s holds at
// least s + 1 codewords (a complete tree of depth s has s + 1 leaves or
// more), which bounds the total size; the builder checks its capacity all
// the same.
//
// A table entry is one 32-bit word:
//
//   bits  0..7   bits to consume for this entry: the codeword's length at
//                this level plus the extra bits that follow it
//   bits  8..11  the codeword's length at this level (a sub-table pointer:
//                the sub-table's index width)
//   bits 12..15  flags: kLiteral, kEnd, kSubtable, kInvalid (none: a value
//                with extra bits, such as a length or distance base)
//   bits 16..31  the value: a literal, a base, a symbol, or a sub-table's
//                offset in the same array
//
// Slots that no codeword reaches hold kInvalid, so a bit pattern outside an
// incomplete code (or any pattern of an empty one) is caught on lookup.

#include <cstddef>
#include <cstdint>

namespace zip::detail::huffman {

inline constexpr std::uint32_t kLiteral = 0x1000;
inline constexpr std::uint32_t kEnd = 0x2000;
inline constexpr std::uint32_t kSubtable = 0x4000;
inline constexpr std::uint32_t kInvalid = 0x8000;

inline constexpr unsigned kMaxCodeLength = 16;

inline constexpr unsigned entry_total(std::uint32_t e) {
    return e & 0xFF;
}
inline constexpr unsigned entry_length(std::uint32_t e) {
    return (e >> 8) & 0xF;
}
inline constexpr std::uint32_t entry_value(std::uint32_t e) {
    return e >> 16;
}

// The payload of a symbol's entry: value, flags and extra-bit count.
inline constexpr std::uint32_t payload(std::uint32_t value, std::uint32_t flags,
                                       unsigned extra_bits = 0) {
    return (value << 16) | flags | extra_bits;
}

struct CodeWord {
    std::uint16_t stream_bits;  // the codeword in stream order: first bit in bit 0
    std::uint8_t length;        // 1..16
    std::uint16_t symbol;
};

// Reverses the low n bits of v.
inline std::uint32_t reverse_bits(std::uint32_t v, unsigned n) {
    std::uint32_t r = 0;
    for (unsigned i = 0; i < n; ++i) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

enum class CodeShape {
    complete,        // the lengths fill the code space exactly
    single,          // one codeword of length 1, the other half unused
    empty,           // no codewords
    incomplete,      // code space left over, longest codeword above 1 bit
    oversubscribed,  // more codewords than the lengths allow
};

// Assigns canonical codewords (RFC 1951, 3.2.2) to the symbols with non-zero
// length in lengths[0..n); n <= 320, lengths <= 15. Writes them in symbol
// order to words (room for n) and their number to count. The shape tells the
// caller whether to accept the set.
CodeShape canonical_code(const std::uint8_t* lengths, std::size_t n, CodeWord* words,
                         std::size_t& count);

// Builds a decoding table (layout above) for a prefix-free set of codewords
// of at most 16 bits. payloads[symbol] supplies each entry's value, flags and
// extra-bit count. Returns the number of entries used, 0 when the table
// would exceed capacity.
std::size_t build_decode_table(const CodeWord* words, std::size_t count, unsigned root_bits,
                               const std::uint32_t* payloads, std::uint32_t* table,
                               std::size_t capacity);

}  // namespace zip::detail::huffman
