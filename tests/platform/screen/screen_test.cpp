// The cell array, BIOS state, VGA colour table and screen dumps.

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace {

using namespace platform;

// Writes the text-mode screen state through its free functions and reads it back. Each test begins
// with reset_screen_state(), because cells, cursor and palette outlive a single test and would
// carry its writes into the next. The last test fills cells through the reference that cell_at()
// returns, then takes both dumps of the same array.
TEST(Screen, StartStateAndCursorClamping) {
    reset_screen_state();
    EXPECT_EQ(cell_at(0, 0), (Cell{' ', 0x07}));
    EXPECT_EQ(video_mode(), 3);
    EXPECT_EQ(cursor_shape(), kCursorNormal);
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
    for (const Case& c : cases) {
        std::uint8_t r, g, b;
        get_palette(static_cast<std::uint8_t>(c.index), r, g, b);
        EXPECT_EQ(r, c.r) << c.index;
        EXPECT_EQ(g, c.g) << c.index;
        EXPECT_EQ(b, c.b) << c.index;
    }
    // 70 is 64 + 6, so keeping the low six bits gives 6, where a clamp to the maximum would give
    // 63.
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
    EXPECT_EQ(text.substr(0, 4),
              "\xe2\x94\x8c"
              "A");                                             // U+250C then A
    EXPECT_EQ(text.substr(text.size() - 4), "\xe2\x96\x88\n");  // U+2588
    // Each of the 25 rows is 80 cells of two hex digits plus a newline, hence 161 characters.
    EXPECT_EQ(attrs.size(), 25u * 161u);
    EXPECT_EQ(attrs.substr(0, 6), "1F7007");
    EXPECT_EQ(attrs.substr(attrs.size() - 3), "CE\n");
}

}  // namespace
