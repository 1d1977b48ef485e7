#include "shared/screen_draw.h"

// Plain drawing through the console. The console scrolls its window as soon as
// the last cell of the window's last row is written, so the routines that must
// fill such a cell (the whole screen's last row, a run ending in the bottom-right
// corner, the box's bottom edge and its shadow) draw that row one row higher
// and insert a blank row above it, which moves it down without a scroll.

#include <cmath>
#include <string>

#include "platform/lifetime.h"
#include "platform/screen.h"

namespace shared {
namespace con = platform::console;

namespace {

constexpr std::uint8_t kHorizontal = 196;
constexpr std::uint8_t kVertical = 179;
constexpr std::uint8_t kTopLeft = 218;
constexpr std::uint8_t kTopRight = 191;
constexpr std::uint8_t kBottomLeft = 192;
constexpr std::uint8_t kBottomRight = 217;

void write_repeated(std::uint8_t ch, int count) {
    for (int i = 0; i < count; ++i) con::write_char(ch);
}

struct SavedWindow {
    int left = 1, top = 1, right = platform::kScreenCols, bottom = platform::kScreenRows;
    SavedWindow() { con::get_window(left, top, right, bottom); }
    void put_back() const { con::set_window(left, top, right, bottom); }
};

}  // namespace

void SetColors(std::uint8_t foreground, std::uint8_t background) {
    con::set_foreground(foreground);
    con::set_background(background);
}

void WriteCentred(std::int16_t row, std::int16_t left, std::int16_t right, std::string_view text) {
    const double start = left + (right - left) / 2.0 - static_cast<double>(text.size()) / 2.0;
    con::go_to(static_cast<int>(std::lround(start)), row);
    con::write(text);
}

void WriteAt(std::int16_t column, std::int16_t row, std::string_view text) {
    con::go_to(column, row);
    con::write(text);
}

void WriteAtWidth(std::int16_t column, std::int16_t row, std::string_view text,
                  std::int16_t width) {
    con::go_to(column, row);
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        write_repeated(' ', width - static_cast<int>(text.size()));
    con::write(text);
}

void WriteCharRun(std::int16_t column, std::int16_t row, std::int16_t count, std::uint8_t ch) {
    if (count <= 0) return;
    if (row == platform::kScreenRows && column + count - 1 == platform::kScreenCols) {
        // The run ends in the screen's last cell: write it on row 24 of a two-row
        // window and push it down by inserting a row above it.
        const SavedWindow saved;
        con::set_window(column, platform::kScreenRows - 1, platform::kScreenCols,
                        platform::kScreenRows);
        write_repeated(ch, count);
        con::go_to(1, 1);
        con::insert_line();
        saved.put_back();
        return;
    }
    con::go_to(column, row);
    write_repeated(ch, count);
}

void WriteCharColumn(std::int16_t column, std::int16_t row, std::int16_t count, std::uint8_t ch) {
    for (int r = row; r <= row + count; ++r) {
        con::go_to(column, r);
        con::write_char(ch);
    }
}

void DrawHorizontalLine(std::int16_t column, std::int16_t row, std::int16_t count) {
    con::go_to(column, row);
    write_repeated(kHorizontal, count);
}

void DrawVerticalLine(std::int16_t column, std::int16_t row, std::int16_t count) {
    WriteCharColumn(column, row, count, kVertical);
}

void FillScreen(std::uint8_t ch, std::uint8_t foreground, std::uint8_t background) {
    con::set_background(background);
    con::set_foreground(foreground);
    con::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    con::go_to(1, 1);
    // Rows 1 to 24 in one stream: the 80th character of row 24 only moves the
    // cursor onto row 25.
    write_repeated(ch, platform::kScreenCols * (platform::kScreenRows - 1));
    con::go_to(1, platform::kScreenRows - 1);
    con::insert_line();  // row 24 moves onto row 25
    write_repeated(ch, platform::kScreenCols);
}

void DrawShadowBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                   std::uint8_t background, std::uint8_t light_color, std::uint8_t dark_color,
                   bool shadow) {
    const SavedWindow saved;
    if (right > platform::kScreenCols) right = platform::kScreenCols;
    if (bottom > platform::kScreenRows) bottom = platform::kScreenRows;

    if (shadow && right <= platform::kScreenCols - 2 && bottom <= platform::kScreenRows - 1) {
        // The shadow window reaches two columns right and one row below the box.
        con::set_window(left, top, right + 2, bottom + 1);
        const int w = right + 2 - left + 1;
        const int h = bottom + 1 - top + 1;
        con::set_background(0);
        // The row below the box: drawn on the box's last row, then pushed down.
        con::go_to(3, h - 1);
        write_repeated(' ', w - 2);
        con::go_to(3, h - 1);
        con::insert_line();
        // The two columns right of the box, from its second row down.
        for (int r = 2; r <= h - 1; ++r) {
            con::go_to(w - 1, r);
            write_repeated(' ', 2);
        }
    }

    con::set_window(left, top, right, bottom);
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    con::set_background(background);
    con::set_foreground(light_color);
    con::clear_window();

    // Top and left edges in the light colour.
    con::go_to(1, 1);
    con::write_char(kTopLeft);
    write_repeated(kHorizontal, w - 2);
    for (int r = 2; r <= h - 1; ++r) {
        con::go_to(1, r);
        con::write_char(kVertical);
    }

    // Right edge in the dark colour.
    con::set_foreground(dark_color);
    con::go_to(w, 1);
    con::write_char(kTopRight);
    for (int r = 2; r <= h - 1; ++r) {
        con::go_to(w, r);
        con::write_char(kVertical);
    }

    // Bottom edge: drawn one row too high, then moved down by inserting a row,
    // so the box's last cell is never written directly.
    con::set_foreground(light_color);
    con::go_to(1, h - 1);
    con::write_char(kBottomLeft);
    con::set_foreground(dark_color);
    con::go_to(w, h - 1);
    con::write_char(kBottomRight);
    con::go_to(2, h - 1);
    write_repeated(kHorizontal, w - 2);
    con::go_to(1, h - 1);
    con::insert_line();
    con::set_foreground(light_color);
    con::go_to(1, h - 1);
    con::write_char(kVertical);
    con::set_foreground(dark_color);
    con::go_to(w, h - 1);
    con::write_char(kVertical);

    saved.put_back();
}

void StopProgram(std::uint16_t exit_code) {
    FillScreen(' ', 7, 0);
    SetColors(7, 0);
    con::clear_window();
    platform::set_cursor_shape(platform::video_mode() == 7 ? platform::kCursorNormalMono
                                                           : platform::kCursorNormal);
    platform::terminate_program(exit_code);
}

}  // namespace shared
