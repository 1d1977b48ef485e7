// The cell array, BIOS state, VGA colour table, screen dumps and the CP437 glyphs.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace {

using namespace platform;

// Pins down the text-mode screen state and the CP437 conversions, which are tested independently
// of each other. The screen tests reset the shared state first, then write through set_cursor(),
// cell_at() or set_palette() and read back. The conversion tests need no reset: they take iconv as
// a reference for the upper half, then check that codes survive the way to Unicode and back.
TEST(Screen, StartStateAndCursorClamping) {
    reset_screen_state();
    EXPECT_EQ(cell_at(0, 0), (Cell{' ', 0x07}));
    EXPECT_EQ(video_mode(), 3);
    EXPECT_EQ(cursor_shape(), kCursorNormal);
    // Each coordinate is clamped on its own: column 100 becomes 79 and row -3 becomes 0.
    set_cursor(100, -3);
    EXPECT_EQ(cursor_col(), 79);
    EXPECT_EQ(cursor_row(), 0);
    cell_at(200, 200).ch = 'Z';  // clamped onto the last cell
    EXPECT_EQ(screen_cells().back().ch, 'Z');
}

TEST(Screen, PaletteStartsAsTheVgaTextDefaultAndKeepsSixBits) {
    reset_screen_state();
    struct Case {
        int index;
        std::uint8_t r, g, b;
    } cases[] = {
        {0, 0, 0, 0},         {1, 0, 0, 42},     {7, 42, 42, 42},  {20, 42, 21, 0},  // brown
        {56, 21, 21, 21},     {57, 21, 21, 63},  {62, 63, 63, 21}, {63, 63, 63, 63},
        {64 + 20, 42, 21, 0}, {255, 63, 63, 63},
    };
    // The expected values follow the index bits: bits 0 to 2 add 42 to blue, green and red, bits 3
    // to 5 add 21 in the same order. Index 20 (16 + 4) is therefore red 42 and green 21, and 64 +
    // 20 looks the same because only the low six bits choose the colour.
    for (const Case& c : cases) {
        std::uint8_t r, g, b;
        get_palette(static_cast<std::uint8_t>(c.index), r, g, b);
        EXPECT_EQ(r, c.r) << c.index;
        EXPECT_EQ(g, c.g) << c.index;
        EXPECT_EQ(b, c.b) << c.index;
    }
    set_palette(7, 70, 1, 2);
    std::uint8_t r, g, b;
    get_palette(7, r, g, b);
    EXPECT_EQ(r, 70 & 63);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(b, 2);
}

TEST(Screen, DumpsShowTextAsUtf8AndAttributesAsHex) {
    reset_screen_state();
    cell_at(0, 0) = Cell{0xDA, 0x1F};
    cell_at(1, 0) = Cell{'A', 0x70};
    cell_at(79, 24) = Cell{0xDB, 0xCE};
    const std::string text = screen_text();
    const std::string attrs = screen_attributes();
    // The expected literal is split because A is a hex digit and would otherwise be read as part
    // of the \x8c escape.
    EXPECT_EQ(text.substr(0, 4),
              "\xe2\x94\x8c"
              "A");                                             // U+250C then A
    EXPECT_EQ(text.substr(text.size() - 4), "\xe2\x96\x88\n");  // U+2588
    EXPECT_EQ(attrs.size(), 25u * 161u);
    EXPECT_EQ(attrs.substr(0, 6), "1F7007");
    EXPECT_EQ(attrs.substr(attrs.size() - 3), "CE\n");
}

TEST(Cp437, UpperHalfMatchesTheSystemConverterAndRoundTrips) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no CP437 converter";
    for (int ch = 0x80; ch <= 0xFF; ++ch) {
        char in = static_cast<char>(ch);
        char out[4] = {};
        char* inp = &in;
        char* outp = out;
        std::size_t inleft = 1, outleft = 4;
        ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<std::size_t>(-1));
        const char32_t expected = static_cast<unsigned char>(out[0]) |
                                  static_cast<unsigned char>(out[1]) << 8 |
                                  static_cast<unsigned char>(out[2]) << 16;
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(ch)), expected) << ch;
    }
    iconv_close(cd);
    // Starts at 1 because code 0 becomes a space, which comes back as 0x20 and not as 0.
    for (int ch = 1; ch <= 0xFF; ++ch) {
        std::uint8_t back = 0;
        ASSERT_TRUE(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(ch)), back)) << ch;
        EXPECT_EQ(back, ch);
    }
}

TEST(Cp437, LowGlyphsAndTextConversion) {
    EXPECT_EQ(cp437_to_unicode(0x00), U' ');
    EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(0x10), U'\u25BA');
    EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
    std::uint8_t ch = 0;
    EXPECT_TRUE(unicode_to_cp437(U' ', ch));
    EXPECT_EQ(ch, 0x20);
    EXPECT_TRUE(unicode_to_cp437(U'\n', ch));
    EXPECT_EQ(ch, '\n');
    EXPECT_FALSE(unicode_to_cp437(U'\u20AC', ch));
    EXPECT_EQ(cp437_to_utf8("\xc9\xcd\xbb"), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");
    EXPECT_EQ(utf8_to_cp437("K\xc3\xa4se \xe2\x82\xac \xff!"), "K\x84se ? ?!");
    EXPECT_EQ(utf8_to_cp437("\xe2\x94"), "??");  // cut short
}

}  // namespace
