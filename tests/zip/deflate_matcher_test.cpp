// The deflate matcher, checked by the exact stream it writes, not by what
// decodes from it (compress_roundtrip_test.cpp does that):
// - a short input whose matches are worked out by hand below, encoded here
//   with the fixed codes of RFC 1951, must come out byte for byte;
// - a second matcher, written plainly in this file from the same rules
//   (its own window, a 16 KiB link table indexed by the low 14 bits of the
//   position, byte-by-byte comparisons) with the engine's level table,
//   drives the engine's block coder;
//   the engine's deflate_file must write the same bytes at every level, on
//   inputs that slide the window, hold long and far matches and end in the
//   middle of a match.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "deflate_blocks.h"
#include "zip/codecs.h"

namespace {

using namespace zip::detail;
using Bytes = std::vector<std::uint8_t>;

Bytes engine_deflate(const Bytes& data, int level, CompressResult* result = nullptr) {
    MemorySource source(data);
    VectorSink sink;
    CompressJob job{source, sink, static_cast<std::uint32_t>(data.size()), nullptr};
    CompressResult r;
    EXPECT_EQ(deflate_file(job, level, r), 0);
    if (result != nullptr) *result = r;
    return std::move(sink.bytes());
}

Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// ---- A stream in the fixed codes -------------------------------------------

struct Token {
    unsigned distance;  // 0 for a literal
    unsigned value;     // the literal byte, or the match length
};

class FixedStream {
  public:
    explicit FixedStream(const std::vector<Token>& tokens) {
        put(1, 1);  // last block
        put(1, 2);  // type 01, fixed codes
        for (const Token& t : tokens) {
            if (t.distance == 0) {
                literal_length(t.value);
            } else {
                length(t.value);
                distance(t.distance);
            }
        }
        literal_length(256);
        if (m_count != 0) m_bytes.push_back(static_cast<std::uint8_t>(m_acc));
    }
    const Bytes& bytes() const { return m_bytes; }

  private:
    // Extra bits and data go lowest bit first; Huffman codes highest first.
    void put(unsigned value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i) bit((value >> i) & 1);
    }
    void code(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) bit((value >> i) & 1);
    }
    void bit(unsigned b) {
        m_acc |= b << m_count;
        if (++m_count == 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(m_acc));
            m_acc = 0;
            m_count = 0;
        }
    }
    void literal_length(unsigned symbol) {
        if (symbol <= 143) {
            code(0x30 + symbol, 8);
        } else if (symbol <= 255) {
            code(0x190 + symbol - 144, 9);
        } else if (symbol <= 279) {
            code(symbol - 256, 7);
        } else {
            code(0xC0 + symbol - 280, 8);
        }
    }
    void length(unsigned len) {
        static const unsigned base[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const unsigned extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        unsigned c = 28;
        while (base[c] > len) --c;
        literal_length(257 + c);
        put(len - base[c], extra[c]);
    }
    void distance(unsigned dist) {
        unsigned c = 0;
        unsigned base = 1;
        for (;; ++c) {
            const unsigned extra = c < 2 ? 0 : c / 2 - 1;
            if (dist < base + (1u << extra)) {
                code(c, 5);
                put(dist - base, extra);
                return;
            }
            base += 1u << extra;
        }
    }

    Bytes m_bytes;
    unsigned m_acc = 0;
    unsigned m_count = 0;
};

std::vector<Token> literals(const std::string& s) {
    std::vector<Token> t;
    for (unsigned char c : s) t.push_back({0, c});
    return t;
}

// The input, by position:
//   0 "#", 1-40 X = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", 41 "!",
//   42-77 the first 36 bytes of X, 78 "?", 79-118 X again, 119 "+",
//   120-125 "KLMNOP", 126 ";", 127-134 "xyz1xyz2".
// The hash of the string at p covers the bytes p to p + 3; position 0's is
// started from bytes 0 and 1 alone and differs from the others (it lacks the
// bit of byte 2 that the full rolling hash shifts into bit 13).
// - 0-41: every 4-byte string is new: literals "#", X, "!".
// - 42: the head of "ABCD" is 1; 36 bytes agree (78 "?" against 37 "k"):
//   held. At 43 the held match is at least the lazy length 4, no search:
//   match distance 41, length 36; strings 43-76 are inserted.
// - 78 "?": literal.
// - 79: the chain of "ABCD" holds 42 (36 bytes, up to the "?") and then 1
//   (40 bytes, up to "!" against "+"): the search goes on past a long match
//   and takes the longer one, distance 78, length 40.
// - 119 "+": literal.
// - 120: "KLMN" was last inserted at 89, inside the match just made:
//   distance 31, length 6 (the data ends there: "P;" against "P+").
// - 126-134: "xyz" recurs at distance 4, but "xyz1" and "xyz2" hash apart,
//   so no 3-byte match is ever a candidate: literals.
// The block is short, so the fixed codes beat a dynamic tree and stored.
TEST(DeflateMatcher, WorkedExampleGivesTheFixedStreamByHand) {
    const std::string x = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    const Bytes input = text_bytes("#" + x + "!" + x.substr(0, 36) + "?" + x + "+KLMNOP;xyz1xyz2");
    ASSERT_EQ(input.size(), 135u);

    std::vector<Token> tokens = literals("#" + x + "!");
    tokens.push_back({41, 36});
    tokens.push_back({0, '?'});
    tokens.push_back({78, 40});
    tokens.push_back({0, '+'});
    tokens.push_back({31, 6});
    for (const Token& t : literals(";xyz1xyz2")) tokens.push_back(t);
    const Bytes expected = FixedStream(tokens).bytes();

    // The matches are the same at every level: each search finds its best
    // within the first two candidates and every held match is at least 4.
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(engine_deflate(input, level), expected);
    }
}

// ---- The second matcher ---------------------------------------------------

// The level table drives both matchers; what each level must hold for the
// matcher to work as written is checked here.
TEST(DeflateMatcher, TheLevelTableIsUsable) {
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        const DeflateLevelSetting& s = deflate_level_setting(level);
        // A search examines at least one candidate, also with its budget quartered.
        EXPECT_GE(s.max_chain >> 2, 1u);
        // Lengths a match can have.
        EXPECT_LE(s.max_lazy, 258u);
        EXPECT_LE(s.good_length, 258u);
        // A held match shorter than max_lazy is searched past; good_length
        // only cuts that search short.
        EXPECT_LE(s.good_length, s.max_lazy);
        // The general-purpose bits a deflated entry may carry: 2 maximum, 4 fast.
        EXPECT_EQ(s.flags & ~6u, 0u);
        if (level > 1) {
            // A higher level never searches less.
            const DeflateLevelSetting& below = deflate_level_setting(level - 1);
            EXPECT_GE(s.max_chain, below.max_chain);
            EXPECT_GE(s.max_lazy, below.max_lazy);
            EXPECT_GE(s.closes_blocks_early, below.closes_blocks_early);
        }
    }
    // Anything but 1 to 9 is level 5.
    for (int level : {-1, 0, 10, 255}) {
        EXPECT_EQ(&deflate_level_setting(level), &deflate_level_setting(5)) << level;
    }
}

class PlainMatcher {
  public:
    PlainMatcher(const Bytes& data, int level)
        : m_data(data),
          m_set(deflate_level_setting(level)),
          m_window(32768 + 300, 0),
          m_head(16384, 0),
          m_link(16384, 0) {
        m_coder.begin_file(m_out, m_set);
    }

    Bytes run() {
        m_lookahead = read(0, 16384);
        if (m_lookahead != 0) {
            while (m_lookahead < 262 && !m_ended) fill();
            m_hash = 0;
            roll(m_window[0]);
            roll(m_window[1]);
        }
        bool pending = false;
        unsigned match_length = 2;
        while (m_lookahead != 0) {
            const unsigned s = m_pos;
            const unsigned h = insert(s);
            const unsigned prev_length = match_length;
            const unsigned prev_match = m_match_start;
            match_length = 2;
            if (h != 0 && prev_length < m_set.max_lazy && s - h <= 16122) {
                match_length = std::min(longest(h, prev_length), m_lookahead);
                if (match_length == 3 && s - m_match_start > 4096) match_length = 2;
            }
            bool close = false;
            unsigned end = 0;
            if (prev_length >= 3 && match_length <= prev_length) {
                close = m_coder.tally_match(s - 1 - prev_match, prev_length, block_input(s));
                m_lookahead -= prev_length - 1;
                for (unsigned p = s + 1; p <= s + prev_length - 2; ++p) insert(p);
                pending = false;
                match_length = 2;
                m_pos = s + prev_length - 1;
                end = m_pos;
            } else if (pending) {
                close = m_coder.tally_literal(m_window[s - 1], block_input(s));
                --m_lookahead;
                ++m_pos;
                end = s;
            } else {
                pending = true;
                --m_lookahead;
                ++m_pos;
            }
            if (close) flush(end, false);
            while (m_lookahead < 262 && !m_ended) fill();
        }
        if (pending) m_coder.tally_literal(m_window[m_pos - 1], block_input(m_pos));
        flush(m_pos, true);
        m_out.flush();
        return m_sink.bytes();
    }

  private:
    unsigned read(unsigned at, unsigned count) {
        const std::size_t n = std::min<std::size_t>(count, m_data.size() - m_read);
        std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_read), n, &m_window[at]);
        m_read += n;
        if (n == 0) m_ended = true;
        return static_cast<unsigned>(n);
    }
    void fill() {
        unsigned room = 32768 - m_lookahead - m_pos;
        if (room == 32767) {
            room = 32766;
        } else if (room <= 1) {
            std::copy_n(&m_window[16384], 16384, &m_window[0]);
            m_match_start -= 16384;
            m_pos -= 16384;
            m_block_start -= 16384;
            for (auto& v : m_head) v = v >= 16384 ? v - 16384 : 0;
            for (auto& v : m_link) v = v >= 16384 ? v - 16384 : 0;
            room += 16384;
        }
        m_lookahead += read(m_pos + m_lookahead, room);
    }
    void roll(unsigned value) { m_hash = ((m_hash << 5) ^ value) & 0x3FFF; }
    unsigned insert(unsigned p) {
        roll(m_window[p + 2] | (m_window[p + 3] << 8));
        const unsigned previous = m_head[m_hash];
        m_link[p & 0x3FFF] = static_cast<std::uint16_t>(previous);
        m_head[m_hash] = static_cast<std::uint16_t>(p);
        return previous;
    }
    unsigned longest(unsigned k, unsigned prev_length) {
        const unsigned s = m_pos;
        const unsigned limit = s > 16122 ? s - 16122 : 0;
        unsigned budget = prev_length >= m_set.good_length ? m_set.max_chain >> 2 : m_set.max_chain;
        unsigned best = prev_length;
        for (;;) {
            const std::uint8_t* a = &m_window[s];
            const std::uint8_t* b = &m_window[k];
            if (a[0] == b[0] && a[1] == b[1] && a[best - 1] == b[best - 1] && a[best] == b[best]) {
                unsigned n = 0;
                while (n < 258 && a[n] == b[n]) ++n;
                if (n > best) {
                    m_match_start = k;
                    best = n;
                    if (n == 258) break;
                }
            }
            k = m_link[k & 0x3FFF];
            if (--budget == 0 || k <= limit) break;
        }
        return best;
    }
    std::uint32_t block_input(unsigned pos) const {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(pos) - m_block_start);
    }
    void flush(unsigned end, bool last) {
        const std::uint8_t* bytes = m_block_start >= 0 ? &m_window[m_block_start] : nullptr;
        m_coder.flush_block(bytes, block_input(end), last);
        m_block_start = end;
    }

    const Bytes& m_data;
    const DeflateLevelSetting& m_set;
    std::size_t m_read = 0;
    bool m_ended = false;
    Bytes m_window;
    std::vector<std::uint16_t> m_head, m_link;
    unsigned m_hash = 0, m_pos = 0, m_lookahead = 0, m_match_start = 0;
    std::int64_t m_block_start = 0;
    VectorSink m_sink;
    BitWriter m_out{m_sink};
    DeflateBlockCoder m_coder;
};

// Inputs that give the matcher's choices room to differ.
Bytes words(std::size_t size, unsigned seed) {
    static const char* kWords[] = {"match", "window", "chain", "the",  "of",   "lazy",
                                   "hash",  "\n",     "a",     "tree", "block"};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const std::string w = kWords[rng() % 11];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(rng() % 5 == 0 ? ',' : ' ');
    }
    out.resize(size);
    return out;
}

Bytes noise(std::size_t size, unsigned seed, unsigned alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() % alphabet);
    return out;
}

// Pieces of one random block, copied again at random places and lengths
// (some far beyond 258, some near 128 and 32), between stretches of noise:
// long matches with nearer, shorter rivals, at every distance up to the
// window's reach and beyond it.
Bytes copies(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    const Bytes block = noise(2000, seed + 1);
    Bytes out;
    while (out.size() < size) {
        const std::size_t from = rng() % 1000;
        const std::size_t len = 3 + rng() % 600;
        out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                   block.begin() + static_cast<std::ptrdiff_t>(from + len));
        const Bytes gap = noise(rng() % 40, static_cast<unsigned>(rng()));
        out.insert(out.end(), gap.begin(), gap.end());
        if (rng() % 50 == 0) {
            const Bytes far = noise(17000, static_cast<unsigned>(rng()), 4);
            out.insert(out.end(), far.begin(), far.end());
        }
    }
    out.resize(size);
    return out;
}

TEST(DeflateMatcher, EveryLevelWritesWhatThePlainMatcherWrites) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {'z'}},
        {"two bytes", {'z', 'z'}},
        {"run of 1000", Bytes(1000, 'q')},
        {"words 150k", words(150000, 7)},
        {"copies 120k", copies(120000, 8)},
        {"four letters 70k", noise(70000, 9, 4)},
        {"noise 40k", noise(40000, 10)},
        // Ends in 2 bytes that began a longer string before: the last
        // searches count into the bytes past the data.
        {"ends in a match",
         [] {
             Bytes b = words(33000, 11);
             b.insert(b.end(), b.begin() + 100, b.begin() + 102);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        for (int level = 0; level <= 10; ++level) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            const Bytes expected = PlainMatcher(c.data, level).run();
            ASSERT_EQ(engine_deflate(c.data, level), expected);
        }
    }
}

// The matcher keeps its tables from one file to the next; what a file
// compresses to must not depend on the files before it (a long one that
// slid the window, a short one that did not).
TEST(DeflateMatcher, AFileCompressesAloneAsAfterOthers) {
    const Bytes probe = words(5000, 12);
    const Bytes alone = engine_deflate(probe, 6);
    for (const Bytes& before : {copies(50000, 13), words(700, 14), noise(3000, 15, 4)}) {
        engine_deflate(before, 9);
        EXPECT_EQ(engine_deflate(probe, 6), alone);
        EXPECT_EQ(PlainMatcher(probe, 6).run(), alone);
    }
}

TEST(DeflateMatcher, LevelsSetTheirFlagBits) {
    const Bytes data = words(3000, 16);
    for (int level = 0; level <= 10; ++level) {
        CompressResult r;
        engine_deflate(data, level, &r);
        EXPECT_EQ(r.method_flags, level == 1 ? 4 : level == 9 ? 2 : 0) << level;
    }
}

}  // namespace
