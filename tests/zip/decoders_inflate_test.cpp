// Inflate (method 8): round trips against zlib's raw deflate, and bad
// streams built bit by bit.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoders_bits.h"
#include "zip/codecs.h"

namespace {

using namespace zip;
using namespace zip::detail;
using zip_test::bits;

using Bytes = std::vector<std::uint8_t>;

// Compresses the whole input in one call to raw deflate data, the form that inflate_entry is given
// in these tests.
Bytes zlib_deflate(const Bytes& in, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    // Negative window bits select raw deflate, without zlib header or checksum trailer, and 15
    // gives the full 32 KiB window. The 8 is zlib's usual memory level.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflate with Z_FINISH returns Z_STREAM_END in one call only if the output fits, so the
    // buffer is sized from deflateBound and trimmed to total_out afterwards.
    Bytes out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A source that hands out its bytes a few at a time, so the decoder's
// careful paths and input refills run at every position.
class DribbleSource final : public ByteSource {
  public:
    // Keeps a reference to the data, which must outlive the source. The first step must be at
    // least 1, since a read of 0 bytes is how this source signals its end.
    DribbleSource(const Bytes& data, std::size_t step) : m_data(data), m_step(step) {}
    std::size_t read(std::uint8_t* buf, std::size_t cap) override {
        const std::size_t n = std::min({cap, m_step, m_data.size() - m_pos});
        std::copy_n(m_data.data() + m_pos, n, buf);
        m_pos += n;
        // The step runs 1, 2, up to 7 and back to 1. Reads of changing size make the refill points
        // drift through the stream instead of falling at a fixed interval.
        m_step = m_step % 7 + 1;
        return n;
    }

  private:
    const Bytes& m_data;
    std::size_t m_pos = 0;
    std::size_t m_step;
};

struct Decoded {
    std::uint16_t rc;
    Bytes out;
};

// Returns the output even when decoding fails, so a test can check how much reached the sink
// before the error.
Decoded inflate_bytes(const Bytes& in, std::uint32_t size) {
    MemorySource src(in);
    VectorSink sink;
    const std::uint16_t rc = inflate_entry(src, sink, size);
    return {rc, sink.bytes()};
}

Bytes text_input(std::size_t n, unsigned seed) {
    static const char* const words[] = {"the ",    "engine ", "reads ",  "every ", "entry ",
                                        "and ",    "writes ", "its ",    "bytes ", "DOS ",
                                        "archive", "\r\n",    "window ", "of ",    "a "};
    // The sequence of mt19937 is fixed by the C++ standard and is reduced with % instead of a
    // library distribution, so a seed gives the same input on every platform.
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const std::string w = words[rng() % std::size(words)];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(n);
    return out;
}

Bytes binary_input(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The kind changes every 5000 bytes. After the initial noise, 40000 to 44999 is far
        // repeats (8 % 3 = 2), 45000 to 49999 noise and 50000 to 54999 near repeats.
        const unsigned kind = (i / 5000) % 3;  // stretches of noise, near and far repeats
        // The first 40000 bytes are noise whatever their kind, which keeps the index i - 32768
        // below from going under zero.
        if (kind == 0 || i < 40000) {
            out[i] = static_cast<std::uint8_t>(rng());
        } else if (kind == 1) {
            out[i] = out[i - 1 - rng() % 8];
        } else {
            // Takes a byte from 32765 to 32768 back, right at the largest distance deflate can
            // express.
            out[i] = out[i - 32768 + rng() % 4];
        }
    }
    return out;
}

TEST(Inflate, RoundTripsZlibAtEveryLevelAndStrategy) {
    const std::vector<Bytes> inputs = {
        {},
        {0x41},
        text_input(3, 1),
        text_input(300000, 2),
        binary_input(300000, 3),
        Bytes(100000, 0x00),
        text_input(70000, 4),
    };
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (const Bytes& input : inputs) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                // The other strategies run at level 6 only, so each input gives 10 + 4 = 14
                // streams instead of 50.
                if (strategy != Z_DEFAULT_STRATEGY && level != 6) continue;
                const Bytes packed = zlib_deflate(input, level, strategy);
                const Decoded d = inflate_bytes(packed, static_cast<std::uint32_t>(input.size()));
                ASSERT_EQ(d.rc, 0)
                    << "size " << input.size() << " level " << level << " strategy " << strategy;
                // Compared inside ASSERT_TRUE so that a mismatch does not print two large byte
                // vectors; the size, level and strategy are enough to repeat the case.
                ASSERT_TRUE(d.out == input)
                    << "size " << input.size() << " level " << level << " strategy " << strategy;
            }
        }
    }
}

TEST(Inflate, DecodesTheSameWhenInputArrivesAFewBytesAtATime) {
    for (const Bytes& input : {text_input(200000, 5), binary_input(120000, 6)}) {
        // Level 0 gives stored blocks, while 1 and 9 are zlib's fastest and most thorough
        // searches, so both the byte-copying and the code-reading paths meet short reads.
        for (int level : {0, 1, 9}) {
            const Bytes packed = zlib_deflate(input, level);
            DribbleSource src(packed, 1);
            VectorSink sink;
            ASSERT_EQ(inflate_entry(src, sink, static_cast<std::uint32_t>(input.size())), 0);
            ASSERT_TRUE(sink.bytes() == input) << "level " << level;
        }
    }
}

TEST(Inflate, LargeInputSlidesTheWindowAcrossFlushes) {
    // This is more than 91 times the 32768-byte history, and the far repeats need nearly all of
    // that history throughout the input.
    const Bytes input = binary_input(3'000'000, 7);
    const Bytes packed = zlib_deflate(input, 6);
    const Decoded d = inflate_bytes(packed, static_cast<std::uint32_t>(input.size()));
    ASSERT_EQ(d.rc, 0);
    EXPECT_TRUE(d.out == input);
}

TEST(Inflate, OutputBeyondTheEntrySizeIsBadDataAndNeverReachesTheSink) {
    const Bytes input = text_input(50000, 8);
    const Bytes packed = zlib_deflate(input, 6);
    // 49999 is one byte less than the stream produces, so the excess shows only at its very end.
    for (std::uint32_t size : {0u, 1u, 49999u}) {
        const Decoded d = inflate_bytes(packed, size);
        EXPECT_EQ(d.rc, kZipBadRecord) << size;
        EXPECT_LE(d.out.size(), size);
    }
    // A shorter stream than the size is left to the caller's size check.
    const Decoded d = inflate_bytes(packed, 60000);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out.size(), input.size());
}

TEST(Inflate, StopsAtOnceWhenTheSinkRefuses) {
    const Bytes input = text_input(2'000'000, 9);
    const Bytes packed = zlib_deflate(input, 6);
    MemorySource src(packed);
    zip_test::RefusingSink sink;
    EXPECT_EQ(inflate_entry(src, sink, static_cast<std::uint32_t>(input.size())),
              kDecodeSinkAborted);
    // A count of 1 means that nothing more was offered after the refusal, not even a last flush on
    // the way out.
    EXPECT_EQ(sink.calls, 1);
}

// A dynamic block header written by hand: the precode gives symbols 0..15 a
// 4-bit code each (code = the symbol), so every length is sent as itself.
std::string dynamic_header(const std::vector<int>& litlen, const std::vector<int>& dist) {
    // The final-block bit is left to the caller. The counts are sent less 257 and less 1, so 258
    // and 1 lengths give 1/5 and 0/5. 15/4 announces all 19 precode lengths; the three zeros are
    // for the repeat symbols 16, 17 and 18, which come first.
    std::string s = "2/2 " + std::to_string(litlen.size() - 257) + "/5 " +
                    std::to_string(dist.size() - 1) + "/5 15/4 0/3 0/3 0/3";
    // Deflate sends these lengths in a shuffled symbol order, which does not matter here because
    // all sixteen are equal. Sixteen 4-bit codes fill the code space exactly.
    for (int i = 0; i < 16; ++i) s += " 4/3";
    auto code4 = [](int v) {
        std::string c = " c";
        // Prefix codes go out from their highest bit, unlike plain fields, so 2 becomes c0010.
        for (int b = 3; b >= 0; --b) c += ((v >> b) & 1) ? '1' : '0';
        return c;
    };
    for (int v : litlen) s += code4(v);
    for (int v : dist) s += code4(v);
    return s;
}

// Literal/length lengths: 'A' 1 bit (code 0), end of block and length 3
// (symbol 257) 2 bits (codes 10 and 11), everything else absent.
std::vector<int> small_litlen(int a = 1, int eob = 2, int len3 = 2) {
    // The defaults fill the code space: 1/2 + 1/4 + 1/4 = 1. The bad cases pass 1, 1, 1, which
    // sums to 3/2, and 1, 2, 0, which sums to 3/4.
    std::vector<int> l(258, 0);
    l[65] = a;
    l[256] = eob;
    l[257] = len3;
    return l;
}

struct Case {
    std::string input;
    const char* what;
    std::uint16_t rc;
    std::string output;
};

TEST(Inflate, HandBuiltStreams) {
    using std::string;
    const string fixed = "1/1 1/2 ";
    // Fixed codes of literals 0 to 143 are 8 bits counting from 00110000, so 'A' is 48 + 65 = 113,
    // or 01110001. End of block, symbol 256, is seven zeros.
    const string A = "c01110001 ", B = "c01110010 ", eob = "c0000000 ";
    // This header announces 257 + 1 = 258 lengths. Two runs of symbol 18 with 127 in the extra
    // bits ask for 138 + 138 = 276 zeros, which is too many.
    const string precode16 = "1/1 2/2 0/5 0/5 0/4 1/3 0/3 2/3 2/3 ";  // 16 "0", 0 "10", 18 "11"
    // In the case that copies zeros, the match has length 3 and distance 4 after a single 'A'. Its
    // sources are positions -3, -2 and -1, hence three zeros.
    const Case cases[] = {
        {"1/1 0/2 | 0/16 65535/16", "empty final stored block", 0, ""},
        {"0/1 0/2 | 2/16 65533/16 x4142 1/1 0/2 | 1/16 65534/16 x43", "two stored blocks", 0,
         "ABC"},
        {"1/1 0/2 | 5/16 0/16 x4142434445", "stored NLEN not the complement of LEN", kZipBadRecord,
         ""},
        {"1/1 0/2 | 5/16 65530/16 x4142", "stored block cut short", kZipBadRecord, ""},
        {"1/1 0/2 | 5/16", "stored header cut short", kZipBadRecord, ""},
        {"1/1 3/2", "block type 3", kZipBadRecord, ""},
        {fixed + A + B + eob, "fixed literals", 0, "AB"},
        {fixed + A + "c11000101 c00000 " + eob, "length 258 at distance 1", 0, string(259, 'A')},
        {fixed + A + "c0000001 c00011 " + eob, "distance before the start copies zeros", 0,
         string("A\0\0\0", 4)},
        {fixed + A + "c11000110 c00000 " + eob, "length symbol 286", kZipBadRecord, ""},
        {fixed + A + "c11000111 c00000 " + eob, "length symbol 287", kZipBadRecord, ""},
        {fixed + A + "c0000001 c11110 " + eob, "distance symbol 30", kZipBadRecord, ""},
        {fixed + A + "c0000001 c11111 " + eob, "distance symbol 31", kZipBadRecord, ""},
        {fixed + A + A, "input ends inside a fixed block", kZipBadRecord, ""},
        {"0/1 1/2 " + A + eob, "input ends after a block that is not final", kZipBadRecord, ""},
        {"", "no input at all", kZipBadRecord, ""},
        {"1/1 2/2 30/5 0/5 0/4", "HLIT of 287", kZipBadRecord, ""},
        {"1/1 2/2 0/5 30/5 0/4", "HDIST of 31", kZipBadRecord, ""},
        {"1/1 2/2 0/5 0/5 0/4 1/3 1/3 1/3 0/3", "precode over-subscribed", kZipBadRecord, ""},
        {"1/1 2/2 0/5 0/5 0/4 2/3 2/3 2/3 0/3", "precode incomplete", kZipBadRecord, ""},
        {"1/1 2/2 0/5 0/5 0/4 0/3 0/3 0/3 0/3", "precode empty", kZipBadRecord, ""},
        {precode16 + "c0 0/2", "repeat with no previous length", kZipBadRecord, ""},
        {precode16 + "c11 127/7 c11 127/7", "zeros past the end of the lengths", kZipBadRecord, ""},
        {"1/1 " + dynamic_header(small_litlen(), {1}) + " c0 c11 c0 c10",
         "dynamic block with a single 1-bit distance code", 0, "AAAA"},
        {"1/1 " + dynamic_header(small_litlen(), {0}) + " c0 c10",
         "empty distance code, literals only", 0, "A"},
        {"1/1 " + dynamic_header(small_litlen(), {0}) + " c0 c11 c0 c10",
         "empty distance code used", kZipBadRecord, ""},
        {"1/1 " + dynamic_header(small_litlen(), {2, 2}) + " c0 c10", "distance code incomplete",
         kZipBadRecord, ""},
        {"1/1 " + dynamic_header(small_litlen(1, 1, 1), {1}) + " c0 c10",
         "literal/length code over-subscribed", kZipBadRecord, ""},
        {"1/1 " + dynamic_header(small_litlen(1, 2, 0), {1}) + " c0 c10",
         "literal/length code incomplete", kZipBadRecord, ""},
        {"1/1 " + dynamic_header(small_litlen(), {1}) + " c0 c11", "input ends before the distance",
         kZipBadRecord, ""},
    };
    for (const Case& c : cases) {
        // The size of 1000 is above every expected output, the longest being 259 bytes, so no case
        // is decided by the size limit.
        const Decoded d = inflate_bytes(bits(c.input), 1000);
        EXPECT_EQ(d.rc, c.rc) << c.what;
        // A bad stream may deliver bytes before its fault is met, so output is compared only for
        // streams expected to succeed.
        if (c.rc == 0) {
            EXPECT_EQ(std::string(d.out.begin(), d.out.end()), c.output) << c.what;
        }
    }
}

}  // namespace
