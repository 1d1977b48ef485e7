#pragma once
// The kit's access to the text screen and the input: cells written with
// clipping, labels with hot letters, the cursor, and input events turned
// into key codes. Widgets draw only through these calls.
//
// Screen positions here are 1-based columns 1..80 and rows 1..25.

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// ---- Drawing ---------------------------------------------------------------
void put_char(int col, int row, std::uint8_t ch, std::uint8_t attr);
void put_attr(int col, int row, std::uint8_t attr);
// Writes as much of the text as lies on the screen.
void put_text(int col, int row, std::string_view text, std::uint8_t attr);
void fill_rect(int x1, int y1, int x2, int y2, std::uint8_t ch, std::uint8_t attr);

// Labels mark their hot letter with "&" ("O&k"). The shown text drops the "&";
// a "&&" shows one "&".
std::string label_text(std::string_view label);
// The hot letter upper-cased, or 0 when the label has none.
char label_hot_letter(std::string_view label);
// The hot letter is drawn with the foreground of hot_attr on the background of attr.
void put_label(int col, int row, std::string_view label, std::uint8_t attr, std::uint8_t hot_attr);
std::uint8_t hot_on(std::uint8_t attr, std::uint8_t hot_attr);

// Cursor: the kit's normal shape at a position, an insert (block) shape, or hidden.
void show_cursor(int col, int row, bool block = false);
void hide_cursor();
std::uint16_t normal_cursor_shape();

// ---- Input -------------------------------------------------------------------
struct KeyEvent {
    std::uint16_t key = 0;
    int col = 0, row = 0;  // mouse position for mouse events (1-based)
};
// Waits for the next event: a key word or one of the mouse key codes.
KeyEvent read_input();
bool input_waiting();
// Drops every event that is waiting (never waits).
void discard_input();
// Reads events until the mouse button is released (a key also ends the wait,
// so a lost release never hangs a program).
void wait_mouse_release();
// Where the last mouse event happened.
int last_mouse_col();
int last_mouse_row();

}  // namespace kit
