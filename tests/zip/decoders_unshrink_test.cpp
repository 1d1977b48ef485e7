// Unshrink (method 1): LZW streams built code by code.

#include <gtest/gtest.h>

#include <string>

#include "decoders_bits.h"
#include "zip/codecs.h"

namespace {

using namespace zip;
using namespace zip::detail;
using zip_test::bits;

// A row's output is compared only when rc is 0, so failing rows leave it empty even if some bytes
// decode before the error.
struct Case {
    // Each item is value/width, so 65/9 is code 65 in nine bits; x00 is a whole byte.
    std::string input;
    const char* what;
    std::uint16_t rc;
    std::string output;
};

TEST(Unshrink, HandBuiltStreams) {
    // Each 256, 1 pair widens the codes by one bit, and its 1 is still written at the old width;
    // after four pairs the next code takes 13 bits.
    const std::string grow9to13 = "256/9 1/9 256/10 1/10 256/11 1/11 256/12 1/12 ";
    // In the fifth row 66 defines 257 as "AB" and 257 defines 258 as "BA"; 259 is not yet defined
    // when read, so it is the previous "AB" plus its own first byte, "ABA".
    const Case cases[] = {
        {"", "no input: no output", 0, ""},
        {"65/9", "one code", 0, "A"},
        {"65/9 66/9", "the padding after the last code is not a code", 0, "AB"},
        {"65/9 66/9 x00", "a whole zero byte after the codes is one more code", 0,
         std::string("AB\0", 3)},
        {"65/9 66/9 257/9 259/9", "strings, and a code defined by its own step", 0, "ABABABA"},
        {"65/9 256/9 1/9 66/10 257/10", "the width grows", 0, "ABAB"},
        {"65/9 " + grow9to13 + "66/13 257/13", "the width reaches 13", 0, "ABAB"},
        {"65/9 " + grow9to13 + "256/13 1/13 66/14", "the width passes 13", kZipBadRecord, ""},
        {"65/9 66/9 67/9 256/9 2/9 68/9 257/9", "a partial clear frees leaves", 0, "ABCDCD"},
        {"65/9 66/9 257/9 257/9 256/9 2/9 67/9 258/9 259/9",
         "a partial clear keeps prefixes and refills from the lowest free code", 0, "ABABABCABCCA"},
        {"65/9 256/9 7/9 66/9", "an unknown control code is ignored", 0, "AB"},
        {"300/9 65/9", "a first code that is not a byte", kZipBadRecord, ""},
    };
    for (const Case& c : cases) {
        const auto input = bits(c.input);
        MemorySource src(input);
        VectorSink sink;
        // The entry size of 1000 exceeds every expected output, so the size limit causes none of
        // the errors.
        EXPECT_EQ(unshrink_entry(src, sink, 1000), c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()), c.output) << c.what;
        }
    }
}

TEST(Unshrink, OutputBeyondTheEntrySizeIsBadData) {
    const auto input = bits("65/9 66/9 257/9 259/9");
    MemorySource src(input);
    VectorSink sink;
    // These codes decode to seven bytes, one more than the entry size given.
    EXPECT_EQ(unshrink_entry(src, sink, 6), kZipBadRecord);
    EXPECT_LE(sink.bytes().size(), 6u);
}

TEST(Unshrink, ACycleOfDamagedCodesEndsAsBadData) {
    // After the clear, 258 ("BA") is freed while it is the previous code, and
    // the next definition makes 258 its own prefix; decoding 258 would loop.
    const auto input = bits("65/9 66/9 257/9 258/9 256/9 2/9 67/9 258/9");
    MemorySource src(input);
    VectorSink sink;
    EXPECT_EQ(unshrink_entry(src, sink, 100000), kZipBadRecord);
}

TEST(Unshrink, StopsAtOnceWhenTheSinkRefuses) {
    const auto input = bits("65/9 66/9 257/9 259/9");
    MemorySource src(input);
    zip_test::RefusingSink sink;
    // Seven is the exact output length, so only the sink's refusal can end the decoding.
    EXPECT_EQ(unshrink_entry(src, sink, 7), kDecodeSinkAborted);
    EXPECT_EQ(sink.calls, 1);
}

}  // namespace
