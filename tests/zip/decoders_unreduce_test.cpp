// Unreduce (methods 2 to 5): follower sets and the escape state machine,
// built bit by bit.

#include <gtest/gtest.h>

#include <string>

#include "decoders_bits.h"
#include "zip/codecs.h"

namespace {

using namespace zip;
using namespace zip::detail;
using zip_test::bits;

// Follower sets for byte values 255 down to 0: all empty except those given
// (value -> followers), each a 6-bit count and 8-bit bytes.
std::string sets(const std::vector<std::pair<int, std::string>>& given = {}) {
    std::string s;
    // The order is part of the format: the set for 255 comes first and the one for 0 last. With
    // all sets empty this takes 256 * 6 bits, exactly 192 bytes.
    for (int x = 255; x >= 0; --x) {
        std::string followers;
        for (const auto& g : given) {
            if (g.first == x) followers = g.second;
        }
        // Six bits can hold counts up to 63, which lets a test write the refused count of 33.
        s += std::to_string(followers.size()) + "/6 ";
        for (unsigned char c : followers) s += std::to_string(c) + "/8 ";
    }
    return s;
}

// Plain 8-bit bytes (every set empty).
std::string plain(const std::string& bytes) {
    std::string s;
    // The loop variable is unsigned so that bytes such as 90h become 144 and not a negative
    // number.
    for (unsigned char c : bytes) s += std::to_string(c) + "/8 ";
    return s;
}

std::string filler(std::size_t n) {
    std::string s;
    // The pattern repeats every 26 bytes, so a copy from a slightly wrong distance gives different
    // letters.
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

struct Case {
    std::string input;
    const char* what;
    int factor;
    std::uint32_t size;
    std::uint16_t rc;
    std::string output;
};

TEST(Unreduce, HandBuiltStreams) {
    const std::string f300 = filler(300);
    const std::string none = sets();
    // With factor 1, V 81h splits into length bits 1 and distance bit 1: length 1 + 3 = 4,
    // distance 256 + 5 + 1 = 262. With factor 2, V 7Fh has its six length bits full, so the next
    // byte is added, 63 + 10 + 3 = 76, and only then comes X = 0 for distance 257. In the follower
    // case the previous byte starts as 0, so the set for 0 already serves the first byte.
    const Case cases[] = {
        {none + plain("AB"), "empty sets: plain bytes", 1, 2, 0, "AB"},
        {none + plain("A\x90") + "0/8", "90h 00h is one 90h", 1, 2, 0, "A\x90"},
        {none + plain(f300) + plain("\x90\x81\x05"), "factor 1: V 81h, X 5: 4 bytes from 262 back",
         1, 304, 0, f300 + f300.substr(300 - 262, 4)},
        {none + plain(f300) + plain("\x90\x7f\x0a") + "0/8",
         "factor 2: Len at its mask adds the next byte: 76 bytes from 257 back", 2, 376, 0,
         f300 + f300.substr(43, 76)},
        {none + plain(f300) + plain("\x90\x3f\x0a") + "0/8",
         "factor 3: Len at its mask: 44 bytes from 257 back", 3, 344, 0,
         f300 + f300.substr(43, 44)},
        {none + plain("AB") + plain("\x90\x01\x02"),
         "factor 4: a copy reaching before the start gives zeros there", 4, 6, 0,
         std::string("AB\0AB\0", 6)},
        {sets({{0, "AB"}}) + "0/1 1/1 67/8 0/8 1/1 68/8", "a follower set and an escape from it", 1,
         4, 0, std::string("BC\0D", 4)},
        {sets({{0, "ABCDE"}}) + "0/1 4/3 65/8", "a 3-bit follower index", 1, 2, 0, "EA"},
        {none + plain(f300) + plain("\x90\x81\x05"), "a copy past the size is cut", 1, 302, 0,
         f300 + f300.substr(38, 2)},
        {sets({{0, "AB"}}) + "0/1 1/1 67/8", "input that ends early stops the entry", 1, 10, 0,
         "BC"},
        {sets({{7, std::string(33, 'x')}}), "a follower count above 32", 1, 10, kZipBadRecord, ""},
        {sets({{0, "ABC"}}) + "0/1 3/2", "an index past the set's count", 1, 10, kZipBadRecord, ""},
    };
    for (const Case& c : cases) {
        const auto input = bits(c.input);
        MemorySource src(input);
        VectorSink sink;
        EXPECT_EQ(unreduce_entry(src, sink, c.size, c.factor), c.rc) << c.what;
        // Output is not compared for refused streams; only their return code is fixed.
        if (c.rc == 0) {
            EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()), c.output) << c.what;
        }
    }
}

TEST(Unreduce, FactorOutsideOneToFourIsRefused) {
    // With no input and a size of 0, only the factor can account for the expected code.
    MemorySource src({});
    VectorSink sink;
    EXPECT_EQ(unreduce_entry(src, sink, 0, 0), kZipUnsupported);
    EXPECT_EQ(unreduce_entry(src, sink, 0, 5), kZipUnsupported);
}

TEST(Unreduce, StopsAtOnceWhenTheSinkRefuses) {
    const auto input = bits(sets() + plain("ABC"));
    MemorySource src(input);
    zip_test::RefusingSink sink;
    EXPECT_EQ(unreduce_entry(src, sink, 3, 2), kDecodeSinkAborted);
    // The three plain bytes must lead to one write only, with no second attempt once it is
    // refused.
    EXPECT_EQ(sink.calls, 1);
}

}  // namespace
