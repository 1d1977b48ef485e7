#pragma once
// The 80x25 text screen, the BIOS-style console on it, the keyboard and the
// mouse. Everything above platform/ writes cells here; a back end (ncursesw
// terminal or headless) shows them. Columns and rows count from 1 in the
// console calls, from 0 in the cell array.
//
// Back end: headless when TUVK_UI=headless or standard output is not a
// terminal, else the terminal. The terminal is taken over lazily, at the first
// flush_screen, key read or key poll, so a program that never shows a screen
// (the command processor, ziptool) leaves the terminal alone.
//
// Headless keys come from the script file named by TUVK_KEYS: words separated
// by blanks or line ends, "#" to the end of a line is a comment.
//   Enter Esc Tab BTab Up Down Left Right Home End PgUp PgDn Ins Del BkSp Space
//   F1..F12  Shift+F1..F12  Ctrl+F1..F12  Alt+F1..F12
//   Alt+X (letters, digits, - and =)  Ctrl+X (letters)
//   Ctrl+Left Ctrl+Right Ctrl+Home Ctrl+End Ctrl+PgUp Ctrl+PgDn Ctrl+Enter Ctrl+BkSp
//   "text"                 every character typed as it stands (UTF-8 in the
//                          file, typed as its CP437 character)
//   Click(col,row)         left button pressed and released at the cell;
//   RightClick(col,row)    col 1..80 and row 1..25, 1-based like the console
//   Drag(c1,r1,c2,r2)      left button pressed at (c1,r1), the mouse moved to
//                          (c2,r2) and the button released there
// Names are matched without regard to case. A script with an unknown word
// stops the program at its first key read or poll: a message on stderr and
// exit code 3 (through the exit chain).
//
// A script key is "pressed" when the program waits for one: a blocking read
// takes the next one. key_pressed()/event_waiting() answer false (so FlushKey
// drops nothing) until the program has polled 100 times in a row without
// reading (a polling wait); then they answer true. Once the script is used up
// every read answers Esc; the 51st such read ends the program with exit code 3
// and a line on stderr, so no test can hang. A child program that uses the
// screen (started between suspend_screen and resume_screen) goes on with the
// same script where its parent stands, and the parent goes on after it.
//
// TUVK_SCREEN_LOG / TUVK_ATTR_LOG (headless only): files to which the screen
// is appended as 25 lines (text as UTF-8 / 160 upper-case hex digits of
// attribute bytes), then a line of 80 dashes: each time the program waits for
// a key, and once at exit when the program used the screen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
Cell& cell_at(int col0, int row0);  // 0-based; clamped onto the screen

// The screen as text: 25 lines of 80 characters (CP437 shown as UTF-8), each
// ending in "\n"; and the attributes: 25 lines of 160 upper-case hex digits.
// These are the lines the headless logs receive.
std::string screen_text();
std::string screen_attributes();

// BIOS cursor and video state.
void set_cursor(int col0, int row0);  // clamped onto the screen
int cursor_col();
int cursor_row();
// Cursor shape as the BIOS keeps it (start line << 8 | end line); bit 13 (0x2000)
// hides it. The window kit's normal cursor is kCursorNormal in colour modes.
constexpr std::uint16_t kCursorNormal = 0x0607;
constexpr std::uint16_t kCursorNormalMono = 0x0B0C;
constexpr std::uint16_t kCursorBlock = 0x0007;
constexpr std::uint16_t kCursorHidden = 0x2000;
void set_cursor_shape(std::uint16_t shape);
std::uint16_t cursor_shape();
std::uint8_t video_mode();  // 3 colour text (start value), 7 monochrome
void set_video_mode(std::uint8_t mode);
// VGA colour table (DAC): 256 entries of 6-bit red, green, blue. Starts as the
// VGA text-mode default: entries 0-63 the 64 EGA colours (rgbRGB bits), repeated
// in 64-127, 128-191 and 192-255. Values above 63 keep their low six bits.
// The terminal does not show palette changes (changing a real terminal's colours
// would outlive a crash); the model answers reads and writes as the VGA does.
void get_palette(std::uint8_t index, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);
void set_palette(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Back to the start state: blank cells in 07h, cursor 0,0 normal shape, mode 3,
// default palette, console window the whole screen with attribute 07h (for tests).
void reset_screen_state();

// Shows the cells on the back end (the terminal, or nothing when headless).
// Called before every key wait and poll; delays should call it before waiting.
void flush_screen();
// Gives the terminal to a child in its normal mode, and takes it back (the
// whole screen is drawn again). Nothing when headless or not yet taken over.
// Calls nest: the terminal comes back at the resume that matches the first
// suspend.
void suspend_screen();
void resume_screen();
bool headless();
// True when a question asked now can get an answer: on a terminal a person
// is there; headless only while the key script has keys left (past its end
// every read answers Esc, and a question that Esc does not end would end
// the program).
bool keys_can_answer();
// Writes a box the program shows as one line on standard error, "title:
// text", so that scripts and logs see what a screen would have shown:
// headless at once; on a terminal once the screen is given back at the end,
// the boxes in the order shown. CR and LF in the text join its lines with a
// blank; blanks around the title and runs of blanks are dropped; CP437 is
// written as UTF-8.
void report_box(std::string_view title, std::string_view text);
// Writes what a child wrote into a window of the screen on standard error
// beside the boxes (headless at once, on a terminal once the screen is given
// back): each of its lines, "title: line", its bytes as the child wrote them
// (host text, not CP437). Empty lines are left out.
void report_child_output(std::string_view title, std::string_view bytes);
// Headless only, after a question: when the key that answered it came from
// no key script (none given, or the script used up), writes "title:
// answered ANSWER" and why on standard error, so a log shows what was decided
// without anyone being asked.
void report_answer(std::string_view title, std::string_view answer);
// Re-reads TUVK_UI, TUVK_KEYS, TUVK_SCREEN_LOG, TUVK_ATTR_LOG and starts the
// key script from its beginning (for tests; never while the terminal is taken).
void reload_screen_settings();
void beep();

// ---- Console: a text window with a cursor and an attribute (the CRT) --------
// The console's cursor is the BIOS cursor. Its rules, which the drawing routines rely on:
// writing puts the character at the cursor in the console attribute; after the
// window's right edge the cursor goes to the first column of the next row; past
// the window's last row the window scrolls up one row at once (the new last row
// blank in the console attribute), so writing the last cell of the window
// scrolls it. Characters 7 (bell), 8 (back one column, not past the window's
// left edge), 10 (next row, scrolling at the bottom) and 13 (first column) act
// as controls, as the CRT does; every other code is written as its glyph.
namespace console {
// Sets the window (1-based, inclusive); ignored when a corner is off the screen
// or the corners are crossed. Puts the cursor at the window's top-left corner.
void set_window(int left, int top, int right, int bottom);
void get_window(int& left, int& top, int& right, int& bottom);
void go_to(int col, int row);  // window-relative; ignored outside the window
int where_col();               // window-relative
int where_row();
void set_attribute(std::uint8_t attr);
std::uint8_t attribute();
void set_foreground(std::uint8_t colour);  // above 15: low four bits plus blink
void set_background(std::uint8_t colour);  // low three bits; blink kept
void write_char(std::uint8_t ch);
void write(std::string_view text);  // CP437 bytes
void clear_window();                // blanks in the attribute; cursor to 1,1
void insert_line();                 // blank row at the cursor row; the window's last row is lost
void delete_line();                 // the cursor row goes; a blank row comes in at the bottom
void clear_to_end_of_line();        // cursor to the window's right edge; cursor stays
}  // namespace console

// ---- Keyboard and mouse ------------------------------------------------------

// DOS key codes: the BIOS word, scan code in the high byte and character in
// the low byte (e.g. Enter 0x1C0D, Esc 0x011B, F1 0x3B00, Alt+X 0x2D00).
namespace keys {
constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kTab = 0x0F09, kShiftTab = 0x0F00;
constexpr std::uint16_t kBackspace = 0x0E08, kSpace = 0x3920;
constexpr std::uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
constexpr std::uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr std::uint16_t kIns = 0x5200, kDel = 0x5300;
constexpr std::uint16_t kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlHome = 0x7700,
                        kCtrlEnd = 0x7500, kCtrlPgUp = 0x8400, kCtrlPgDn = 0x7600;
constexpr std::uint16_t kCtrlEnter = 0x1C0A, kCtrlBackspace = 0x0E7F;
// F1..F12 alone and with Shift, Ctrl, Alt (0 for n outside 1..12).
constexpr std::uint16_t function_key(int n) {
    return n < 1 || n > 12 ? 0 : n <= 10 ? (0x3A + n) << 8 : (0x84 + n - 10) << 8;
}
constexpr std::uint16_t shift_function_key(int n) {
    return n < 1 || n > 12 ? 0 : n <= 10 ? (0x53 + n) << 8 : (0x86 + n - 10) << 8;
}
constexpr std::uint16_t ctrl_function_key(int n) {
    return n < 1 || n > 12 ? 0 : n <= 10 ? (0x5D + n) << 8 : (0x88 + n - 10) << 8;
}
constexpr std::uint16_t alt_function_key(int n) {
    return n < 1 || n > 12 ? 0 : n <= 10 ? (0x67 + n) << 8 : (0x8A + n - 10) << 8;
}
}  // namespace keys
// Alt with a letter (either case), a digit, "-" or "="; 0 for any other.
std::uint16_t alt_key_code(char ch);
// Ctrl with a letter (either case): scan code and 1..26; 0 for any other.
std::uint16_t ctrl_key_code(char ch);
// A plain typed CP437 character: the US keyboard's scan code (0 for a
// character no key gives) and the character.
std::uint16_t key_code_for_char(std::uint8_t ch);

struct InputEvent {
    enum class Kind { key, mouse_down, mouse_up, mouse_move } kind = Kind::key;
    std::uint16_t key = 0;
    int col0 = 0, row0 = 0;  // mouse position (0-based cell)
    // mouse_down / mouse_up: the button that changed; mouse_move: the buttons
    // held (moves are reported only while a button is held). Bit 0 left, bit 1 right.
    std::uint8_t buttons = 0;
    bool operator==(const InputEvent&) const = default;
};
bool event_waiting();      // never waits; flushes the screen first
InputEvent read_event();   // waits; flushes the screen first
std::uint16_t read_key();  // waits for a key, dropping mouse events
bool key_pressed();        // never waits; a key (not a mouse event) is waiting
bool mouse_present();      // terminal: the terminal reports the mouse; headless: true

// Pure decoding of a key-script word ("Enter", "Alt+X", "F10" ...) into its key
// code; false for an unknown name. Quoted texts and clicks are not names.
bool key_code_from_name(std::string_view name, std::uint16_t& code);
// Pure decoding of a whole key script into events. False with a message in
// error (naming the word and its line) for an unknown word, a bad click
// position or an unterminated text.
bool parse_key_script(std::string_view script, std::vector<InputEvent>& events, std::string& error);

}  // namespace platform
