/*
 * Sits between the kit, which counts columns and rows from 1, and the platform layer, which counts
 * them from 0. The drawing functions write into the platform's cells, drop what falls off the
 * screen and do not flush. Labels mark their hot letter with an ampersand, and the label functions
 * here read that mark by the same rules. Input passes through read_input, which returns a
 * pushed-back event before it asks the platform for a new one.
 */
#include "kit/screen_io.h"

#include "kit/commands.h"
#include "platform/dos_text.h"
#include "platform/screen.h"

namespace kit {

namespace {
bool on_screen(int col, int row) {
    return col >= 1 && col <= platform::kScreenCols && row >= 1 && row <= platform::kScreenRows;
}

// The kit's side of the input: where the mouse was last seen, and the one
// event that wait_mouse_release read past the release, kept for the next read.
struct InputState {
    // 0 means no mouse event has been translated yet, as screen positions start at 1.
    int mouse_col = 0;
    int mouse_row = 0;
    bool have_pushback = false;
    KeyEvent pushback;
};
InputState g_input;
}  // namespace

void put_char(int col, int row, std::uint8_t ch, std::uint8_t attr) {
    if (!on_screen(col, row)) return;
    platform::Cell& c = platform::cell_at(col - 1, row - 1);
    c.ch = ch;
    c.attr = attr;
}

// The character stays, so text under a window's shadow remains readable.
void put_attr(int col, int row, std::uint8_t attr) {
    if (!on_screen(col, row)) return;
    platform::cell_at(col - 1, row - 1).attr = attr;
}

void put_text(int col, int row, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        put_char(col + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
    }
}

void fill_rect(int x1, int y1, int x2, int y2, std::uint8_t ch, std::uint8_t attr) {
    for (int r = y1; r <= y2; ++r) {
        for (int c = x1; c <= x2; ++c) put_char(c, r, ch, attr);
    }
}

std::string label_text(std::string_view label) {
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        // The character after the mark is copied unseen, so "Save && &Exit" gives "Save & Exit";
        // an ampersand at the very end is kept as it is.
        if (label[i] == '&' && i + 1 < label.size()) ++i;
        out += label[i];
    }
    return out;
}

// Gives the first marked letter in upper case, or 0 when there is none. In "A && &b" the doubled
// ampersand is skipped as a pair and the result is 'B'.
char label_hot_letter(std::string_view label) {
    for (std::size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return platform::ascii_upper(label[i + 1]);
    }
    return 0;
}

std::uint8_t hot_on(std::uint8_t attr, std::uint8_t hot_attr) {
    // Keeps the background half of attr and takes the foreground half of hot_attr: 0x70 with 0x1E
    // gives 0x7E.
    return static_cast<std::uint8_t>((attr & 0xF0) | (hot_attr & 0x0F));
}

void put_label(int col, int row, std::string_view label, std::uint8_t attr, std::uint8_t hot_attr) {
    bool hot_done = false;
    int x = col;
    for (std::size_t i = 0; i < label.size(); ++i) {
        std::uint8_t a = attr;
        if (label[i] == '&' && i + 1 < label.size()) {
            ++i;
            // Only the first marked letter is coloured, the same one label_hot_letter reports;
            // later marks are just removed.
            if (label[i] != '&' && !hot_done) {
                a = hot_on(attr, hot_attr);
                hot_done = true;
            }
        }
        put_char(x++, row, static_cast<std::uint8_t>(label[i]), a);
    }
}

std::uint16_t normal_cursor_shape() {
    // Mode 7 is the monochrome text mode, which has its own cursor shape.
    return platform::video_mode() == 7 ? platform::kCursorNormalMono : platform::kCursorNormal;
}

void show_cursor(int col, int row, bool block) {
    if (!on_screen(col, row)) {
        hide_cursor();
        return;
    }
    platform::set_cursor(col - 1, row - 1);
    platform::set_cursor_shape(block ? platform::kCursorBlock : normal_cursor_shape());
}

void hide_cursor() {
    platform::set_cursor_shape(platform::kCursorHidden);
}

namespace {

KeyEvent translate(const platform::InputEvent& e) {
    KeyEvent out;
    if (e.kind == platform::InputEvent::Kind::key) {
        // A key leaves the stored mouse position alone.
        out.key = e.key;
        return out;
    }
    out.col = e.col0 + 1;
    out.row = e.row0 + 1;
    g_input.mouse_col = out.col;
    g_input.mouse_row = out.row;
    switch (e.kind) {
        case platform::InputEvent::Kind::mouse_down:
            // The right button decides when both buttons are down.
            out.key = (e.buttons & 0x02) ? kKeyRightPress : kKeyMousePress;
            break;
        case platform::InputEvent::Kind::mouse_up:
            out.key = kKeyMouseRelease;
            break;
        default:
            out.key = kKeyMouseMove;
            break;
    }
    return out;
}

}  // namespace

KeyEvent read_input() {
    if (g_input.have_pushback) {
        g_input.have_pushback = false;
        return g_input.pushback;
    }
    return translate(platform::read_event());
}

bool input_waiting() {
    return g_input.have_pushback || platform::event_waiting();
}

// Drops the pushed-back event too. The platform events are not translated, so the last mouse
// position does not follow the discarded ones.
void discard_input() {
    g_input.have_pushback = false;
    while (platform::event_waiting()) (void)platform::read_event();
}

// Swallows mouse events up to and including the release, so that the next reader does not meet the
// tail of a press already handled.
void wait_mouse_release() {
    for (;;) {
        const KeyEvent e = read_input();
        if (e.key == kKeyMouseRelease) return;
        if (e.key != kKeyMouseMove && e.key != kKeyMousePress && e.key != kKeyRightPress) {
            // A key ends the wait early and is kept for the next read. The single slot is free
            // here, because read_input has just emptied it or found it empty.
            g_input.pushback = e;
            g_input.have_pushback = true;
            return;
        }
    }
}

int last_mouse_col() {
    return g_input.mouse_col;
}
int last_mouse_row() {
    return g_input.mouse_row;
}

}  // namespace kit
