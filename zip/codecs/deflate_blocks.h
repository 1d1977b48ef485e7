#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The block coder of the deflate compressor (RFC 1951). The matcher
// (deflate.cpp) hands it one symbol at a time; the coder keeps the block's
// symbols and frequencies, says when the block is full, and on flush builds
// the block's Huffman codes, chooses stored, fixed or dynamic coding by exact
// size and writes the block. See deflate_blocks.cpp for the algorithms.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bit_writer.h"
#include "zip/codecs.h"

namespace zip::detail {

// What a deflate level means to the matcher and the block coder.
struct DeflateLevelSetting {
    unsigned good_length;  // a held match this long quarters the search budget
    unsigned max_lazy;     // a held match this long is not searched past
    unsigned max_chain;    // candidates examined per search
    std::uint16_t flags;   // general-purpose bits: 4 fast (level 1), 2 maximum (level 9)
    // Every 4096 symbols the coder asks whether the block would be cheaper
    // closed now (DeflateBlockCoder::early_close); the fastest levels skip it.
    bool closes_blocks_early;
};

// Levels 1 to 9, in order.
inline constexpr DeflateLevelSetting kDeflateLevels[9] = {
    {4, 4, 16, 4, false},   {6, 8, 16, 0, false},     {8, 16, 32, 0, true},
    {8, 32, 64, 0, true},   {8, 64, 128, 0, true},    {8, 128, 256, 0, true},
    {8, 128, 512, 0, true}, {32, 258, 1024, 0, true}, {32, 258, 4096, 2, true},
};

// The setting of `level`, taken as deflate_level (zip/codecs.h) takes it.
constexpr const DeflateLevelSetting& deflate_level_setting(int level) {
    return kDeflateLevels[deflate_level(level) - 1];
}

inline constexpr int kLiteralCodes = 286;  // 0-255 literals, 256 end of block, 257-285 lengths
inline constexpr int kDistanceCodes = 30;
inline constexpr int kBitLengthCodes = 19;
inline constexpr int kFixedLiteralCodes = 288;
inline constexpr int kEndOfBlock = 256;
inline constexpr int kMaxBlockSymbols = 16383;  // a block closes when it holds this many
inline constexpr int kSymbolBufferSize = 16384;

// One Huffman tree under construction: per node a frequency (which becomes
// the code once lengths are known) and a parent (which becomes the length).
struct HuffNode {
    std::uint16_t freq_or_code = 0;
    std::uint16_t parent_or_length = 0;
};

struct HuffTree {
    std::vector<HuffNode> nodes;        // 2 x codes + 1 nodes
    const std::uint8_t* fixed_lengths;  // the fixed code lengths, or null
    const std::uint8_t* extra_bits;     // extra bits per code from extra_base on
    int extra_base;                     // first code that has extra bits
    int codes;                          // number of codes
    int max_length;                     // longest allowed code
    int max_code = 0;                   // largest code in use in the block
};

class DeflateBlockCoder {
  public:
    // Builds the tables every file shares; one coder serves file after file.
    DeflateBlockCoder();

    // Starts a file: its stream goes to out, compressed at `level`'s setting.
    void begin_file(BitWriter& out, const DeflateLevelSetting& level);

    // `TallySymbol` for a literal: answers whether the block must close.
    // `block_input` is the count of input bytes from the block's start to the
    // matcher's position, used by the early close estimate.
    bool tally_literal(std::uint8_t byte, std::uint32_t block_input) {
        m_literals[m_symbols] = byte;
        ++m_lit.nodes[byte].freq_or_code;
        m_block_input_hint = block_input;
        return after_tally();
    }
    // `TallySymbol` for a match of `length` (3..258) at `distance` (1..32768).
    bool tally_match(unsigned distance, unsigned length, std::uint32_t block_input) {
        const unsigned d = distance - 1;
        const unsigned value = length - 3;
        m_literals[m_symbols] = static_cast<std::uint8_t>(value);
        ++m_lit.nodes[257 + m_length_code[value]].freq_or_code;
        ++m_dist.nodes[distance_code(d)].freq_or_code;
        m_distances[m_matches++] = static_cast<std::uint16_t>(d);
        m_flag_byte |= m_flag_bit;
        m_block_input_hint = block_input;
        return after_tally();
    }

    // `FlushBlock`: `bytes` is the block's input when it is still at hand (a
    // stored block is possible), else null. Ends the stream with byte
    // alignment after the last block.
    void flush_block(const std::uint8_t* bytes, std::uint32_t count, bool last);

    // The first block's judgement of the data.
    bool text() const { return m_text; }

  private:
    bool after_tally() {
        ++m_symbols;
        m_flag_bit <<= 1;
        if (m_flag_bit == 0x100) {
            m_flags[m_flag_bytes++] = m_flag_byte;
            m_flag_byte = 0;
            m_flag_bit = 1;
        }
        if (m_early_close && (m_symbols & 4095) == 0 && early_close()) return true;
        return m_symbols >= kMaxBlockSymbols;
    }
    bool early_close() const;
    unsigned distance_code(unsigned d) const {
        return d < 256 ? m_dist_code[d] : m_dist_code[256 + (d >> 7)];
    }
    void start_block();
    void build_tree(HuffTree& tree);
    void assign_lengths(HuffTree& tree, const std::vector<int>& order, int root);
    static void assign_codes(HuffTree& tree, const std::array<std::uint16_t, 16>& per_length);
    void scan_lengths(const HuffTree& tree);
    void send_lengths(const HuffTree& tree);
    int build_bit_length_tree();
    void send_trees(int bl_codes);
    void send_symbols(const HuffNode* lit, const HuffNode* dist);
    void send_code(const HuffNode* tree, int code) {
        m_out->put(tree[code].freq_or_code, tree[code].parent_or_length);
    }

    BitWriter* m_out = nullptr;
    bool m_early_close = true;  // the level's closes_blocks_early

    HuffTree m_lit, m_dist, m_bl;
    std::vector<HuffNode> m_fixed_lit, m_fixed_dist;

    // Written before they are read, so never cleared.
    std::unique_ptr<std::uint8_t[]> m_literals;    // literal byte or length - 3
    std::unique_ptr<std::uint16_t[]> m_distances;  // distance - 1
    std::unique_ptr<std::uint8_t[]> m_flags;       // 1 bit per symbol, 1 = match
    unsigned m_symbols = 0, m_matches = 0, m_flag_bytes = 0;
    unsigned m_flag_byte = 0, m_flag_bit = 1;
    std::uint32_t m_block_input_hint = 0;

    std::int64_t m_optimal_bits = 0, m_fixed_bits = 0;  // block coded each way, in bits
    bool m_judged = false, m_text = false;

    // Tree-building scratch space.
    std::vector<std::uint64_t> m_heap;  // frequency, depth and node in one word
    std::vector<int> m_order;           // nodes in the order they were merged

    std::array<std::uint8_t, 256> m_length_code{};
    std::array<std::uint8_t, 512> m_dist_code{};
    std::array<std::uint16_t, 29> m_base_length{};
    std::array<std::uint16_t, 30> m_base_distance{};
};

}  // namespace zip::detail
