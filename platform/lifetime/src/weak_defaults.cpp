// Do-nothing stand-ins for the screen room's exit seams, so that a program that
// never uses the screen (a command-line tool) links without the screen code.
// The screen room's own (strong) definitions live with the cell array and
// replace these in every program that draws.

#include "platform/lifetime_seams.h"

namespace platform::detail {
__attribute__((weak)) void shutdown_screen() noexcept {}
__attribute__((weak)) void restore_terminal_on_crash() noexcept {}
__attribute__((weak)) void redraw_whole_screen() noexcept {}
}  // namespace platform::detail
