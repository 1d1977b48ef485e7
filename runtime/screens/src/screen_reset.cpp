/*
 * Returns the console to an empty full screen in grey on black, and waits for a key.
 */
#include "screen_reset.h"

#include "kit/screen_io.h"
#include "platform/screen.h"
#include "shared/screen_draw.h"

namespace runtime {

void ResetScreen() {
    platform::console::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    shared::SetColors(7, 0);
    platform::set_cursor_shape(kit::normal_cursor_shape());
    platform::console::clear_window();
}

// Keys typed ahead are thrown away first, so only a press after the call ends the wait.
void WaitForKey() {
    while (platform::key_pressed()) (void)platform::read_key();
    (void)platform::read_key();
}

}  // namespace runtime
