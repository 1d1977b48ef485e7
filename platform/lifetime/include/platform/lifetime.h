#pragma once
// How a program of the DOS machine ends: the exit-procedure chain, stop
// requests (signals and a lost output), the run-time error path, and break.

#include <functional>

namespace platform {

// ---- Exit procedures -----------------------------------------------------------

// Installs a procedure on the exit chain; the chain runs last-installed first,
// once, at every end of the program (terminate, run_time_error, a fatal signal).
void add_exit_procedure(std::function<void()> procedure);
// Ends the process through the exit chain with the exit code; with a stop
// request pending it ends by that request's signal instead. The terminal
// settings of the start are put back.
[[noreturn]] void terminate_program(int exit_code);

// Stop requests: SIGTERM, SIGHUP, SIGINT, and a standard output or standard
// error that can no longer be written (taken as SIGPIPE). The program acts on
// one at its waits (key reads, screen flushes, delays, the end of a child)
// and at stop_point: the exit chain runs, the terminal is given back and the
// program ends by the signal. While requests are held (holds nest; a child
// run and a terminal hand-over hold them too) none is acted on; the last
// release acts on a pending one.
void stop_point();
bool stop_pending();
void hold_stop_requests();
void release_stop_requests();
// True when standard output or standard error is a pipe (or socket) whose
// reader has gone: a program started with it as its output is ended by
// SIGPIPE at its next write.
bool output_reader_gone();
// The run-time error path: records the error number (readable by the exit
// procedures through run_time_error_code), runs the exit chain and ends with
// exit code 3.
[[noreturn]] void run_time_error(int error_number);
int run_time_error_code();  // 0 when the program is not ending on a run-time error

// While break is held, Ctrl-C and Ctrl-\ (SIGINT, SIGQUIT) neither stop this
// program nor reach it; holds nest.
void hold_break();
void release_break();
// Ends the process at once with exit_code: no exit procedure runs and the
// screen is not touched (for a state that no clean-up can repair).
[[noreturn]] void end_at_once(int exit_code);

}  // namespace platform
