// The console's window, cursor and scrolling rules, checked cell by cell.

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace {

using namespace platform;

// Calls to the console functions change a grid of character and attribute cells, which the tests
// then read back through this helper and cell_at. Console coordinates count from 1, and go_to and
// where_col count from the window's corner, while cells and cursor_col count from 0 on the whole
// screen. Expected positions therefore differ by the window's offset plus one. The grid, window,
// cursor and attribute are shared state, so the fixture resets them before each test. Several
// tests fill cells outside the window first, to show that an operation leaves them alone.
std::string row_text(int row0, int col0 = 0, int count = kScreenCols) {
    std::string s;
    for (int c = col0; c < col0 + count; ++c) s += static_cast<char>(cell_at(c, row0).ch);
    return s;
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_screen_state(); }
};

TEST_F(ConsoleTest, WindowIsIgnoredWhenACornerIsOffTheScreenOrCrossed) {
    // A valid window that differs from the full screen, so that a refused call can be told from
    // one that falls back to a default.
    console::set_window(5, 3, 20, 10);
    // In turn: left and top below 1, right beyond 80, bottom beyond 25, then left past right and
    // top past bottom.
    struct Case {
        int l, t, r, b;
    } bad[] = {{0, 1, 10, 10}, {1, 0, 10, 10}, {1, 1, 81, 10},
               {1, 1, 10, 26}, {10, 1, 9, 5},  {1, 6, 10, 5}};
    for (const Case& c : bad) {
        console::set_window(c.l, c.t, c.r, c.b);
        int l, t, r, b;
        console::get_window(l, t, r, b);
        EXPECT_EQ(l, 5);
        EXPECT_EQ(t, 3);
        EXPECT_EQ(r, 20);
        EXPECT_EQ(b, 10);
    }
    // The outermost corners are still allowed, so the limits are inclusive.
    console::set_window(1, 1, 80, 25);
    int l, t, r, b;
    console::get_window(l, t, r, b);
    EXPECT_EQ(r, 80);
    EXPECT_EQ(b, 25);
}

TEST_F(ConsoleTest, SetWindowPutsTheCursorAtItsCornerAndGoToIsWindowRelative) {
    console::set_window(5, 3, 20, 10);
    EXPECT_EQ(cursor_col(), 4);
    EXPECT_EQ(cursor_row(), 2);
    EXPECT_EQ(console::where_col(), 1);
    EXPECT_EQ(console::where_row(), 1);
    // The window is 16 columns by 8 rows, so this is its last cell: 5 + 16 - 1 is column 20, or 19
    // counted from 0, and 3 + 8 - 1 is row 10, or 9.
    console::go_to(16, 8);
    EXPECT_EQ(cursor_col(), 19);
    EXPECT_EQ(cursor_row(), 9);
    console::go_to(17, 1);  // outside the window: ignored
    console::go_to(1, 9);
    console::go_to(0, 1);
    EXPECT_EQ(console::where_col(), 16);
    EXPECT_EQ(console::where_row(), 8);
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeInTheConsoleAttribute) {
    console::set_window(11, 2, 15, 4);
    console::set_attribute(0x1E);
    // Five characters fill the first row of the window and two go to the next, which leaves the
    // cursor in column 3.
    console::write("ABCDEFG");
    EXPECT_EQ(row_text(1, 10, 5), "ABCDE");
    EXPECT_EQ(row_text(2, 10, 5), "FG   ");
    EXPECT_EQ(cell_at(10, 2).attr, 0x1E);
    EXPECT_EQ(cell_at(15, 1).ch, ' ');  // nothing beyond the window
    EXPECT_EQ(console::where_col(), 3);
    EXPECT_EQ(console::where_row(), 2);
}

TEST_F(ConsoleTest, FillingTheWindowsLastCellScrollsTheWindowAtOnce) {
    for (int c = 0; c < kScreenCols; ++c) cell_at(c, 0) = Cell{'x', 0x07};  // outside the window
    console::set_window(1, 2, 3, 3);
    console::set_attribute(0x20);
    // The window is 3 by 2. The scroll comes with the "f" itself and does not wait for a seventh
    // character, so "def" has already moved up and the cursor stands on an empty last row.
    console::write("abcdef");  // fills both rows; the last character scrolls
    EXPECT_EQ(row_text(1, 0, 3), "def");
    EXPECT_EQ(row_text(2, 0, 3), "   ");
    EXPECT_EQ(cell_at(0, 2).attr, 0x20);  // the new row in the console attribute
    EXPECT_EQ(row_text(0, 0, 3), "xxx");  // the row above the window stays
    EXPECT_EQ(console::where_col(), 1);
    EXPECT_EQ(console::where_row(), 2);
}

TEST_F(ConsoleTest, FillingTheSecondLastRowOnlyMovesTheCursorDown) {
    console::set_window(1, 1, 4, 3);
    // Eight characters fill two of the three rows. A free row remains below, so nothing scrolls
    // and "abcd" stays on top.
    console::write("abcdefgh");
    EXPECT_EQ(row_text(0, 0, 4), "abcd");
    EXPECT_EQ(row_text(1, 0, 4), "efgh");
    EXPECT_EQ(console::where_col(), 1);
    EXPECT_EQ(console::where_row(), 3);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorAsTheCrtDoes) {
    console::set_window(3, 1, 10, 2);
    // The carriage return lets X overwrite a. The line feed keeps the column, so y lands in column
    // 2; of the three back spaces two move the cursor and the third has no effect, and Z goes to
    // column 1.
    console::write("ab\rX\ny\b\b\bZ");
    EXPECT_EQ(row_text(0, 2, 3), "Xb ");
    EXPECT_EQ(row_text(1, 2, 3), "Zy ");  // back spaces stop at the window's left edge
    console::go_to(1, 2);
    console::write("\n");  // line feed on the last row scrolls
    EXPECT_EQ(row_text(0, 2, 3), "Zy ");
}

TEST_F(ConsoleTest, InsertAndDeleteLineWorkInsideTheWindowOnly) {
    // Each row is filled with its own digit, so the checks below show where every piece of a row
    // has moved.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < kScreenCols; ++c)
            cell_at(c, r) = Cell{static_cast<std::uint8_t>('0' + r), 0x07};
    console::set_window(2, 2, 4, 5);
    console::set_attribute(0x4F);
    console::go_to(1, 2);  // screen row 3
    console::insert_line();
    EXPECT_EQ(row_text(0, 0, 5), "00000");
    EXPECT_EQ(row_text(1, 0, 5), "11111");
    // Only columns 2 to 4 are blanked. The digits at both sides belong to the screen outside the
    // window and do not move.
    EXPECT_EQ(row_text(2, 0, 5), "2   2");
    EXPECT_EQ(cell_at(1, 2).attr, 0x4F);
    EXPECT_EQ(row_text(3, 0, 5), "32223");
    EXPECT_EQ(row_text(4, 0, 5), "43334");  // the window's last row (4s) is lost
    // Deleting does not bring back the 4s pushed out by the insert: the 2s and 3s move up again
    // and the window's last row comes in blank.
    console::delete_line();
    EXPECT_EQ(row_text(2, 0, 5), "22222");
    EXPECT_EQ(row_text(3, 0, 5), "33333");
    EXPECT_EQ(row_text(4, 0, 5), "4   4");
    EXPECT_EQ(console::where_row(), 2);
}

TEST_F(ConsoleTest, ClearWindowAndClearToEndOfLineUseTheAttribute) {
    for (auto& cell : screen_cells()) cell = Cell{'#', 0x07};
    console::set_window(3, 3, 6, 4);
    console::set_attribute(0x17);
    // The cursor is moved off the corner first, otherwise its return to column 1 would prove
    // nothing.
    console::go_to(2, 2);
    console::clear_window();
    // Six cells from column 1 are the window's four with one neighbour on each side.
    EXPECT_EQ(row_text(2, 1, 6), "#    #");
    EXPECT_EQ(row_text(3, 1, 6), "#    #");
    EXPECT_EQ(cell_at(2, 2).attr, 0x17);
    EXPECT_EQ(console::where_col(), 1);
    for (auto& cell : screen_cells()) cell = Cell{'#', 0x07};
    // Window column 3 is screen column 5, so only columns 5 and 6 are cleared. The cursor stays
    // where it is.
    console::go_to(3, 1);
    console::clear_to_end_of_line();
    EXPECT_EQ(row_text(2, 1, 7), "###  ##");
    EXPECT_EQ(console::where_col(), 3);
}

TEST_F(ConsoleTest, ForegroundAndBackgroundFollowTheCrtRules) {
    // Setting the foreground keeps the background bits and rebuilds the rest: 0x07 with 0x1C gives
    // 0x0C plus blink 0x80, so 0x8C. Setting the background keeps blink and foreground: 0x8E with
    // 3 gives 0x8E plus 0x30, so 0xBE.
    struct Case {
        std::uint8_t start;
        bool foreground;
        std::uint8_t colour;
        std::uint8_t expected;
    } cases[] = {
        {0x07, true, 14, 0x0E},   {0x9F, true, 1, 0x11},      // blink cleared
        {0x07, true, 0x1C, 0x8C}, {0x07, true, 0x9C, 0x8C},   // above 15: low bits plus blink
        {0x8E, false, 3, 0xBE},   {0x07, false, 0x0C, 0x47},  // background keeps blink, low 3 bits
    };
    for (const Case& c : cases) {
        console::set_attribute(c.start);
        if (c.foreground)
            console::set_foreground(c.colour);
        else
            console::set_background(c.colour);
        EXPECT_EQ(console::attribute(), c.expected) << int(c.start) << " " << int(c.colour);
    }
}

}  // namespace
