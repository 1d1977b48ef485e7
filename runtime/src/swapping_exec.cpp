#include "swapping_exec.h"

#include "child_exec.h"

namespace runtime {

std::int16_t RunSwappedChild(const std::string& command, bool use_command_processor,
                             const std::string& swap_file_name) {
    // Work in progress: the child runs unswapped.
    (void)swap_file_name;
    return run_unswapped_child(command, use_command_processor || command.empty());
}

}  // namespace runtime
