// Holding off the break keys, and the end that skips every clean-up.

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/lifetime.h"
#include "platform/lifetime_seams.h"

namespace platform {
namespace {

// The hold on the break keys: how many holds are in force, and the actions
// the first one replaced, put back when the last one ends.
struct BreakHold {
    int depth = 0;
    struct sigaction old_int {};
    struct sigaction old_quit {};
};
BreakHold g_break;

}  // namespace

void hold_break() {
    if (g_break.depth++ > 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &g_break.old_int);
    sigaction(SIGQUIT, &ignore, &g_break.old_quit);
}

void release_break() {
    if (g_break.depth == 0 || --g_break.depth > 0) return;
    sigaction(SIGINT, &g_break.old_int, nullptr);
    sigaction(SIGQUIT, &g_break.old_quit, nullptr);
}

void end_at_once(int exit_code) {
    detail::restore_start_terminal();
    std::fflush(stderr);
    _exit(exit_code);
}

}  // namespace platform
