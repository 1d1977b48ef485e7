#pragma once
// Runs a child with its standard output sent to a newly created file, for
// the listings of the disk-space estimate. Standard error and the screen stay
// the child's own, and the launcher's standard output is its own again
// afterwards.
//
// Private to the exec room.

#include <cstdint>
#include <string>

namespace runtime {

// Unswapped run. Returns the DOS start error (0 when the child started); the
// return code is read afterwards with last_child_return_code.
[[nodiscard]] std::int16_t RunRedirectedChild(const std::string& command,
                                              bool use_command_processor,
                                              const std::string& output_file);
// Swapped run through the exec hook with the swap-file name given.
[[nodiscard]] std::int16_t RunRedirectedSwappedChild(const std::string& command,
                                                     bool use_command_processor,
                                                     const std::string& swap_file_name,
                                                     const std::string& output_file);

}  // namespace runtime
