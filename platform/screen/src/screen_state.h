#pragma once
// Internal to platform/: the one state of the text screen that screen.cpp,
// console.cpp and the back ends share, and the seam between the public calls
// and the back ends. Nothing outside platform/screen/src includes this header.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen.h"

namespace platform::detail {

struct ScreenState {
    CellArray cells{};
    int cursor_col0 = 0, cursor_row0 = 0;  // the BIOS cursor
    std::uint16_t cursor_shape = kCursorNormal;
    std::uint8_t video_mode = 3;
    std::array<std::uint8_t, 256 * 3> palette{};  // r, g, b per entry, 6 bits each
    // The console window, 0-based inclusive, and the console attribute.
    int win_left = 0, win_top = 0, win_right = kScreenCols - 1, win_bottom = kScreenRows - 1;
    std::uint8_t attr = 0x07;
    bool used = false;  // the program wrote to the screen or read a key
};
ScreenState& screen_state();

// What a back end does; the public calls in screen_backend.cpp pick one.
class ScreenBackend {
  public:
    virtual ~ScreenBackend() = default;
    virtual void flush() = 0;
    // keys_only: key_pressed / read_key, which pass over mouse events.
    virtual bool poll(bool keys_only) = 0;
    virtual InputEvent read(bool keys_only) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void shutdown() = 0;  // the orderly end; idempotent
    virtual void redraw() = 0;    // the next flush draws every cell
    virtual void beep() = 0;
    virtual bool mouse() = 0;
    // Whether a key read now can bring an answer (keys_can_answer).
    virtual bool answers_left() { return true; }
};

std::unique_ptr<ScreenBackend> make_headless_backend();
// Headless: why the last key read came from no key script ("" when it came
// from one, or no key was read).
const std::string& headless_stand_in_reason();
// Null when the terminal cannot be taken over (unknown TERM, a terminal that
// cannot place the cursor, no tty), with the reason why.
std::unique_ptr<ScreenBackend> make_terminal_backend(std::string& reason);
// The orderly end of the back end: the last headless screen log, or the
// terminal given back.
void shutdown_backend() noexcept;
// The next flush of the back end in use draws every cell again.
void redraw_backend() noexcept;
// Async-signal-safe: puts the terminal back in the mode it had before the
// terminal back end took it, when it holds it at the moment.
void terminal_crash_restore() noexcept;

}  // namespace platform::detail
