// Inflate: the decoder of ZIP method 8, the DEFLATE format of RFC 1951.
//
// A deflate stream is a sequence of blocks, the last one flagged final.
// A block is stored (LEN bytes copied as they stand, LEN guarded by its
// one's complement NLEN), compressed with the fixed Huffman codes, or
// compressed with dynamic codes that the block describes first: a code for
// code lengths (the "precode", 19 symbols) and, coded with it, the lengths
// of the literal/length code (257..286 symbols) and the distance code
// (1..30 symbols). A compressed block is then a run of symbols: a literal
// byte, the end of the block, or a length (3..258, base plus extra bits)
// followed by a distance (1..32768, base plus extra bits) that copies
// earlier output.
//
// How this decoder is organised:
//
// - Bits come from the engine's one BitReader (bit_reader.h). Output goes
//   into an OutputWindow (output_window.h) whose 32 KiB history starts out
//   zero-filled, so every distance of the format stays inside the buffer
//   and a distance reaching before the start of the entry copies zeros, as
//   decoders with a zero-filled window always did; no distance needs a test.
//
// - Codes are decoded with the two-level tables of huffman.h: 10 index bits
//   for literals and lengths, 8 for distances, 7 for the precode. Each entry
//   carries the symbol's base and extra-bit count, so a length or distance
//   costs one lookup, one shift and one add. The fixed codes' tables are
//   built once per process by the same builder.
//
// - Each code set is accepted when it is complete, or when its only
//   codeword has 1 bit (a block with a single distance code); an
//   over-subscribed set, or an incomplete one with longer codewords, is bad
//   data. An empty set is accepted, and any attempt to decode with it fails.
//
// - The hot loop (decode_fast) runs while the input buffer holds at least
//   kFastInputMargin bytes and the window has room for the largest thing
//   one iteration writes. Its bit state lives in locals. One refill gives 56
//   bits: enough for three literals (15 bits each), or two literals and a
//   length (15 + 5); the distance (15 + 13) gets a refill of its own.
//   Matches are copied eight bytes at a time (copy_match).
//
// - Near the ends of the input or of the window, decode_careful_symbol
//   decodes one symbol at a time with the reader's careful refill and
//   flushes the window when room runs short, then hands back to the hot
//   loop.
//
// - Bad data of every kind ends the entry with kZipBadRecord: block type 3,
//   LEN/NLEN disagreeing, HLIT above 286 or HDIST above 30, a repeat with no
//   previous length or past the end of the lengths, an unusable code set, an
//   invalid symbol (286, 287, distance 30, 31, a pattern outside an
//   incomplete code), input that ends before the final block does, or more
//   output than the entry's size. Work is bounded by the input (each symbol
//   consumes bits; past the end of the input the reader's phantom bits are
//   caught per symbol and per block) and by the size (each flush checks it).

#include "zip/codecs.h"

#include <array>
#include <new>

#include "bit_reader.h"
#include "huffman.h"
#include "output_window.h"

namespace zip::detail {
namespace {

using huffman::CodeShape;
using huffman::CodeWord;
using huffman::kEnd;
using huffman::kInvalid;
using huffman::kLiteral;
using huffman::kSubtable;

constexpr unsigned kLitlenRootBits = 10;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kPrecodeRootBits = 7;
// Largest tables a complete code can need with these widths (see huffman.h:
// 286 symbols with sub-tables of at most 5 bits, 30 with at most 7).
constexpr std::size_t kLitlenTableSize = 2560;
constexpr std::size_t kDistTableSize = 768;
constexpr std::size_t kPrecodeTableSize = 128;

constexpr std::size_t kNumLitlen = 288;  // 286 and 287 exist only in the fixed code
constexpr std::size_t kNumDist = 32;     // 30 and 31 exist only in the fixed code
constexpr std::size_t kNumPrecode = 19;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kWindowSize = 32768;

// The hot loop's margins: two refills of at most 7 bytes each, read as
// eight-byte loads; and three literals plus one match.
constexpr std::size_t kFastInputMargin = 16;
constexpr std::size_t kFastOutputMargin = 3 + kMaxMatch;

// The order in which a dynamic block sends its precode lengths.
constexpr std::array<std::uint8_t, kNumPrecode> kPrecodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

// Entry payloads of every symbol of the three alphabets. Length codes
// 257..284 come in groups of four sharing an extra-bit count (0 for the
// first eight), each base following the previous one's range; 285 is 258
// exactly. Distance codes 0..29 come in pairs, extra bits 0 for the first
// four, then one more per pair.
struct Payloads {
    std::array<std::uint32_t, kNumLitlen> litlen;
    std::array<std::uint32_t, kNumDist> dist;
    std::array<std::uint32_t, kNumPrecode> precode;
};

Payloads make_payloads() {
    Payloads p{};
    for (std::uint32_t s = 0; s < 256; ++s) p.litlen[s] = huffman::payload(s, kLiteral);
    p.litlen[256] = huffman::payload(0, kEnd);
    std::uint32_t base = 3;
    for (unsigned i = 0; i < 28; ++i) {
        const unsigned extra = i < 8 ? 0 : (i - 4) / 4;
        p.litlen[257 + i] = huffman::payload(base, 0, extra);
        base += 1u << extra;
    }
    p.litlen[285] = huffman::payload(258, 0);
    p.litlen[286] = p.litlen[287] = kInvalid;
    base = 1;
    for (unsigned i = 0; i < 30; ++i) {
        const unsigned extra = i < 4 ? 0 : (i - 2) / 2;
        p.dist[i] = huffman::payload(base, 0, extra);
        base += 1u << extra;
    }
    p.dist[30] = p.dist[31] = kInvalid;
    for (std::uint32_t s = 0; s < kNumPrecode; ++s) p.precode[s] = huffman::payload(s, 0);
    return p;
}

const Payloads& payloads() {
    static const Payloads p = make_payloads();
    return p;
}

struct Tables {
    std::array<std::uint32_t, kLitlenTableSize> litlen;
    std::array<std::uint32_t, kDistTableSize> dist;
};

// Builds the table of one code set; false when the set is unusable.
bool build_table(const std::uint8_t* lengths, std::size_t n, unsigned root_bits,
                 const std::uint32_t* entry_payloads, std::uint32_t* table, std::size_t capacity) {
    std::array<CodeWord, kNumLitlen> words;
    std::size_t count = 0;
    const CodeShape shape = huffman::canonical_code(lengths, n, words.data(), count);
    if (shape == CodeShape::oversubscribed || shape == CodeShape::incomplete) return false;
    return huffman::build_decode_table(words.data(), count, root_bits, entry_payloads, table,
                                       capacity) != 0;
}

// The fixed code: literals 0-143 8 bits, 144-255 9 bits, 256-279 7 bits,
// 280-287 8 bits; all 32 distance codes 5 bits.
Tables make_fixed_tables() {
    std::array<std::uint8_t, kNumLitlen + kNumDist> lengths{};
    for (std::size_t s = 0; s < kNumLitlen; ++s) {
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    for (std::size_t s = 0; s < kNumDist; ++s) lengths[kNumLitlen + s] = 5;
    Tables t{};
    build_table(lengths.data(), kNumLitlen, kLitlenRootBits, payloads().litlen.data(),
                t.litlen.data(), t.litlen.size());
    build_table(lengths.data() + kNumLitlen, kNumDist, kDistRootBits, payloads().dist.data(),
                t.dist.data(), t.dist.size());
    return t;
}

const Tables& fixed_tables() {
    static const Tables t = make_fixed_tables();
    return t;
}

enum class BlockEnd { end_of_block, bad_data, sink };

class Inflater {
  public:
    Inflater(ByteSource& in, ByteSink& out, std::uint32_t size)
        : m_in(in), m_out(out, size, kWindowSize, kMaxMatch + 2) {}

    std::uint16_t run();

  private:
    std::uint16_t stored_block();
    bool read_dynamic_tables();
    std::uint16_t huffman_block(const Tables& t);
    bool decode_fast(const Tables& t, BlockEnd& end);
    bool decode_careful_symbol(const Tables& t, BlockEnd& end);
    std::uint16_t make_room(std::size_t need);

    BitReader m_in;
    OutputWindow m_out;
    std::uint16_t m_sink_status = 0;
    Tables m_dynamic;
};

std::uint16_t Inflater::run() {
    for (;;) {
        m_in.refill();
        if (m_in.overran()) return kZipBadRecord;  // the input ended before the final block
        const std::uint32_t header = m_in.peek(3);
        m_in.consume(3);
        const bool final = (header & 1) != 0;
        std::uint16_t rc = 0;
        switch (header >> 1) {
            case 0:
                rc = stored_block();
                break;
            case 1:
                rc = huffman_block(fixed_tables());
                break;
            case 2:
                rc =
                    read_dynamic_tables() ? huffman_block(m_dynamic) : std::uint16_t{kZipBadRecord};
                break;
            default:
                rc = kZipBadRecord;
                break;
        }
        if (rc != 0) return rc;
        if (m_in.overran()) return kZipBadRecord;
        if (final) return m_out.flush();
    }
}

std::uint16_t Inflater::make_room(std::size_t need) {
    return m_out.room() >= need ? 0 : m_out.flush();
}

std::uint16_t Inflater::stored_block() {
    m_in.align_to_byte();
    m_in.refill();
    const std::uint32_t len = m_in.peek(16);
    const std::uint32_t nlen = m_in.peek(32) >> 16;
    m_in.consume(32);
    if (m_in.overran() || (len ^ 0xFFFF) != nlen) return kZipBadRecord;
    std::size_t left = len;
    while (left != 0) {
        if (const std::uint16_t rc = make_room(1)) return rc;
        const std::size_t want = std::min(left, m_out.room());
        const std::size_t got = m_in.read_bytes(m_out.m_pos, want);
        m_out.m_pos += got;
        left -= got;
        if (got < want) return kZipBadRecord;  // input ended inside the block
    }
    return 0;
}

bool Inflater::read_dynamic_tables() {
    m_in.refill();
    const unsigned hlit = m_in.peek(5) + 257;
    const unsigned hdist = (m_in.peek(10) >> 5) + 1;
    const unsigned hclen = (m_in.peek(14) >> 10) + 4;
    m_in.consume(14);
    if (hlit > 286 || hdist > 30) return false;

    std::array<std::uint8_t, kNumPrecode> precode_lengths{};
    m_in.refill();  // 19 * 3 = 57 bits at most: refill once more midway
    for (unsigned i = 0; i < hclen; ++i) {
        if (i == 18) m_in.refill();
        precode_lengths[kPrecodeOrder[i]] = static_cast<std::uint8_t>(m_in.peek(3));
        m_in.consume(3);
    }
    std::array<std::uint32_t, kPrecodeTableSize> precode;
    if (!build_table(precode_lengths.data(), kNumPrecode, kPrecodeRootBits,
                     payloads().precode.data(), precode.data(), precode.size())) {
        return false;
    }

    // Literal/length and distance lengths form one sequence; a repeat may
    // run from one into the other.
    std::array<std::uint8_t, 286 + 30> lengths{};
    const unsigned total = hlit + hdist;
    unsigned i = 0;
    while (i < total) {
        m_in.refill();  // a precode (7) and its repeat count (7) at most
        const std::uint32_t e = precode[m_in.peek(kPrecodeRootBits)];
        if (e & kInvalid) return false;
        m_in.consume(huffman::entry_total(e));
        const std::uint32_t sym = huffman::entry_value(e);
        if (sym < 16) {
            lengths[i++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            if (i == 0) return false;  // nothing to repeat
            value = lengths[i - 1];
            repeat = 3 + m_in.peek(2);
            m_in.consume(2);
        } else if (sym == 17) {
            repeat = 3 + m_in.peek(3);
            m_in.consume(3);
        } else {
            repeat = 11 + m_in.peek(7);
            m_in.consume(7);
        }
        if (repeat > total - i) return false;
        for (unsigned k = 0; k < repeat; ++k) lengths[i++] = value;
    }
    if (m_in.overran()) return false;

    return build_table(lengths.data(), hlit, kLitlenRootBits, payloads().litlen.data(),
                       m_dynamic.litlen.data(), m_dynamic.litlen.size()) &&
           build_table(lengths.data() + hlit, hdist, kDistRootBits, payloads().dist.data(),
                       m_dynamic.dist.data(), m_dynamic.dist.size());
}

std::uint16_t Inflater::huffman_block(const Tables& t) {
    for (;;) {
        BlockEnd end;
        const bool done = m_in.buffered() >= kFastInputMargin && m_out.room() >= kFastOutputMargin
                              ? decode_fast(t, end)
                              : decode_careful_symbol(t, end);
        if (!done) continue;
        switch (end) {
            case BlockEnd::end_of_block:
                return 0;
            case BlockEnd::sink:
                return m_sink_status;
            case BlockEnd::bad_data:
                return kZipBadRecord;
        }
    }
}

// Decodes symbols while both margins hold. Returns true when the block ended
// (end says how), false when a margin ran out.
bool Inflater::decode_fast(const Tables& t, BlockEnd& end) {
    const std::uint32_t* const litlen = t.litlen.data();
    const std::uint32_t* const dist = t.dist.data();
    std::uint64_t bits = m_in.m_bits;
    unsigned count = m_in.m_count;
    const std::uint8_t* in = m_in.m_next;
    const std::uint8_t* const in_limit = m_in.m_end - kFastInputMargin;
    std::uint8_t* out = m_out.m_pos;
    std::uint8_t* const out_limit = m_out.m_end - kFastOutputMargin;
    bool block_done = false;

    auto refill = [&] {
        bits |= load_le64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    };
    auto consume = [&](unsigned n) {
        bits >>= n;
        count -= n;
    };
    auto lookup = [&](const std::uint32_t* table, unsigned root) {
        std::uint32_t e = table[bits & low_mask(root)];
        if (e & kSubtable) [[unlikely]] {
            consume(root);
            e = table[huffman::entry_value(e) + (bits & low_mask(huffman::entry_length(e)))];
        }
        return e;
    };

    while (in <= in_limit && out <= out_limit) {
        refill();
        std::uint32_t e = lookup(litlen, kLitlenRootBits);
        if (e & kLiteral) {
            consume(huffman::entry_total(e));
            *out++ = static_cast<std::uint8_t>(huffman::entry_value(e));
            e = lookup(litlen, kLitlenRootBits);
            if (e & kLiteral) {
                consume(huffman::entry_total(e));
                *out++ = static_cast<std::uint8_t>(huffman::entry_value(e));
                e = lookup(litlen, kLitlenRootBits);
                if (e & kLiteral) {
                    consume(huffman::entry_total(e));
                    *out++ = static_cast<std::uint8_t>(huffman::entry_value(e));
                    continue;
                }
            }
        }
        if (e & (kEnd | kInvalid)) [[unlikely]] {
            if (e & kInvalid) {
                end = BlockEnd::bad_data;
            } else {
                consume(huffman::entry_total(e));
                end = BlockEnd::end_of_block;
            }
            block_done = true;
            break;
        }
        // A length: base plus the extra bits that follow the codeword.
        unsigned total = huffman::entry_total(e);
        const std::uint32_t length =
            huffman::entry_value(e) +
            ((static_cast<std::uint32_t>(bits) & low_mask(total)) >> huffman::entry_length(e));
        consume(total);

        refill();
        e = lookup(dist, kDistRootBits);
        if (e & kInvalid) [[unlikely]] {
            end = BlockEnd::bad_data;
            block_done = true;
            break;
        }
        total = huffman::entry_total(e);
        const std::uint32_t distance =
            huffman::entry_value(e) +
            ((static_cast<std::uint32_t>(bits) & low_mask(total)) >> huffman::entry_length(e));
        consume(total);
        out = copy_match(out, distance, length);
    }

    m_in.m_bits = bits;
    m_in.m_count = count;
    m_in.m_next = in;
    m_out.m_pos = out;
    return block_done;
}

// Decodes one symbol with every test in place. Returns true when the block
// ended (end says how).
bool Inflater::decode_careful_symbol(const Tables& t, BlockEnd& end) {
    if (const std::uint16_t rc = make_room(kFastOutputMargin)) {
        end = rc == kZipBadRecord ? BlockEnd::bad_data : BlockEnd::sink;
        m_sink_status = rc;
        return true;
    }
    auto lookup = [&](const std::uint32_t* table, unsigned root) {
        std::uint32_t e = table[m_in.peek(root)];
        if (e & kSubtable) {
            m_in.consume(root);
            e = table[huffman::entry_value(e) + m_in.peek(huffman::entry_length(e))];
        }
        return e;
    };
    auto base_plus_extra = [&](std::uint32_t e) {
        const unsigned total = huffman::entry_total(e);
        const std::uint32_t v =
            huffman::entry_value(e) + (m_in.peek(total) >> huffman::entry_length(e));
        m_in.consume(total);
        return v;
    };

    m_in.refill();
    std::uint32_t e = lookup(t.litlen.data(), kLitlenRootBits);
    if (e & kInvalid) {
        end = BlockEnd::bad_data;
        return true;
    }
    if (e & kLiteral) {
        m_in.consume(huffman::entry_total(e));
        *m_out.m_pos++ = static_cast<std::uint8_t>(huffman::entry_value(e));
    } else if (e & kEnd) {
        m_in.consume(huffman::entry_total(e));
        end = BlockEnd::end_of_block;
        return true;
    } else {
        const std::uint32_t length = base_plus_extra(e);
        m_in.refill();
        e = lookup(t.dist.data(), kDistRootBits);
        if (e & kInvalid) {
            end = BlockEnd::bad_data;
            return true;
        }
        const std::uint32_t distance = base_plus_extra(e);
        m_out.m_pos = copy_match(m_out.m_pos, distance, length);
    }
    if (m_in.overran()) {
        end = BlockEnd::bad_data;  // the symbol used bits past the end of the input
        return true;
    }
    return false;
}

}  // namespace

std::uint16_t inflate_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size) {
    std::unique_ptr<Inflater> inflater;
    try {
        inflater = std::make_unique<Inflater>(in, out, uncompressed_size);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    return inflater->run();
}

}  // namespace zip::detail
