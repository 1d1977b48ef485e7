#pragma once
// The swapping exec: the routine behind the exec hook.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

namespace runtime {

// Its result is the DOS start error (0 when the child started); the return
// code is read afterwards with last_child_return_code, as DOS keeps it.
std::int16_t RunSwappedChild(const std::string& command, bool use_command_processor,
                             const std::string& swap_file_name);

}  // namespace runtime
