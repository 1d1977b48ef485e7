/*
 * Runs a child command directly or with a swap file, and returns its start error and return code
 * through the reference arguments.
 */
#include "exec_wrappers.h"

#include "child_exec.h"
#include "launcher_steps.h"
#include "runtime_records.h"
#include "shared/dos_files.h"

namespace runtime {

void ExecPlain(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
               std::uint16_t& exit_code) {
    dos_error = run_unswapped_child(command, use_command_processor);
    exit_code = last_child_return_code();
}

void ExecSwapped(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
                 std::uint16_t& exit_code) {
    RunState& s = run_state();
    // Must come before the exec, which is handed SwapFileName.
    NewSwapFileName();
    dos_error = shared::RunWithMouseSaved(command, use_command_processor, shared::ExecStatusProc{},
                                          s.paths.SwapFileName);
    // Read straight after the child, before another one can replace it.
    exit_code = last_child_return_code();
    shared::DeleteFileIfPresent(s.paths.ListingFileName);
}

}  // namespace runtime
