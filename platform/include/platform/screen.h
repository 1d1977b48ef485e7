#pragma once
// The 80x25 text screen, the BIOS-style console on it, the keyboard and the
// mouse. Everything above platform/ writes cells here; a back end (ncursesw
// terminal or headless) shows them. Columns and rows count from 1 in the
// console calls, from 0 in the cell array.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// The cell array: also the direct-write buffer at B800h.
using CellArray = std::array<Cell, kScreenCols * kScreenRows>;
CellArray& screen_cells();
Cell& cell_at(int col0, int row0);  // 0-based

// BIOS cursor and video state.
void set_cursor(int col0, int row0);
int cursor_col();
int cursor_row();
// Cursor shape as the BIOS keeps it (start line << 8 | end line); 0x2000 hides it.
void set_cursor_shape(std::uint16_t shape);
std::uint16_t cursor_shape();
std::uint8_t video_mode();  // 3 colour text, 7 monochrome
void set_video_mode(std::uint8_t mode);
// VGA colour table: 256 entries of 6-bit red, green, blue.
void get_palette(std::uint8_t index, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);
void set_palette(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Shows the cells on the back end (the terminal, or nothing when headless).
void flush_screen();
// Gives the terminal to a child in its normal mode, and takes it back.
void suspend_screen();
void resume_screen();
bool headless();

// ---- Console: a text window with a cursor and an attribute (the CRT) --------
namespace console {
// Sets the window (1-based, inclusive); ignored when a corner is off the screen.
// Puts the cursor at the window's top-left corner.
void set_window(int left, int top, int right, int bottom);
void get_window(int& left, int& top, int& right, int& bottom);
void go_to(int col, int row);  // window-relative
int where_col();               // window-relative
int where_row();
void set_attribute(std::uint8_t attr);
std::uint8_t attribute();
void set_foreground(std::uint8_t colour);  // above 15: low four bits plus blink
void set_background(std::uint8_t colour);  // low three bits
// Writes at the cursor; wraps at the window's right edge and scrolls the window
// up when the last cell of its last row is passed.
void write_char(std::uint8_t ch);
void write(std::string_view text);
void clear_window();
void insert_line();  // at the cursor row; the window's last row is lost
void delete_line();
void clear_to_end_of_line();
}  // namespace console

// ---- Keyboard and mouse ------------------------------------------------------

// DOS key codes: the BIOS word, scan code in the high byte and character in
// the low byte (e.g. Enter 0x1C0D, Esc 0x011B, F1 0x3B00, Alt+X 0x2D00).
struct InputEvent {
    enum class Kind { key, mouse_down, mouse_up, mouse_move } kind = Kind::key;
    std::uint16_t key = 0;
    int col0 = 0, row0 = 0;   // mouse position (0-based cell)
    std::uint8_t buttons = 0; // bit 0 left, bit 1 right
};
bool event_waiting();
InputEvent read_event();        // waits; flushes the screen first
std::uint16_t read_key();       // waits for a key, dropping mouse events
bool key_pressed();
bool mouse_present();

// Pure decoding of a key-script word ("Enter", "Alt+X", "F10" ...) into its key
// code; false for an unknown name.
bool key_code_from_name(std::string_view name, std::uint16_t& code);

}  // namespace platform
