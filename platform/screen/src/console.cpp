#include "platform/screen.h"

// The text console as the CRT unit of a DOS compiler keeps it: a window on the
// screen, the BIOS cursor, and the attribute in which text is written and
// blank rows are made. The drawing routines rely on the exact scrolling rule:
// a written character moves the cursor one column on; past the window's right
// edge it goes to the first column of the next row; past the window's last row
// the window scrolls up at once. Writing the last cell of a window therefore
// scrolls it, and callers that must fill that cell insert a row instead.

#include "screen_state.h"

namespace platform::console {
namespace {

using detail::screen_state;
using detail::ScreenState;

ScreenState& used_state() {
    auto& s = screen_state();
    s.used = true;
    return s;
}

Cell& cell(ScreenState& s, int col0, int row0) {
    return s.cells[static_cast<std::size_t>(row0 * kScreenCols + col0)];
}

void blank_row(ScreenState& s, int row0) {
    for (int c = s.win_left; c <= s.win_right; ++c) cell(s, c, row0) = Cell{' ', s.attr};
}

void copy_row(ScreenState& s, int from_row0, int to_row0) {
    for (int c = s.win_left; c <= s.win_right; ++c) cell(s, c, to_row0) = cell(s, c, from_row0);
}

// Rows first_row0..win_bottom move up one; the window's last row becomes blank.
void scroll_up_from(ScreenState& s, int first_row0) {
    for (int r = first_row0; r < s.win_bottom; ++r) copy_row(s, r + 1, r);
    blank_row(s, s.win_bottom);
}

bool inside_screen(int col, int row) {
    return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows;
}

}  // namespace

void set_window(int left, int top, int right, int bottom) {
    if (!inside_screen(left, top) || !inside_screen(right, bottom)) return;
    if (left > right || top > bottom) return;
    auto& s = screen_state();
    s.win_left = left - 1;
    s.win_top = top - 1;
    s.win_right = right - 1;
    s.win_bottom = bottom - 1;
    s.cursor_col0 = s.win_left;
    s.cursor_row0 = s.win_top;
}

void get_window(int& left, int& top, int& right, int& bottom) {
    const auto& s = screen_state();
    left = s.win_left + 1;
    top = s.win_top + 1;
    right = s.win_right + 1;
    bottom = s.win_bottom + 1;
}

void go_to(int col, int row) {
    auto& s = screen_state();
    if (col < 1 || row < 1 || col > s.win_right - s.win_left + 1 ||
        row > s.win_bottom - s.win_top + 1)
        return;
    s.cursor_col0 = s.win_left + col - 1;
    s.cursor_row0 = s.win_top + row - 1;
}

int where_col() {
    const auto& s = screen_state();
    return s.cursor_col0 - s.win_left + 1;
}

int where_row() {
    const auto& s = screen_state();
    return s.cursor_row0 - s.win_top + 1;
}

void set_attribute(std::uint8_t attr) {
    screen_state().attr = attr;
}
std::uint8_t attribute() {
    return screen_state().attr;
}

void set_foreground(std::uint8_t colour) {
    auto& s = screen_state();
    s.attr =
        static_cast<std::uint8_t>((s.attr & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
}

void set_background(std::uint8_t colour) {
    auto& s = screen_state();
    s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | ((colour & 0x07) << 4));
}

void write_char(std::uint8_t ch) {
    auto& s = used_state();
    switch (ch) {
        case 7:
            beep();
            return;
        case 8:
            if (s.cursor_col0 > s.win_left) --s.cursor_col0;
            return;
        case 10:
            ++s.cursor_row0;
            break;
        case 13:
            s.cursor_col0 = s.win_left;
            return;
        default:
            cell(s, s.cursor_col0, s.cursor_row0) = Cell{ch, s.attr};
            if (++s.cursor_col0 > s.win_right) {
                s.cursor_col0 = s.win_left;
                ++s.cursor_row0;
            }
            break;
    }
    if (s.cursor_row0 > s.win_bottom) {
        scroll_up_from(s, s.win_top);
        s.cursor_row0 = s.win_bottom;
    }
    // A cursor that was put outside the window by the BIOS call stays on the screen.
    if (s.cursor_col0 >= kScreenCols) s.cursor_col0 = kScreenCols - 1;
    if (s.cursor_row0 >= kScreenRows) s.cursor_row0 = kScreenRows - 1;
}

void write(std::string_view text) {
    for (char c : text) write_char(static_cast<std::uint8_t>(c));
}

void clear_window() {
    auto& s = used_state();
    for (int r = s.win_top; r <= s.win_bottom; ++r) blank_row(s, r);
    s.cursor_col0 = s.win_left;
    s.cursor_row0 = s.win_top;
}

void insert_line() {
    auto& s = used_state();
    if (s.cursor_row0 < s.win_top || s.cursor_row0 > s.win_bottom) return;
    for (int r = s.win_bottom; r > s.cursor_row0; --r) copy_row(s, r - 1, r);
    blank_row(s, s.cursor_row0);
}

void delete_line() {
    auto& s = used_state();
    if (s.cursor_row0 < s.win_top || s.cursor_row0 > s.win_bottom) return;
    scroll_up_from(s, s.cursor_row0);
}

void clear_to_end_of_line() {
    auto& s = used_state();
    for (int c = s.cursor_col0; c <= s.win_right; ++c)
        cell(s, c, s.cursor_row0) = Cell{' ', s.attr};
}

}  // namespace platform::console
