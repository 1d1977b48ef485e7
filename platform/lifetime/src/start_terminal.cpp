// The terminal settings in force when the program started, and putting them
// back.
//
// A child may leave the terminal raw, without echo or without the CR-to-NL
// mapping of Enter (an editor killed half-way, "stty raw -echo"). The user's
// shell would then be unusable after the program ends. So the settings of the
// controlling terminal are read once, as early as the program installs its
// exit chain or starts its first child, and written back after every child
// and at every end of the program, the crash path included. The terminal back
// end, which holds the terminal in its own mode while it draws, takes its
// mode back afterwards as it does after any hand-over.
//
// Only a program in the terminal's foreground process group changes the
// settings: from the background the change would stop it with SIGTTOU, and
// the terminal belongs to whoever is in front.

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/lifetime_seams.h"

namespace platform::detail {
namespace {

// The terminal as the program found it, in one place.
struct StartTerminal {
    termios settings{};
    int fd = -1;  // the terminal read at start; -1 when the program has none
    volatile std::sig_atomic_t known = 0;
    bool looked = false;
};
StartTerminal g_start;

bool in_foreground() noexcept {
    return tcgetpgrp(g_start.fd) == getpgrp();
}

bool same_settings(const termios& a, const termios& b) noexcept {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag) {
        return false;
    }
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return true;
}

}  // namespace

void remember_start_terminal() noexcept {
    if (g_start.looked) return;
    g_start.looked = true;
    for (int fd : {0, 1, 2}) {
        if (isatty(fd) && tcgetattr(fd, &g_start.settings) == 0) {
            g_start.fd = fd;
            g_start.known = 1;
            return;
        }
    }
}

void restore_start_terminal() noexcept {
    if (!g_start.known || !in_foreground()) return;
    termios now{};
    if (tcgetattr(g_start.fd, &now) == 0 && same_settings(now, g_start.settings)) return;
    tcsetattr(g_start.fd, TCSANOW, &g_start.settings);
}

bool give_child_start_input(termios& held) noexcept {
    if (!g_start.known || !in_foreground() || tcgetattr(g_start.fd, &held) != 0) return false;
    // Input as at start (echo, line editing, Enter as a new line); output as
    // the screen's owner has it, so that what it draws meanwhile lands right.
    termios child = held;
    child.c_iflag = g_start.settings.c_iflag;
    child.c_lflag = g_start.settings.c_lflag;
    for (int i = 0; i < NCCS; ++i) child.c_cc[i] = g_start.settings.c_cc[i];
    if (same_settings(child, held)) return false;
    return tcsetattr(g_start.fd, TCSANOW, &child) == 0;
}

void take_back_input(const termios& held) noexcept {
    if (g_start.known && in_foreground()) tcsetattr(g_start.fd, TCSANOW, &held);
}

}  // namespace platform::detail
