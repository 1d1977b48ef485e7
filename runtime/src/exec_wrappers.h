#pragma once
// The exec wrappers through which the launcher starts every child: each stores
// the child's DOS start error and its whole 16-bit return code (low byte the
// exit code, high byte how it ended) in LastDosError and LastExitCode.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

#include "child_exec.h"
#include "swapping_exec.h"

namespace runtime {

// Runs the command unswapped: through the command processor with "/C " when
// use_command_processor is on, else the command split at its first blank into
// program and arguments.
void ExecPlain(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
               std::uint16_t& exit_code);
// Runs the command through the exec hook (the swapping exec) with a new swap
// file name, then removes the captured listing if one is left.
void ExecSwapped(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
                 std::uint16_t& exit_code);

}  // namespace runtime
