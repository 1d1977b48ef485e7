// The windowed exec: the teletype inside its rectangle, and real children
// whose output is drawn there.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_exec.h"
#include "platform/drives.h"
#include "platform/screen.h"
#include "test_helpers.h"
#include "windowed_exec.h"

namespace runtime {
namespace {

// Row r of the screen, columns c1..c2 (0-based, inclusive), as text.
std::string cells(int row, int c1, int c2) {
    std::string text;
    for (int c = c1; c <= c2; ++c) text += static_cast<char>(platform::cell_at(c, row).ch);
    return text;
}

class Teletype : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TUVK_UI", "headless", 1);
        platform::reload_screen_settings();
        platform::reset_screen_state();
        mark_screen();
    }
    // A marked screen, so that a cell written outside the rectangle shows.
    static void mark_screen() {
        for (auto& cell : platform::screen_cells()) cell = {'.', 0x07};
    }
    void feed(WindowTeletype& tty, std::string_view bytes) {
        for (char c : bytes) tty.put(static_cast<std::uint8_t>(c));
    }
    // Everything outside columns 10..19, rows 5..7 still as marked.
    bool outside_untouched() {
        for (int row = 0; row < platform::kScreenRows; ++row) {
            for (int col = 0; col < platform::kScreenCols; ++col) {
                const bool inside = col >= 10 && col <= 19 && row >= 5 && row <= 7;
                if (!inside && platform::cell_at(col, row) != platform::Cell{'.', 0x07})
                    return false;
            }
        }
        return true;
    }
};

TEST_F(Teletype, StartCursorIsMovedIntoTheRectangle) {
    struct Case {
        int col, row, want_col, want_row;
    } cases[] = {{0, 0, 10, 5}, {15, 24, 15, 7}, {79, 6, 19, 6}, {12, 6, 12, 6}};
    for (const Case& c : cases) {
        platform::set_cursor(c.col, c.row);
        WindowTeletype tty(10, 5, 19, 7, 0x70);
        EXPECT_EQ(tty.col(), c.want_col) << c.col << "," << c.row;
        EXPECT_EQ(tty.row(), c.want_row) << c.col << "," << c.row;
        EXPECT_EQ(platform::cursor_col(), c.want_col);
        EXPECT_EQ(platform::cursor_row(), c.want_row);
    }
}

TEST_F(Teletype, TabStopsCountFromTheLeftEdge) {
    platform::set_cursor(10, 5);
    WindowTeletype tty(10, 5, 29, 7, 0x70);
    tty.put('\t');
    EXPECT_EQ(tty.col(), 18);  // 8 blanks from the left edge
    tty.go_to(13, 6);
    tty.put('\t');
    EXPECT_EQ(tty.col(), 18);  // 5 blanks from left + 3
    EXPECT_EQ(cells(6, 13, 17), "     ");
    EXPECT_EQ(platform::cell_at(13, 6).attr, 0x70);
}

TEST_F(Teletype, ControlsAndWrapping) {
    platform::set_cursor(10, 5);
    WindowTeletype tty(10, 5, 19, 7, 0x70);
    feed(tty, "\x08\x07");  // backspace at the left edge, bell: nothing
    EXPECT_EQ(tty.col(), 10);
    EXPECT_EQ(cells(5, 10, 19), "..........");
    feed(tty, "abc\x08");
    EXPECT_EQ(cells(5, 10, 13), "ab .");
    EXPECT_EQ(tty.col(), 12);
    feed(tty, "\n");  // line feed keeps the column
    EXPECT_EQ(tty.row(), 6);
    EXPECT_EQ(tty.col(), 12);
    feed(tty, "\rxyz");
    EXPECT_EQ(cells(6, 10, 13), "xyz.");
    feed(tty, "\r0123456789AB");  // wraps after the right edge
    EXPECT_EQ(cells(6, 10, 19), "0123456789");
    EXPECT_EQ(cells(7, 10, 12), "AB.");
    EXPECT_EQ(tty.col(), 12);
    EXPECT_EQ(platform::cursor_col(), 12);
    EXPECT_EQ(platform::cursor_row(), 7);
    EXPECT_TRUE(outside_untouched());
}

TEST_F(Teletype, BottomRowScrollsOnlyTheRectangle) {
    platform::set_cursor(10, 5);
    WindowTeletype tty(10, 5, 19, 7, 0x70);
    feed(tty, "row one\r\nrow two\r\nrow three\r\n");  // line feed on the bottom row scrolls
    EXPECT_EQ(cells(5, 10, 19), "row two...");
    EXPECT_EQ(cells(6, 10, 19), "row three.");
    EXPECT_EQ(cells(7, 10, 19), "          ");
    EXPECT_EQ(platform::cell_at(19, 7).attr, 0x70);
    feed(tty, "0123456789");  // the bottom right corner scrolls too
    EXPECT_EQ(cells(5, 10, 19), "row three.");
    EXPECT_EQ(cells(6, 10, 19), "0123456789");
    EXPECT_EQ(tty.row(), 7);
    EXPECT_EQ(tty.col(), 10);
    tty.go_to(0, 0);  // a child's cursor call lands in the top left corner
    EXPECT_EQ(tty.col(), 10);
    EXPECT_EQ(tty.row(), 5);
    EXPECT_TRUE(outside_untouched());
}

// Real children run from a temporary drive C:.
class WindowedChild : public Teletype {
  protected:
    void SetUp() override {
        Teletype::SetUp();
        std::string pattern = test_support::temp_dir() + "/tuvk-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        setenv("TUVK_DRIVES", ("C=" + m_root.string()).c_str(), 1);
        platform::reset_drive_map();
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    void script(const std::string& name, const std::string& body) {
        std::ofstream(m_root / name) << "#!/bin/sh\n" << body;
    }
    std::filesystem::path m_root;
};

TEST_F(WindowedChild, InvalidRectangleStartsNothing) {
    script("TOUCH.COM", "echo ran > C_RAN\n");
    struct Case {
        std::uint8_t left, top, right, bottom;
    } cases[] = {{0, 8, 76, 22}, {3, 0, 76, 22}, {77, 8, 76, 22}, {3, 23, 76, 22}};
    for (const Case& c : cases) {
        EXPECT_EQ(RunWindowedChild("C:\\TOUCH.COM", false, c.left, c.top, c.right, c.bottom, 0x70),
                  99);
    }
    EXPECT_FALSE(std::filesystem::exists(m_root / "C_RAN"));
}

TEST_F(WindowedChild, OutputAndErrorsAreDrawnInTheWindowInOrder) {
    // Tabs, backspaces, standard error between standard output, a few
    // hundred lines that scroll, and an exit code.
    script("SHOW.COM",
           "printf 'a\\tb\\n'\n"
           "printf 'oops\\n' >&2\n"
           "printf 'abcd\\b\\bX\\n'\n"
           "i=0; while [ $i -lt 300 ]; do i=$((i+1)); echo \"line $i\"; done\n"
           "printf 'a\\tb\\n'\n"
           "printf 'last'\n"
           "exit 7\n");
    platform::set_cursor(0, 0);
    ASSERT_EQ(RunWindowedChild("C:\\SHOW.COM", false, 11, 6, 20, 8, 0x70), 0);
    EXPECT_EQ(last_child_return_code(), 7);
    EXPECT_EQ(cells(5, 10, 19), "line 300  ");
    EXPECT_EQ(cells(6, 10, 19), "a       b ");
    EXPECT_EQ(cells(7, 10, 19), "last      ");
    EXPECT_EQ(platform::cursor_col(), 14);
    EXPECT_EQ(platform::cursor_row(), 7);
    EXPECT_TRUE(outside_untouched());

    mark_screen();
    platform::set_cursor(0, 0);
    script("FEW.COM", "printf 'a\\tb\\n'; printf 'oops\\n' >&2; printf 'abcd\\b\\bX\\n'\n");
    ASSERT_EQ(RunWindowedChild("C:\\FEW.COM", false, 11, 6, 20, 8, 0x70), 0);
    // The rectangle is not cleared: what the child writes lands on what was
    // there. The last line feed scrolled the first line away; the
    // backspaces blanked what they went back over.
    EXPECT_EQ(cells(5, 10, 19), "oops......");
    EXPECT_EQ(cells(6, 10, 19), "abX ......");
    EXPECT_EQ(cells(7, 10, 19), "          ");
}

TEST_F(WindowedChild, StartErrorsAndCommandProcessor) {
    EXPECT_EQ(RunWindowedChild("C:\\MISSING.EXE", false, 11, 6, 20, 8, 0x70), 2);
    EXPECT_EQ(last_child_return_code(), 0);
    const char* comspec = getenv("COMSPEC");
    if (!comspec) {
        const std::string processor = std::string(TUVK_BINARY_DIR) + "/command/tuvkcmd";
        if (!std::filesystem::exists(processor)) GTEST_SKIP() << "no command processor built";
        setenv("COMSPEC", processor.c_str(), 1);
    }
    platform::set_cursor(0, 0);
    EXPECT_EQ(RunWindowedChild("ECHO hello", true, 11, 6, 20, 8, 0x70), 0);
    if (!comspec) unsetenv("COMSPEC");
    EXPECT_EQ(cells(5, 10, 19), "hello.....");
    EXPECT_TRUE(outside_untouched());
}

TEST_F(WindowedChild, GarbageAndALingeringGrandchild) {
    // Every byte value, then a background process that keeps the pipe open
    // long after the child ended: the run ends with the child.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::ofstream(m_root / "NOISE.BIN", std::ios::binary)
        << all << test_support::garbage_bytes(7, 4000);
    // Waiting for the grandchild would take its 30 s; a run that ends with
    // the child takes far less than 20 s however busy the machine is.
    script("NOISE.COM", "cat NOISE.BIN\nsleep 30 &\nexit 1\n");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunWindowedChild("C:\\NOISE.COM", false, 11, 6, 20, 8, 0x70), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(last_child_return_code(), 1);
    EXPECT_TRUE(outside_untouched());
}

}  // namespace
}  // namespace runtime
