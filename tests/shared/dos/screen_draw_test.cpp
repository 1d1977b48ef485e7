// Plain screen drawing, checked cell by cell: no routine that fills the last
// cell of the screen or of a window may scroll it.

#include "shared/screen_draw.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace {

using platform::Cell;
using platform::cell_at;
namespace con = platform::console;

std::string row_text(int row, int col, int count) {  // 1-based screen position
    std::string s;
    for (int c = col; c < col + count; ++c) s += static_cast<char>(cell_at(c - 1, row - 1).ch);
    return s;
}

std::uint8_t attr(int col, int row) {
    return cell_at(col - 1, row - 1).attr;
}
std::uint8_t ch(int col, int row) {
    return cell_at(col - 1, row - 1).ch;
}

// Every row carries its own number as text, so a scroll shows at once.
void number_rows() {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            cell_at(c - 1, r - 1) = Cell{static_cast<std::uint8_t>('A' + r - 1), 0x07};
}

class ScreenDrawTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::reset_screen_state(); }
};

TEST_F(ScreenDrawTest, FillScreenFillsRow25WithoutScrolling) {
    number_rows();
    shared::FillScreen(176, 0x17, 1);  // above 15: blinking light grey on blue
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row_text(r, 1, 80), std::string(80, static_cast<char>(176))) << r;
        EXPECT_EQ(attr(1, r), 0x97) << r;
        EXPECT_EQ(attr(80, r), 0x97) << r;
    }
    int l, t, rr, b;
    con::get_window(l, t, rr, b);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(rr, 80);
    EXPECT_EQ(b, 25);
    EXPECT_EQ(con::where_col(), 1);
    EXPECT_EQ(con::where_row(), 25);
    EXPECT_EQ(con::attribute(), 0x97);
}

TEST_F(ScreenDrawTest, WriteCharRunEndingInTheLastCellMovesDownInsteadOfScrolling) {
    number_rows();
    con::set_window(5, 5, 60, 20);
    con::set_attribute(0x4E);
    shared::WriteCharRun(71, 25, 10, '*');
    EXPECT_EQ(row_text(25, 71, 10), "**********");
    EXPECT_EQ(row_text(25, 1, 70), std::string(70, 'Y'));
    EXPECT_EQ(row_text(24, 71, 10), "          ");  // blanked in the attribute
    EXPECT_EQ(attr(71, 24), 0x4E);
    EXPECT_EQ(row_text(24, 1, 70), std::string(70, 'X'));
    EXPECT_EQ(row_text(1, 1, 80), std::string(80, 'A'));  // nothing scrolled
    int l, t, r, b;
    con::get_window(l, t, r, b);  // the window is put back
    EXPECT_EQ(l, 5);
    EXPECT_EQ(t, 5);
    EXPECT_EQ(r, 60);
    EXPECT_EQ(b, 20);
}

TEST_F(ScreenDrawTest, WriteCharRunElsewhereIsWrittenDirectly) {
    number_rows();
    shared::WriteCharRun(71, 24, 10, '*');
    EXPECT_EQ(row_text(24, 71, 10), "**********");
    EXPECT_EQ(row_text(25, 1, 80), std::string(80, 'Y'));
    shared::WriteCharRun(1, 25, 5, '+');  // row 25, not reaching column 80
    EXPECT_EQ(row_text(25, 1, 6), "+++++Y");
    shared::WriteCharRun(3, 3, 0, '#');
    shared::WriteCharRun(3, 3, -2, '#');
    shared::DrawHorizontalLine(3, 3, 0);
    EXPECT_EQ(row_text(3, 1, 80), std::string(80, 'C'));
}

TEST_F(ScreenDrawTest, ColumnsWriteCountPlusOneCharacters) {
    number_rows();
    shared::WriteCharColumn(10, 2, 0, '#');
    EXPECT_EQ(ch(10, 2), '#');
    EXPECT_EQ(ch(10, 3), 'C');
    shared::DrawVerticalLine(20, 5, 3);
    for (int r = 5; r <= 8; ++r) EXPECT_EQ(ch(20, r), 179) << r;
    EXPECT_EQ(ch(20, 9), 'I');
    EXPECT_EQ(ch(20, 4), 'D');
    shared::DrawHorizontalLine(2, 10, 4);
    EXPECT_EQ(row_text(10, 1, 6), "J\xc4\xc4\xc4\xc4J");
}

TEST_F(ScreenDrawTest, WriteCentredRoundsHalvesAwayFromZero) {
    struct Case {
        int left, right;
        std::string text;
        int column;
    } cases[] = {
        {1, 80, "0123456789", 36},  // 35.5
        {1, 80, "012345678", 36},   // 36.0
        {1, 80, "01234567", 37},    // 36.5
        {10, 20, "abc", 14},        // 13.5
        {1, 2, "x", 1},             // 1.0
    };
    for (const Case& c : cases) {
        platform::reset_screen_state();
        shared::WriteCentred(3, c.left, c.right, c.text);
        EXPECT_EQ(row_text(3, c.column, static_cast<int>(c.text.size())), c.text) << c.text;
        if (c.column > 1) {
            EXPECT_EQ(ch(c.column - 1, 3), ' ') << c.text;
        }
    }
}

TEST_F(ScreenDrawTest, WriteAtAndWriteAtWidthPlaceTextInTheWindow) {
    con::set_window(11, 6, 70, 20);
    shared::WriteAt(2, 3, "Hi");
    EXPECT_EQ(row_text(8, 12, 2), "Hi");
    shared::WriteAtWidth(1, 1, "ABC", 6);
    EXPECT_EQ(row_text(6, 11, 7), "   ABC ");
    shared::WriteAtWidth(1, 2, "ABCDEFGH", 3);
    EXPECT_EQ(row_text(7, 11, 9), "ABCDEFGH ");
}

TEST_F(ScreenDrawTest, SetColorsSetsForegroundThenBackground) {
    con::set_attribute(0x00);
    shared::SetColors(14, 1);
    EXPECT_EQ(con::attribute(), 0x1E);
    shared::SetColors(20, 9);  // 20: colour 4 blinking; background 9: low three bits
    EXPECT_EQ(con::attribute(), 0x94);
}

TEST_F(ScreenDrawTest, ShadowBoxFrameColoursAndShadowGeometry) {
    number_rows();
    con::set_window(3, 4, 70, 22);
    shared::DrawShadowBox(10, 5, 20, 9, 1, 15, 8, true);
    // Frame: corners and edges, top and left light (0x1F), right and bottom dark (0x18).
    EXPECT_EQ(row_text(5, 10, 11), std::string("\xda") + std::string(9, '\xc4') + "\xbf");
    EXPECT_EQ(row_text(9, 10, 11), std::string("\xc0") + std::string(9, '\xc4') + "\xd9");
    for (int r = 6; r <= 8; ++r) {
        EXPECT_EQ(row_text(r, 10, 11), std::string("\xb3") + std::string(9, ' ') + "\xb3") << r;
        EXPECT_EQ(attr(10, r), 0x1F) << r;
        EXPECT_EQ(attr(20, r), 0x18) << r;
        EXPECT_EQ(attr(15, r) & 0xF0, 0x10) << r;  // the cleared inside: blue
    }
    EXPECT_EQ(attr(10, 5), 0x1F);
    EXPECT_EQ(attr(15, 5), 0x1F);
    EXPECT_EQ(attr(20, 5), 0x18);
    EXPECT_EQ(attr(10, 9), 0x1F);
    EXPECT_EQ(attr(15, 9), 0x18);
    EXPECT_EQ(attr(20, 9), 0x18);
    // Shadow: two columns right of the box from its second row, and the row
    // below from its third column to two past its right edge, blanks on black.
    EXPECT_EQ(row_text(5, 21, 2), "EE");
    for (int r = 6; r <= 9; ++r) {
        EXPECT_EQ(row_text(r, 21, 2), "  ") << r;
        EXPECT_EQ(attr(21, r) & 0xF0, 0x00) << r;
        EXPECT_EQ(attr(22, r) & 0xF0, 0x00) << r;
    }
    EXPECT_EQ(row_text(10, 12, 11), std::string(11, ' '));
    for (int c = 12; c <= 22; ++c) EXPECT_EQ(attr(c, 10) & 0xF0, 0x00) << c;
    EXPECT_EQ(row_text(10, 9, 1), "J");
    EXPECT_EQ(row_text(10, 23, 1), "J");
    EXPECT_EQ(row_text(11, 10, 13), std::string(13, 'K'));
    // The two cells below the box's first columns take what stood above them
    // before the box was drawn (the inserted row pushes them down).
    EXPECT_EQ(row_text(10, 10, 2), "II");
    // The window is put back with the cursor at its corner; the attribute stays dark.
    int l, t, r, b;
    con::get_window(l, t, r, b);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(t, 4);
    EXPECT_EQ(r, 70);
    EXPECT_EQ(b, 22);
    EXPECT_EQ(platform::cursor_col(), 2);
    EXPECT_EQ(platform::cursor_row(), 3);
    EXPECT_EQ(con::attribute(), 0x18);
}

TEST_F(ScreenDrawTest, ShadowBoxAtTheScreensCornerNeitherScrollsNorCastsAShadow) {
    struct Case {
        int left, top, right, bottom;
        int drawn_right, drawn_bottom;
    } cases[] = {
        {60, 18, 80, 25, 80, 25},
        {60, 18, 79, 22, 79, 22},  // Right 79: no shadow
        {60, 18, 70, 25, 70, 25},  // Bottom 25: no shadow
        {60, 18, 90, 30, 80, 25},  // cut to the screen
    };
    for (const Case& c : cases) {
        platform::reset_screen_state();
        number_rows();
        shared::DrawShadowBox(static_cast<std::int16_t>(c.left), static_cast<std::int16_t>(c.top),
                              static_cast<std::int16_t>(c.right),
                              static_cast<std::int16_t>(c.bottom), 3, 15, 0, true);
        EXPECT_EQ(row_text(1, 1, 80), std::string(80, 'A')) << c.right;  // no scroll
        EXPECT_EQ(ch(c.left, c.top), 0xDA) << c.right;
        EXPECT_EQ(ch(c.drawn_right, c.top), 0xBF) << c.right;
        EXPECT_EQ(ch(c.left, c.drawn_bottom), 0xC0) << c.right;
        EXPECT_EQ(ch(c.drawn_right, c.drawn_bottom), 0xD9) << c.right;
        EXPECT_EQ(attr(c.drawn_right, c.drawn_bottom), 0x30) << c.right;
        EXPECT_EQ(ch(c.left - 1, c.top), static_cast<std::uint8_t>('A' + c.top - 1)) << c.right;
        if (c.drawn_right < 80) {
            EXPECT_EQ(ch(c.drawn_right + 1, c.top + 1), 'A' + c.top) << c.right;  // no shadow
        }
        if (c.drawn_bottom < 25) {
            EXPECT_EQ(ch(c.left + 2, c.drawn_bottom + 1), 'A' + c.drawn_bottom) << c.right;
        }
    }
}

TEST_F(ScreenDrawTest, SmallestBoxKeepsItsFrame) {
    shared::DrawShadowBox(1, 1, 3, 3, 0, 7, 7, false);
    EXPECT_EQ(row_text(1, 1, 3), "\xda\xc4\xbf");
    EXPECT_EQ(row_text(2, 1, 3), "\xb3 \xb3");
    EXPECT_EQ(row_text(3, 1, 3), "\xc0\xc4\xd9");
}

}  // namespace
