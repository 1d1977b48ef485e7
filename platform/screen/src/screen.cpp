#include "platform/screen.h"

// The cell array, the BIOS cursor and video state, and the VGA colour table.
// The array plays the part of the colour text buffer at B800h: what is written
// here is what the back end shows at the next flush.

#include <algorithm>

#include "platform/cp437.h"
#include "platform/dos_text.h"
#include "platform/lifetime_seams.h"
#include "screen_state.h"

namespace platform {
namespace detail {

namespace {

// The VGA text-mode colour table: entry i of each block of 64 is the EGA colour
// whose bits are r g b R G B (bit 5 to bit 0); a capital is two thirds of full
// strength, a small letter one third.
void load_default_palette(ScreenState& s) {
    for (int i = 0; i < 256; ++i) {
        const int e = i & 63;
        auto level = [e](int high_bit, int low_bit) {
            return static_cast<std::uint8_t>(((e >> high_bit) & 1) * 42 +
                                             ((e >> low_bit) & 1) * 21);
        };
        s.palette[i * 3 + 0] = level(2, 5);
        s.palette[i * 3 + 1] = level(1, 4);
        s.palette[i * 3 + 2] = level(0, 3);
    }
}

ScreenState make_start_state() {
    ScreenState s;
    load_default_palette(s);
    return s;
}

}  // namespace

ScreenState& screen_state() {
    static ScreenState state = make_start_state();
    return state;
}

// The seams the exit chain and the fatal-signal handlers call. They live here,
// in the file every screen user links, so that they replace the do-nothing
// stand-ins whenever the program uses the screen at all.
void shutdown_screen() noexcept {
    shutdown_backend();
}
void restore_terminal_on_crash() noexcept {
    terminal_crash_restore();
}
void redraw_whole_screen() noexcept {
    redraw_backend();
}

}  // namespace detail

using detail::screen_state;

CellArray& screen_cells() {
    auto& s = screen_state();
    s.used = true;
    return s.cells;
}

Cell& cell_at(int col0, int row0) {
    col0 = std::clamp(col0, 0, kScreenCols - 1);
    row0 = std::clamp(row0, 0, kScreenRows - 1);
    return screen_cells()[static_cast<std::size_t>(row0 * kScreenCols + col0)];
}

std::string screen_text() {
    const auto& cells = screen_state().cells;
    std::string out;
    out.reserve(kScreenRows * (kScreenCols * 3 + 1));
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenCols; ++c)
            append_utf8(out, cp437_to_unicode(cells[r * kScreenCols + c].ch));
        out += '\n';
    }
    return out;
}

std::string screen_attributes() {
    const auto& cells = screen_state().cells;
    std::string out;
    out.reserve(kScreenRows * (kScreenCols * 2 + 1));
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
            const std::uint8_t a = cells[r * kScreenCols + c].attr;
            out += hex_digit(a >> 4);
            out += hex_digit(a);
        }
        out += '\n';
    }
    return out;
}

void set_cursor(int col0, int row0) {
    auto& s = screen_state();
    s.cursor_col0 = std::clamp(col0, 0, kScreenCols - 1);
    s.cursor_row0 = std::clamp(row0, 0, kScreenRows - 1);
}

int cursor_col() {
    return screen_state().cursor_col0;
}
int cursor_row() {
    return screen_state().cursor_row0;
}

void set_cursor_shape(std::uint16_t shape) {
    screen_state().cursor_shape = shape;
}
std::uint16_t cursor_shape() {
    return screen_state().cursor_shape;
}

std::uint8_t video_mode() {
    return screen_state().video_mode;
}
void set_video_mode(std::uint8_t mode) {
    screen_state().video_mode = mode;
}

void get_palette(std::uint8_t index, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    const auto& p = screen_state().palette;
    r = p[index * 3u + 0];
    g = p[index * 3u + 1];
    b = p[index * 3u + 2];
}

void set_palette(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto& p = screen_state().palette;
    p[index * 3u + 0] = r & 63;
    p[index * 3u + 1] = g & 63;
    p[index * 3u + 2] = b & 63;
}

void reset_screen_state() {
    screen_state() = detail::make_start_state();
}

}  // namespace platform
