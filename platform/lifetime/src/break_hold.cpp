// Holding off the break keys, and the end that skips every clean-up.

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/lifetime.h"
#include "platform/lifetime_seams.h"

namespace platform {
namespace {

int g_hold_depth = 0;
struct sigaction g_old_int {};
struct sigaction g_old_quit {};

}  // namespace

void hold_break() {
    if (g_hold_depth++ > 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &g_old_int);
    sigaction(SIGQUIT, &ignore, &g_old_quit);
}

void release_break() {
    if (g_hold_depth == 0 || --g_hold_depth > 0) return;
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGQUIT, &g_old_quit, nullptr);
}

void end_at_once(int exit_code) {
    detail::restore_start_terminal();
    std::fflush(stderr);
    _exit(exit_code);
}

}  // namespace platform
