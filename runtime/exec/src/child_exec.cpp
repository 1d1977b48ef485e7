/*
 * Chooses among four platform starts, by command processor or direct and by piped or not, and
 * keeps the outcome in one shared return code. Each start overwrites that code, so it must be read
 * before the next.
 */
#include "child_exec.h"

namespace runtime {

namespace {

std::uint16_t g_last_return_code = 0;

}  // namespace

std::uint16_t last_child_return_code() {
    return g_last_return_code;
}

void set_last_child_return_code(std::uint16_t code) {
    g_last_return_code = code;
}

std::int16_t run_unswapped_child(const std::string& command, bool use_command_processor,
                                 const platform::ChildOutput* output) {
    platform::ChildResult result;
    // An empty command names no program, so it takes this branch even with the flag off.
    if (use_command_processor || command.empty()) {
        result = output ? platform::run_command_processor_piped(command, *output)
                        : platform::run_command_processor(command);
    } else {
        const std::size_t blank = command.find(' ');
        const std::string program = command.substr(0, blank);
        // The blank stays with the arguments: "A.EXE x y" gives "A.EXE" and " x y".
        const std::string arguments = blank == std::string::npos ? "" : command.substr(blank);
        result = output ? platform::run_program_piped(program, arguments, *output)
                        : platform::run_program(program, arguments);
    }
    g_last_return_code = result.dos_error == 0 ? result.return_code : 0;
    return result.dos_error;
}

}  // namespace runtime
