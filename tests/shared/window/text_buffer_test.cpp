// Text buffers: the cuts at 255 and 1536 characters and the position rules of
// the part operations.

#include "shared/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace shared;

TextBuffer filled(std::size_t n, char ch = 'a') {
    TextBuffer b;
    FillBuffer(ch, static_cast<std::uint16_t>(n), b);
    return b;
}

TextBuffer holding(const std::string& s) {
    TextBuffer b;
    AppendToBuffer(TextBuffer{}, s, b);
    return b;
}

TEST(TextBuffer, StringCopiesCutAt255) {
    TextBuffer full = filled(1536, 'x');
    EXPECT_EQ(full.length(), 1536);
    EXPECT_EQ(CopyBufferToString(full), std::string(255, 'x'));

    TextBuffer b = filled(40);
    CopyStringToBuffer(std::string(300, 'y'), b);
    EXPECT_EQ(b.text(), std::string(255, 'y'));
    CopyStringToBuffer("", b);
    EXPECT_EQ(b.length(), 0);
}

TEST(TextBuffer, FillAndAppendCutAt1536) {
    EXPECT_EQ(filled(2000).length(), 1536);
    EXPECT_EQ(filled(0).length(), 0);

    TextBuffer b = filled(1534);
    AppendToBuffer(b, "12345", b);  // source and destination the same buffer
    EXPECT_EQ(b.length(), 1536);
    EXPECT_EQ(b.text().substr(1534), "12");
    AppendToBuffer(b, "more", b);
    EXPECT_EQ(b.length(), 1536);

    TextBuffer other;
    AppendToBuffer(holding("ab"), "cd", other);
    EXPECT_EQ(other.text(), "abcd");
}

TEST(TextBuffer, CopyPart) {
    struct {
        std::uint16_t position, count;
        const char* want;
    } cases[] = {
        {10, 255, "kl"},            // count cut to the end
        {12, 1, ""},                // position at the end
        {13, 1, ""},                // position past the end
        {2, 0xFFFF, "cdefghijkl"},  // position + count past 16 bits
        {0, 3, "abc"},
        {4, 2, "ef"},
    };
    const TextBuffer source = holding("abcdefghijkl");
    for (const auto& c : cases) {
        TextBuffer d = filled(20, 'z');
        CopyBufferPart(source, c.position, c.count, d);
        EXPECT_EQ(d.text(), c.want) << c.position << "," << c.count;
    }
    TextBuffer same = holding("abcdef");
    CopyBufferPart(same, 2, 3, same);
    EXPECT_EQ(same.text(), "cde");
}

TEST(TextBuffer, DeletePart) {
    struct {
        std::uint16_t position, count;
        const char* want;
    } cases[] = {
        {0, 6, ""},         // the whole text
        {6, 1, "abcdef"},   // at the end: nothing
        {9, 1, "abcdef"},   // past the end: nothing
        {1, 2, "adef"},     // the rest moves down
        {3, 100, "abc"},    // past the end: cut at the position
        {2, 0xFFFF, "ab"},  // position + count past 16 bits
    };
    for (const auto& c : cases) {
        TextBuffer b = holding("abcdef");
        DeleteBufferPart(b, c.position, c.count);
        EXPECT_EQ(b.text(), c.want) << c.position << "," << c.count;
    }
}

}  // namespace
