// The deflate block coder: Huffman trees and block output.
//
// A deflate stream (RFC 1951) is a row of blocks, each coded one of three
// ways: stored (raw bytes behind a length and its complement), fixed (the
// format's built-in codes) or dynamic (codes made for the block and sent in
// front of it). The matcher gives this coder literals and length-distance
// pairs one at a time. The coder keeps them in compact buffers (a byte per
// symbol, a 16-bit word per match, one flag bit per symbol telling the two
// apart) and counts their frequencies as they come.
//
// A block ends when it holds 16383 symbols. From level 3 on it may end
// earlier: every 4096 symbols the coder estimates the block's coded size (8
// bits per symbol plus the distance codes and their extra bits) and closes a
// block that looks compressible (fewer matches than half the symbols and an
// estimate under half the input), so that the next stretch of the data gets
// codes of its own.
//
// On flush the coder builds the literal/length and distance trees from the
// block's frequencies, then the tree that codes their code lengths, and
// meanwhile adds up the block's exact size in bits twice: coded with its own
// trees (including the cost of sending them) and coded with the fixed codes.
// The smaller wins, the fixed codes on a tie; a stored block wins over both
// when its bytes plus the 4-byte length header are no more, provided the
// block's bytes are still in the matcher's window.
//
// Tree building. All codes with a non-zero frequency go on a min-heap; the
// two least frequent nodes are merged into a new node until one is left.
// The heap breaks ties between equal frequencies by the depth of the subtree,
// shallower first, which keeps the trees flat. Lengths are read off the
// finished tree from the root down; lengths above the format's limit (15 for
// the literal and distance codes, 7 for the code-length codes) are cut, and
// the resulting over-full code space is repaired by moving codes down: each
// step takes one code of the longest length below the limit one level down
// (it becomes two codes) and removes one code at the limit, which brings the
// overflow down by two. The corrected counts per length are then handed out
// again to the codes from the least frequent up. Codes follow from the
// counts per length (RFC 1951, 3.2.2) and are stored bit-reversed because the
// bit writer sends the lowest bit first.
//
// Sending code lengths. The lengths of both trees are cut into runs of equal
// values. Zeros go as code 17 (3 to 10) or 18 (11 to 138); a non-zero value
// goes once and then as code 16 repeats (3 to 6); a run that continues one
// cut at its maximum is code 16 alone. Runs too short for a repeat code are
// sent value by value. The same scan runs first to count the code-length
// codes' frequencies and then to send.

#include "deflate_blocks.h"

#include <algorithm>

namespace zip::detail {
namespace {

// Extra bits of the 29 length codes (257..285), the 30 distance codes and
// the 19 code-length codes (RFC 1951, 3.2.5 and 3.2.7).
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kBitLengthExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which the code-length code lengths are sent.
constexpr std::uint8_t kBitLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr int kRepeatPrevious = 16;  // 3..6 copies of the previous length, 2 extra bits
constexpr int kRepeatZero3 = 17;     // 3..10 zeros, 3 extra bits
constexpr int kRepeatZero11 = 18;    // 11..138 zeros, 7 extra bits
constexpr int kMaxBits = 15;
constexpr int kMaxBitLengthBits = 7;

// The fixed code lengths: literal/length 8 for 0-143, 9 for 144-255, 7 for
// 256-279, 8 for 280-287, and 5 for every distance code; built once by
// fixed_lengths().
struct FixedLengths {
    std::uint8_t literal[kFixedLiteralCodes];
    std::uint8_t distance[kDistanceCodes];
};

FixedLengths make_fixed_lengths() {
    FixedLengths f{};
    for (int n = 0; n < kFixedLiteralCodes; ++n) {
        f.literal[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
    }
    for (int n = 0; n < kDistanceCodes; ++n) f.distance[n] = 5;
    return f;
}

const FixedLengths& fixed_lengths() {
    static const FixedLengths f = make_fixed_lengths();
    return f;
}

std::uint16_t reverse_bits(unsigned code, int length) {
    unsigned r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return static_cast<std::uint16_t>(r);
}

// Fills a node array's codes from its lengths (canonical codes, bit-reversed).
void codes_from_lengths(HuffNode* nodes, int count) {
    std::array<std::uint16_t, 16> per_length{};
    for (int n = 0; n < count; ++n) ++per_length[nodes[n].parent_or_length];
    per_length[0] = 0;
    std::array<unsigned, 16> next{};
    unsigned code = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        code = (code + per_length[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int n = 0; n < count; ++n) {
        const int len = nodes[n].parent_or_length;
        if (len != 0) nodes[n].freq_or_code = reverse_bits(next[len]++, len);
    }
}

}  // namespace

DeflateBlockCoder::DeflateBlockCoder()
    : m_literals(new std::uint8_t[kSymbolBufferSize]),
      m_distances(new std::uint16_t[kSymbolBufferSize]),
      m_flags(new std::uint8_t[kSymbolBufferSize / 8 + 1]),
      m_heap(2 * kLiteralCodes + 2) {
    m_order.reserve(2 * kLiteralCodes + 1);
    const FixedLengths& fixed = fixed_lengths();
    m_lit = HuffTree{std::vector<HuffNode>(2 * kLiteralCodes + 1),
                     fixed.literal,
                     kLengthExtra,
                     257,
                     kLiteralCodes,
                     kMaxBits};
    m_dist = HuffTree{std::vector<HuffNode>(2 * kDistanceCodes + 1),
                      fixed.distance,
                      kDistanceExtra,
                      0,
                      kDistanceCodes,
                      kMaxBits};
    m_bl = HuffTree{std::vector<HuffNode>(2 * kBitLengthCodes + 1),
                    nullptr,
                    kBitLengthExtra,
                    0,
                    kBitLengthCodes,
                    kMaxBitLengthBits};

    // The fixed codes.
    m_fixed_lit.resize(kFixedLiteralCodes);
    for (int n = 0; n < kFixedLiteralCodes; ++n) m_fixed_lit[n].parent_or_length = fixed.literal[n];
    codes_from_lengths(m_fixed_lit.data(), kFixedLiteralCodes);
    m_fixed_dist.resize(kDistanceCodes);
    for (int n = 0; n < kDistanceCodes; ++n) m_fixed_dist[n].parent_or_length = fixed.distance[n];
    codes_from_lengths(m_fixed_dist.data(), kDistanceCodes);

    // Length and distance code tables from the extra-bit counts: each code
    // covers 2^extra consecutive values starting at its base.
    unsigned length = 0;
    for (int code = 0; code < 28; ++code) {
        m_base_length[code] = static_cast<std::uint16_t>(length);
        for (unsigned n = 0; n < (1u << kLengthExtra[code]); ++n) {
            m_length_code[length++] = static_cast<std::uint8_t>(code);
        }
    }
    // Length 258 has a code of its own (285) although 257 + 255 = 512 would
    // also fit code 284's range; the last entry is overwritten.
    m_base_length[28] = 255;
    m_length_code[255] = 28;

    unsigned dist = 0;
    for (int code = 0; code < 16; ++code) {
        m_base_distance[code] = static_cast<std::uint16_t>(dist);
        for (unsigned n = 0; n < (1u << kDistanceExtra[code]); ++n) {
            m_dist_code[dist++] = static_cast<std::uint8_t>(code);
        }
    }
    // From distance 257 on the table is indexed by (distance - 1) >> 7.
    dist >>= 7;
    for (int code = 16; code < kDistanceCodes; ++code) {
        m_base_distance[code] = static_cast<std::uint16_t>(dist << 7);
        for (unsigned n = 0; n < (1u << (kDistanceExtra[code] - 7)); ++n) {
            m_dist_code[256 + dist++] = static_cast<std::uint8_t>(code);
        }
    }
}

void DeflateBlockCoder::begin_file(BitWriter& out, const DeflateLevelSetting& level) {
    m_out = &out;
    m_early_close = level.closes_blocks_early;
    m_judged = false;
    m_text = false;
    start_block();
}

void DeflateBlockCoder::start_block() {
    for (int n = 0; n < kLiteralCodes; ++n) m_lit.nodes[n].freq_or_code = 0;
    for (int n = 0; n < kDistanceCodes; ++n) m_dist.nodes[n].freq_or_code = 0;
    for (int n = 0; n < kBitLengthCodes; ++n) m_bl.nodes[n].freq_or_code = 0;
    m_lit.nodes[kEndOfBlock].freq_or_code = 1;
    m_optimal_bits = 0;
    m_fixed_bits = 0;
    m_symbols = m_matches = m_flag_bytes = 0;
    m_flag_byte = 0;
    m_flag_bit = 1;
}

bool DeflateBlockCoder::early_close() const {
    std::uint64_t bits = static_cast<std::uint64_t>(m_symbols) * 8;
    for (int dc = 0; dc < kDistanceCodes; ++dc) {
        bits +=
            static_cast<std::uint64_t>(m_dist.nodes[dc].freq_or_code) * (5 + kDistanceExtra[dc]);
    }
    const std::uint64_t estimate = bits >> 3;
    return m_matches < m_symbols / 2 && estimate < m_block_input_hint / 2;
}

void DeflateBlockCoder::build_tree(HuffTree& tree) {
    // A heap entry carries what the heap orders by above the node's number:
    // the frequency, then the subtree's depth, so that one comparison of
    // the upper bits orders two nodes without looking them up. The node's
    // number, in the low bits, never decides an order: two entries that
    // agree above it are equal, as two nodes of equal frequency and depth.
    constexpr int kNodeBits = 10;  // nodes number below 2 x 286 + 1
    constexpr int kDepthBits = 8;
    constexpr int kKeyShift = kNodeBits;
    constexpr std::uint64_t kNodeMask = (1u << kNodeBits) - 1;
    auto entry_of = [](unsigned freq, unsigned depth, int node) {
        return (static_cast<std::uint64_t>(freq) << (kNodeBits + kDepthBits)) |
               (static_cast<std::uint64_t>(depth & 0xFF) << kNodeBits) |
               static_cast<std::uint64_t>(node);
    };
    HuffNode* nd = tree.nodes.data();
    std::uint64_t* heap = m_heap.data();
    int heap_len = 0;
    int max_code = -1;

    for (int n = 0; n < tree.codes; ++n) {
        if (nd[n].freq_or_code != 0) {
            heap[++heap_len] = entry_of(nd[n].freq_or_code, 0, n);
            max_code = n;
        } else {
            nd[n].parent_or_length = 0;
        }
    }
    // The format needs at least two codes; add dummies of frequency 1.
    while (heap_len < 2) {
        const int node = max_code < 2 ? ++max_code : 0;
        heap[++heap_len] = entry_of(1, 0, node);
        nd[node].freq_or_code = 1;
        m_optimal_bits -= 1;
        if (tree.fixed_lengths != nullptr) m_fixed_bits -= tree.fixed_lengths[node];
    }
    tree.max_code = max_code;

    // Smaller frequency first; on equal frequencies the shallower subtree
    // (a is taken as the smaller when both agree).
    auto smaller = [](std::uint64_t a, std::uint64_t b) {
        return (a >> kKeyShift) <= (b >> kKeyShift);
    };
    auto sift_down = [&](int k) {
        const std::uint64_t v = heap[k];
        int j = k << 1;
        while (j <= heap_len) {
            if (j < heap_len && smaller(heap[j + 1], heap[j])) ++j;
            if (smaller(v, heap[j])) break;
            heap[k] = heap[j];
            k = j;
            j <<= 1;
        }
        heap[k] = v;
    };
    for (int k = heap_len / 2; k >= 1; --k) sift_down(k);

    // Merge the two smallest until one node is left, recording the order.
    std::vector<int>& order = m_order;
    order.clear();
    int node = tree.codes;
    do {
        const std::uint64_t a = heap[1];
        heap[1] = heap[heap_len--];
        sift_down(1);
        const std::uint64_t b = heap[1];
        const int n = static_cast<int>(a & kNodeMask);
        const int m = static_cast<int>(b & kNodeMask);
        order.push_back(n);
        order.push_back(m);
        const unsigned freq = static_cast<unsigned>(a >> (kNodeBits + kDepthBits)) +
                              static_cast<unsigned>(b >> (kNodeBits + kDepthBits));
        const unsigned depth = std::max(static_cast<unsigned>(a >> kNodeBits) & 0xFF,
                                        static_cast<unsigned>(b >> kNodeBits) & 0xFF) +
                               1;
        nd[node].freq_or_code = static_cast<std::uint16_t>(freq);
        nd[n].parent_or_length = nd[m].parent_or_length = static_cast<std::uint16_t>(node);
        heap[1] = entry_of(freq, depth, node++);
        sift_down(1);
    } while (heap_len >= 2);
    const int root = static_cast<int>(heap[1] & kNodeMask);
    order.push_back(root);

    assign_lengths(tree, order, root);
}

void DeflateBlockCoder::assign_lengths(HuffTree& tree, const std::vector<int>& order, int root) {
    HuffNode* nd = tree.nodes.data();
    std::array<std::uint16_t, 16> per_length{};
    const int limit = tree.max_length;
    int overflow = 0;

    // From the root down: a node is one deeper than its parent. The parent's
    // field already holds its length, the node's own field still its parent.
    nd[root].parent_or_length = 0;
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        const int n = order[i];
        int bits = nd[nd[n].parent_or_length].parent_or_length + 1;
        if (bits > limit) {
            bits = limit;
            ++overflow;
        }
        nd[n].parent_or_length = static_cast<std::uint16_t>(bits);
        if (n > tree.max_code) continue;  // an inner node
        ++per_length[bits];
        const int extra = n >= tree.extra_base ? tree.extra_bits[n - tree.extra_base] : 0;
        const std::int64_t f = nd[n].freq_or_code;
        m_optimal_bits += f * (bits + extra);
        if (tree.fixed_lengths != nullptr) {
            m_fixed_bits += f * (tree.fixed_lengths[n] + extra);
        }
    }

    if (overflow > 0) {
        do {
            int bits = limit - 1;
            while (per_length[bits] == 0) --bits;
            --per_length[bits];
            per_length[bits + 1] += 2;
            --per_length[limit];
            overflow -= 2;
        } while (overflow > 0);

        // Hand the corrected lengths out again, the longest to the least
        // frequent leaves (the first recorded).
        std::size_t next = 0;
        for (int bits = limit; bits != 0; --bits) {
            int count = per_length[bits];
            while (count != 0) {
                const int m = order[next++];
                if (m > tree.max_code) continue;
                if (nd[m].parent_or_length != bits) {
                    m_optimal_bits += (static_cast<std::int64_t>(bits) - nd[m].parent_or_length) *
                                      static_cast<std::int64_t>(nd[m].freq_or_code);
                    nd[m].parent_or_length = static_cast<std::uint16_t>(bits);
                }
                --count;
            }
        }
    }
    assign_codes(tree, per_length);
}

void DeflateBlockCoder::assign_codes(HuffTree& tree,
                                     const std::array<std::uint16_t, 16>& per_length) {
    std::array<unsigned, 16> next{};
    unsigned code = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        code = (code + (bits == 1 ? 0 : per_length[bits - 1])) << 1;
        next[bits] = code;
    }
    for (int n = 0; n <= tree.max_code; ++n) {
        const int len = tree.nodes[n].parent_or_length;
        if (len != 0) tree.nodes[n].freq_or_code = reverse_bits(next[len]++, len);
    }
}

// The run scan over one tree's code lengths, counting (send = false) or
// sending (send = true) the code-length codes.
namespace {

template <typename Emit>
void scan_runs(const HuffTree& tree, Emit&& emit) {
    const int max_code = tree.max_code;
    auto length_of = [&](int n) -> int {
        return n <= max_code ? tree.nodes[n].parent_or_length : -1;  // -1: the guard
    };
    int prev = -1;
    int next = length_of(0);
    int count = 0;
    int max_count = next == 0 ? 138 : 7;
    int min_count = next == 0 ? 3 : 4;
    for (int n = 0; n <= max_code; ++n) {
        const int cur = next;
        next = length_of(n + 1);
        if (++count < max_count && cur == next) continue;
        if (count < min_count) {
            for (int i = 0; i < count; ++i) emit(cur, 0, 0);
        } else if (cur != 0) {
            if (cur != prev) {
                emit(cur, 0, 0);
                --count;
            }
            emit(kRepeatPrevious, count - 3, 2);
        } else if (count <= 10) {
            emit(kRepeatZero3, count - 3, 3);
        } else {
            emit(kRepeatZero11, count - 11, 7);
        }
        count = 0;
        prev = cur;
        if (next == 0) {
            max_count = 138;
            min_count = 3;
        } else if (cur == next) {
            max_count = 6;
            min_count = 3;
        } else {
            max_count = 7;
            min_count = 4;
        }
    }
}

}  // namespace

void DeflateBlockCoder::scan_lengths(const HuffTree& tree) {
    scan_runs(tree, [&](int code, int, int) { ++m_bl.nodes[code].freq_or_code; });
}

void DeflateBlockCoder::send_lengths(const HuffTree& tree) {
    scan_runs(tree, [&](int code, int extra_value, int extra_bits) {
        send_code(m_bl.nodes.data(), code);
        if (extra_bits != 0) m_out->put(static_cast<std::uint32_t>(extra_value), extra_bits);
    });
}

int DeflateBlockCoder::build_bit_length_tree() {
    scan_lengths(m_lit);
    scan_lengths(m_dist);
    build_tree(m_bl);
    // Trailing zero lengths in the send order are left out (at least 4 sent).
    int last = kBitLengthCodes - 1;
    for (; last >= 3; --last) {
        if (m_bl.nodes[kBitLengthOrder[last]].parent_or_length != 0) break;
    }
    m_optimal_bits += 3 * (last + 1) + 5 + 5 + 4;
    return last + 1;
}

void DeflateBlockCoder::send_trees(int bl_codes) {
    m_out->put(static_cast<std::uint32_t>(m_lit.max_code + 1 - 257), 5);
    m_out->put(static_cast<std::uint32_t>(m_dist.max_code + 1 - 1), 5);
    m_out->put(static_cast<std::uint32_t>(bl_codes - 4), 4);
    for (int rank = 0; rank < bl_codes; ++rank) {
        m_out->put(m_bl.nodes[kBitLengthOrder[rank]].parent_or_length, 3);
    }
    send_lengths(m_lit);
    send_lengths(m_dist);
}

void DeflateBlockCoder::send_symbols(const HuffNode* lit, const HuffNode* dist) {
    // A match goes out as two writes: the length code with its extra bits
    // above it (at most 15 + 5 bits), then the distance code with its extra
    // bits (at most 15 + 13). A code without extra bits has an extra value
    // of 0, so the same expression serves every code. The writer's failure
    // is checked once per 8 symbols; it ignores everything after a failure
    // anyway.
    unsigned match = 0;
    for (unsigned group = 0; group < m_symbols; group += 8) {
        if (m_out->failed()) return;
        unsigned flags = m_flags[group >> 3];
        const unsigned end = std::min(group + 8, m_symbols);
        for (unsigned i = group; i < end; ++i, flags >>= 1) {
            if ((flags & 1) == 0) {
                send_code(lit, m_literals[i]);
                continue;
            }
            const unsigned value = m_literals[i];
            const unsigned lc = m_length_code[value];
            const HuffNode& length_node = lit[257 + lc];
            m_out->put(length_node.freq_or_code |
                           ((value - m_base_length[lc]) << length_node.parent_or_length),
                       length_node.parent_or_length + kLengthExtra[lc]);
            const unsigned d = m_distances[match++];
            const unsigned dc = distance_code(d);
            const HuffNode& distance_node = dist[dc];
            m_out->put(distance_node.freq_or_code |
                           ((d - m_base_distance[dc]) << distance_node.parent_or_length),
                       distance_node.parent_or_length + kDistanceExtra[dc]);
        }
    }
    if (m_out->failed()) return;
    send_code(lit, kEndOfBlock);
}

void DeflateBlockCoder::flush_block(const std::uint8_t* bytes, std::uint32_t count, bool last) {
    m_flags[m_flag_bytes] = static_cast<std::uint8_t>(m_flag_byte);

    if (!m_judged) {
        // Bytes 0-6 and 128-255 speak for binary data, 7-127 for text;
        // matched bytes do not count.
        std::uint64_t binary = 0, text = 0;
        for (int n = 0; n < 7; ++n) binary += m_lit.nodes[n].freq_or_code;
        for (int n = 7; n < 128; ++n) text += m_lit.nodes[n].freq_or_code;
        for (int n = 128; n < 256; ++n) binary += m_lit.nodes[n].freq_or_code;
        m_text = !(binary > (text >> 2));
        m_judged = true;
    }

    build_tree(m_lit);
    build_tree(m_dist);
    const int bl_codes = build_bit_length_tree();

    std::int64_t optimal_bytes = (m_optimal_bits + 3 + 7) >> 3;
    const std::int64_t fixed_bytes = (m_fixed_bits + 3 + 7) >> 3;
    if (fixed_bytes <= optimal_bytes) optimal_bytes = fixed_bytes;

    const std::uint32_t last_bit = last ? 1 : 0;
    if (bytes != nullptr && static_cast<std::int64_t>(count) + 4 <= optimal_bytes) {
        m_out->put(last_bit, 3);  // type 00: stored
        m_out->align();
        m_out->put(count & 0xFFFF, 16);
        m_out->put(~count & 0xFFFF, 16);
        m_out->put_bytes(bytes, count);
    } else if (fixed_bytes == optimal_bytes) {
        m_out->put(last_bit | (1 << 1), 3);  // type 01: fixed codes
        send_symbols(m_fixed_lit.data(), m_fixed_dist.data());
    } else {
        m_out->put(last_bit | (2 << 1), 3);  // type 10: dynamic codes
        send_trees(bl_codes);
        send_symbols(m_lit.nodes.data(), m_dist.nodes.data());
    }
    start_block();
    if (last) m_out->align();
}

}  // namespace zip::detail
