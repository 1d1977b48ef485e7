// Do-nothing stand-ins for the screen half's seams, so that programs and tests
// that never start the screen link without it. The screen half's own (strong)
// definitions replace these wherever its objects are linked in.

#include "internal.h"
#include "platform/screen.h"

namespace platform {
namespace detail {
__attribute__((weak)) void shutdown_screen() noexcept {}
__attribute__((weak)) void restore_terminal_on_crash() noexcept {}
}  // namespace detail
__attribute__((weak)) void suspend_screen() {}
__attribute__((weak)) void resume_screen() {}
}  // namespace platform
