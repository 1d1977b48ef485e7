#pragma once
// The seams between how a program ends (the exit chain, stop requests, the
// terminal's start settings) and the rooms of platform/ above it: the screen,
// which the exit chain and the fatal-signal handlers must give back, and the
// child processes, which hand the terminal over. Only platform/ sees this
// header.

#include <termios.h>

namespace platform::detail {

// Defined by the screen room: the final screen log dump and the terminal
// restore at an orderly end. terminate_program calls it after the exit chain.
void shutdown_screen() noexcept;

// Defined by the screen room: an async-signal-safe terminal restore. The fatal
// signal handlers call it before they re-raise the signal.
void restore_terminal_on_crash() noexcept;

// Defined by the exit chain: installs the handlers for SIGSEGV, SIGBUS, SIGABRT,
// SIGFPE, SIGTERM, SIGHUP and SIGINT (once; later calls do nothing). Called by
// add_exit_procedure, and by the screen room when it takes the terminal.
void install_fatal_signal_handlers();

// Defined by the exit chain. A stop request (SIGTERM, SIGHUP, SIGINT) only sets
// a flag in the handler; every wait of the program (key reads and polls,
// screen flushes, delays, the end of a child) calls act_on_stop_request,
// which then runs the exit chain, gives the terminal back and ends the
// program by the signal. Nothing when no request is pending.
// A standard output or standard error that can no longer be written (a
// closed pipe, a full disk) counts as a stop request too, by SIGPIPE, so a
// run whose output is gone ends as a piped command does, in good order.
// While stop requests are held (a child runs, the terminal is handed over)
// none is acted on.
bool stop_requested() noexcept;
void act_on_stop_request();

// Defined with the exit chain. The controlling terminal's settings at start
// (read by the first call; later calls do nothing) and putting them back;
// restore is async-signal-safe and does nothing outside the foreground.
void remember_start_terminal() noexcept;
void restore_start_terminal() noexcept;
// Around a child whose output is piped while this program keeps the screen:
// the child gets the start settings' input side (echo, line editing, Enter
// as a new line); held receives the settings to take back afterwards. False
// when nothing was changed (then nothing is to be taken back).
bool give_child_start_input(termios& held) noexcept;
void take_back_input(const termios& held) noexcept;

// Defined by the screen room: the next flush draws every cell again (what a
// child echoed over the screen is painted over).
void redraw_whole_screen() noexcept;

}  // namespace platform::detail
