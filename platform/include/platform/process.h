#pragma once
// Child processes, the exit-procedure chain, the clock, memory figures and the
// environment probes of the DOS machine on Linux.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Child processes -----------------------------------------------------------

struct ChildResult {
    std::int16_t dos_error = 0;  // 0 when the child started; else the DOS start error
    // Low byte the exit status; high byte 0 normal, 1 SIGINT, 2 any other signal.
    std::uint16_t return_code = 0;
};

// Splits a DOS command tail at blanks, double-quoted runs kept together
// (quotes removed), as argv words. No text ever reaches a shell.
std::vector<std::string> split_command_tail(std::string_view tail);

// Runs a program given by DOS path (".COM"/".EXE": any host executable, ELF or
// "#!" script, even without its execute bit) with a DOS command tail, in the
// current DOS directory, with the terminal handed over in its normal mode.
// ".BAT"/".BTM" go to the command processor. Start failures (missing file,
// not a program) come back as dos_error, never as an exit code.
ChildResult run_program(std::string_view dos_program, std::string_view command_tail);
// Same, for a program given by host path (the bundled command processor).
ChildResult run_host_program(const std::string& host_program, std::string_view command_tail);

// Runs the command processor with "/C" and the whole line as one argument,
// so that quotes and blanks in the line reach it as written. A missing
// processor is a start error (file not found).
ChildResult run_command_processor(std::string_view line);

// Receives what a piped child writes, in the order written.
using ChildOutput = std::function<void(std::string_view bytes)>;
// As run_program and run_command_processor, but the child's standard output
// and standard error go through one pipe to output, and the screen stays with
// this program (the terminal is not handed over). The child's standard input
// is this program's. The run is over when the child has ended and its output
// has been taken, even if a grandchild still holds the pipe.
ChildResult run_program_piped(std::string_view dos_program, std::string_view command_tail,
                              const ChildOutput& output);
ChildResult run_command_processor_piped(std::string_view line, const ChildOutput& output);

// The command processor: COMSPEC in DOS form, or the bundled one. Returns the
// host path of the program to run (empty when it does not exist).
std::string command_processor_host_path();

// Standard output of the children: while a redirection is in force, every
// child started gets the file as its standard output (handle 1), as a DOS
// child inherits the file its parent forced onto handle 1. Standard error and
// the launcher's own screen stay where they are. Starting one creates the file
// (an existing one is emptied) and gives its DOS error when that fails.
std::int16_t begin_child_output_redirection(std::string_view dos_path);
void end_child_output_redirection();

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

// ---- Clock ----------------------------------------------------------------------

// Waits ms milliseconds; instant when TUVK_FAST=1.
void delay_ms(unsigned ms);
bool fast_clock();
// BIOS tick count (18.2 per second) since midnight, local time.
std::uint32_t bios_ticks();

// ---- Memory and probes --------------------------------------------------------

// The largest free conventional memory block in bytes (TUVK_FREE_MEMORY, default 600000).
std::uint32_t largest_free_block();

struct Probes {
    std::uint16_t dos_version = 0x0616;  // major*256 + minor as DOS reports it (6.22)
    std::uint16_t desqview = 0;          // DESQview version word, 0 when absent
    bool time_slice = true;              // Linux always counts as a time-slice host
    std::uint16_t windows = 0;           // Windows version word, 0 when absent
    bool ipx = false;
    bool redirector = false;
    bool netware = false;
    bool cdrom = false;
};
// From TUVK_PROBES, e.g. "desqview=2.26,os2=20.10,windows=3.1,ipx,redirector".
// os2=M.m sets dos_version to M*256+m.
const Probes& probes();
void reload_probes();  // for tests after changing the environment

}  // namespace platform
