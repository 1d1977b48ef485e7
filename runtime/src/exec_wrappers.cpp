#include "exec_wrappers.h"

#include "launcher_steps.h"
#include "platform/process.h"
#include "runtime_records.h"
#include "shared/dos_files.h"

namespace runtime {

namespace {

// What DOS's get-return-code call answers after the last child.
std::uint16_t g_last_return_code = 0;

// Starts one child unswapped and keeps its return code.
std::int16_t start_child(const std::string& command, bool use_command_processor) {
    platform::ChildResult result;
    if (use_command_processor) {
        result = platform::run_command_processor(command);
    } else {
        const std::size_t blank = command.find(' ');
        const std::string program = command.substr(0, blank);
        const std::string arguments = blank == std::string::npos ? "" : command.substr(blank);
        result = platform::run_program(program, arguments);
    }
    g_last_return_code = result.dos_error == 0 ? result.return_code : 0;
    return result.dos_error;
}

}  // namespace

std::uint16_t last_child_return_code() {
    return g_last_return_code;
}

std::int16_t RunSwappedChild(const std::string& command, bool use_command_processor,
                             const std::string& swap_file_name) {
    // The swapping exec, which moves the launcher's memory out to EMS, XMS or
    // a swap file around the child, is not built yet: the child runs
    // unswapped and no swap file is made.
    (void)swap_file_name;
    return start_child(command.empty() ? std::string() : command,
                       use_command_processor || command.empty());
}

void ExecPlain(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
               std::uint16_t& exit_code) {
    dos_error = start_child(command, use_command_processor);
    exit_code = last_child_return_code();
}

void ExecSwapped(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
                 std::uint16_t& exit_code) {
    RunState& s = run_state();
    NewSwapFileName();
    dos_error = shared::RunWithMouseSaved(command, use_command_processor, shared::ExecStatusProc{},
                                          s.paths.SwapFileName);
    exit_code = last_child_return_code();
    shared::DeleteFileIfPresent(s.paths.ListingFileName);
}

}  // namespace runtime
