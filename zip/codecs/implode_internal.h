#pragma once
// Internal header of the ZIP engine's implode compressor; shared by
// implode.cpp (matching, token store) and implode_trees.cpp (Shannon-Fano
// trees, layout choice, output). Nothing else includes it.

#include <array>
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "zip/codecs.h"

namespace zip::detail::implode {

// Bytes of tokens the store keeps in memory before it spills.
inline constexpr std::size_t kTokenStoreSize = 57344;

// One token of the first pass: D = 0 a literal (b1 the byte); D > 0 a match
// of length b1 + 256 x b2 (3 or more) at distance D; D < 0 a 2-byte match at
// distance -D whose bytes are b1 and b2. Stored as 4 bytes, D low byte first.
struct Token {
    std::int16_t d = 0;
    std::uint8_t b1 = 0;
    std::uint8_t b2 = 0;
};
inline constexpr std::size_t kTokenBytes = 4;

// The frequencies the first pass counts for the code trees.
struct Counts {
    std::uint32_t literals = 0;       // Nl
    std::uint32_t short_matches = 0;  // N2, 2-byte matches
    std::uint32_t long_matches = 0;   // N3, 3 bytes or more
    std::array<std::uint32_t, 256> literal{};
    std::array<std::uint32_t, 64> length2{};    // lengths, two-tree layout
    std::array<std::uint32_t, 64> length3{};    // lengths, three-tree layout
    std::array<std::uint32_t, 64> distance2{};  // distances, two-tree layout
    std::array<std::uint32_t, 64> distance3{};  // distances, three-tree layout
};

// A Shannon-Fano code tree, by symbol.
struct CodeTree {
    std::vector<std::uint32_t> freq;
    std::vector<std::uint16_t> code;  // bit-reversed, ready for the bit writer
    std::vector<std::uint8_t> length;
    std::int64_t saving = 0;            // bits saved against fixed-width codes, less the tree
    std::vector<std::uint8_t> encoded;  // the tree as the stream carries it
};

// What the second pass needs from the first.
struct LayoutChoice {
    bool three_trees = false;
    std::uint32_t size = 0;  // the stream's exact length in bytes
    CodeTree literal, length, distance;
};

// Reads the stored tokens back, in order; answers the count of whole tokens
// placed in `out` (0 at the end) and sets `error` on a failure.
class TokenReader {
  public:
    virtual ~TokenReader() = default;
    virtual std::size_t read_tokens(Token* out, std::size_t max, std::uint16_t& error) = 0;
};

// `ChooseImplodeLayout`: builds the five trees from the counts, sizes both
// layouts, keeps the smaller. 0 or kZipUnsupported.
std::uint16_t choose_layout(Counts counts, unsigned distance_low_bits, LayoutChoice& choice);

// `WriteImplodeOutput`: the chosen trees, then every token. 0, an error of
// the token reader, or kCompressSinkAborted.
std::uint16_t write_output(const LayoutChoice& choice, unsigned distance_low_bits,
                           TokenReader& tokens, BitWriter& out);

}  // namespace zip::detail::implode
