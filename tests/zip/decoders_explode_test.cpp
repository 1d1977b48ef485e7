// Explode (method 6): streams built by hand in all four variants (4 KiB or
// 8 KiB dictionary, with or without a literal tree), and bad trees. The
// DOS archives hold only the variant without either flag, so these cases
// are the check on the others.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoders_bits.h"
#include "zip/codecs.h"

namespace {

using namespace zip;
using namespace zip::detail;
using zip_test::bits;

// A tree as the stream sends it: a count byte, then (repeat - 1, length - 1)
// nibble pairs, in runs of at most 16 equal lengths.
std::string tree(const std::vector<int>& lengths) {
    std::vector<int> bytes;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 1;
        while (i + run < lengths.size() && run < 16 && lengths[i + run] == lengths[i]) ++run;
        bytes.push_back(static_cast<int>((run - 1) << 4 | (lengths[i] - 1)));
        i += run;
    }
    std::string s = std::to_string(bytes.size() - 1) + "/8";
    for (int b : bytes) s += " " + std::to_string(b) + "/8";
    return s + " ";
}

// The codes of a complete tree: the canonical code of the lengths (shortest
// first, from all zeros), each bit inverted. Written first bit first.
std::vector<std::string> codes(const std::vector<int>& lengths) {
    std::vector<std::size_t> order(lengths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::string> out(lengths.size());
    unsigned code = 0;
    int len = lengths[order[0]];
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int l = lengths[order[k]];
        code <<= (l - len);
        len = l;
        std::string c = "c";
        for (int b = l - 1; b >= 0; --b) c += ((code >> b) & 1) ? '0' : '1';
        out[order[k]] = c + " ";
        ++code;
    }
    return out;
}

const std::vector<int> kUniform64(64, 6);
const std::vector<int> kUniform256(256, 8);
// Lengths 2 for 0..2, 8 for 3..60, 7 for 61..63: complete and uneven.
std::vector<int> uneven64() {
    std::vector<int> l(64, 8);
    l[0] = l[1] = l[2] = 2;
    l[61] = l[62] = l[63] = 7;
    return l;
}

struct Stream {
    std::uint16_t flags;
    std::vector<int> lengths = kUniform64;
    std::vector<int> distances = kUniform64;

    std::string header() const {
        std::string s;
        if (flags & kImplodeLiteralTree) s += tree(kUniform256);
        return s + tree(lengths) + tree(distances);
    }
    std::string literal(int byte) const {
        if (flags & kImplodeLiteralTree) return "1/1 " + codes(kUniform256)[byte];
        return "1/1 " + std::to_string(byte) + "/8 ";
    }
    // A match of `length` bytes from `distance` back (length within the
    // short range: no 8-bit extension).
    std::string match(int distance, int length) const {
        const int low_bits = (flags & kImplode8kDictionary) ? 7 : 6;
        const int min = (flags & kImplodeLiteralTree) ? 3 : 2;
        const int d = distance - 1;
        std::string s = "0/1 " + std::to_string(d & ((1 << low_bits) - 1)) + "/" +
                        std::to_string(low_bits) + " " + codes(distances)[d >> low_bits];
        if (length - min >= 63) {
            return s + codes(lengths)[63] + std::to_string(length - min - 63) + "/8 ";
        }
        return s + codes(lengths)[length - min];
    }
};

struct Result {
    std::uint16_t rc;
    std::string out;
};

Result explode(const std::string& notation, std::uint32_t size, std::uint16_t flags) {
    const auto input = bits(notation);
    MemorySource src(input);
    VectorSink sink;
    const std::uint16_t rc = explode_entry(src, sink, size, flags);
    return {rc, std::string(sink.bytes().begin(), sink.bytes().end())};
}

// The expected output of literals and matches, copying zeros before the start.
struct Expect {
    std::string out;
    Expect& lit(const std::string& s) {
        out += s;
        return *this;
    }
    Expect& copy(std::size_t distance, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            out += out.size() >= distance ? out[out.size() - distance] : '\0';
        }
        return *this;
    }
};

TEST(Explode, DecodesEveryVariant) {
    for (std::uint16_t flags : {0, 2, 4, 6}) {
        for (bool uneven : {false, true}) {
            Stream s{flags};
            if (uneven) s.lengths = s.distances = uneven64();
            const int min = (flags & kImplodeLiteralTree) ? 3 : 2;
            const int far = (flags & kImplode8kDictionary) ? 8192 : 4096;
            std::string body = s.literal('A') + s.literal('B') + s.literal('C') +
                               s.match(3, 321 - 3 + min) + s.match(257, min) + s.match(far, 5) +
                               s.literal(0x90) + s.match(2, min + 62) + s.match(1000, 70);
            Expect e;
            e.lit("ABC").copy(3, 321 - 3 + min).copy(257, min).copy(far, 5).lit("\x90");
            e.copy(2, min + 62).copy(1000, 70);
            const Result r =
                explode(s.header() + body, static_cast<std::uint32_t>(e.out.size()), flags);
            EXPECT_EQ(r.rc, 0) << "flags " << flags << " uneven " << uneven;
            EXPECT_EQ(r.out, e.out) << "flags " << flags << " uneven " << uneven;
        }
    }
}

TEST(Explode, StopsAtTheEntrySizeAndWhenTheInputEnds) {
    const Stream s{0};
    // A match that passes the size is cut there; the bits after it are not read.
    Result r = explode(s.header() + s.literal('A') + s.match(1, 100) + "1/1 66/8", 5, 0);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "AAAAA");
    // Input that ends early stops the entry short, without error: the
    // caller's size and CRC check reports it.
    r = explode(s.header() + s.literal('A') + s.literal('B') + "1/1 1/3", 10, 0);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "AB");
    r = explode(s.header(), 10, 0);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "");
}

TEST(Explode, BadTrees) {
    struct Case {
        std::string input;
        const char* what;
        std::uint16_t flags;
    };
    std::vector<int> over(64, 5), under(64, 7), longest(64, 6);
    const Case cases[] = {
        {tree(over) + tree(kUniform64), "length tree over-subscribed", 0},
        {tree(under) + tree(kUniform64), "length tree incomplete", 0},
        {tree(kUniform64) + tree(over), "distance tree over-subscribed", 0},
        {tree(std::vector<int>(65, 6)) + tree(kUniform64), "65 values in a 64-value tree", 0},
        {tree(std::vector<int>(63, 6)) + tree(kUniform64), "63 values in a 64-value tree", 0},
        {tree(std::vector<int>(256, 7)) + tree(kUniform64) + tree(kUniform64),
         "literal tree over-subscribed", 6},
        {tree(std::vector<int>(240, 8)) + tree(kUniform64) + tree(kUniform64),
         "literal tree short of values", 6},
        {"3/8 245/8", "tree cut short", 0},
        {"", "no input", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(explode(c.input, 100, c.flags).rc, kZipBadRecord) << c.what;
    }
}

TEST(Explode, StopsAtOnceWhenTheSinkRefuses) {
    const Stream s{6};
    const auto input = bits(s.header() + s.literal('A') + s.match(1, 300));
    MemorySource src(input);
    zip_test::RefusingSink sink;
    EXPECT_EQ(explode_entry(src, sink, 301, 6), kDecodeSinkAborted);
    EXPECT_EQ(sink.calls, 1);
}

}  // namespace
