#pragma once
// Child processes of the DOS machine on Linux: programs and the command
// processor run with the terminal handed over or with their output piped, and
// the redirection of the children's standard output.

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

// As run_program and run_host_program, for a caller that has nothing left
// to do once the program ends (a command processor's last command): the
// program takes this process's place, with the arguments, environment,
// directory, standard handles and signal dispositions run_program would
// give it, so its end is this process's end, exit status or signal alike.
// Returns only when the program cannot be started, with the DOS start error
// run_program would report; this process is then as it was.
[[nodiscard]] std::int16_t replace_with_program(std::string_view dos_program,
                                                std::string_view command_tail);
[[nodiscard]] std::int16_t replace_with_host_program(const std::string& host_program,
                                                     std::string_view command_tail);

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
[[nodiscard]] std::int16_t begin_child_output_redirection(std::string_view dos_path);
void end_child_output_redirection();

}  // namespace platform
