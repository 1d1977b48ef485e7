#pragma once
// Internal to platform/: the seams between the DOS half (files, processes, exit
// chain; helper A) and the screen half (screen, console, keys, terminal; helper B).
// Nothing outside platform/src includes this header.

namespace platform::detail {

// Defined by the screen half: the final screen log dump and the terminal
// restore at an orderly end. terminate_program calls it after the exit chain.
void shutdown_screen() noexcept;

// Defined by the screen half: an async-signal-safe terminal restore. The fatal
// signal handlers call it before they re-raise the signal.
void restore_terminal_on_crash() noexcept;

// Defined by the DOS half: installs the handlers for SIGSEGV, SIGBUS, SIGABRT,
// SIGFPE, SIGTERM, SIGHUP and SIGINT (once; later calls do nothing). Called by
// add_exit_procedure, and by the screen half when it takes the terminal.
void install_fatal_signal_handlers();

// Defined by the DOS half. A stop request (SIGTERM, SIGHUP, SIGINT) only sets
// a flag in the handler; every wait of the program (key reads and polls,
// screen flushes, delays, the end of a child) calls act_on_stop_request,
// which then runs the exit chain, gives the terminal back and ends the
// program by the signal. Nothing when no request is pending.
bool stop_requested() noexcept;
void act_on_stop_request();

}  // namespace platform::detail
