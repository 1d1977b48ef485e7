#pragma once
// The unswapped exec that every child start of the launcher ends in: the
// command split into program and arguments (or handed whole to the command
// processor), the child started and waited for, its return code kept where
// DOS's get-return-code call finds it.
//
// Internal to runtime/.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace runtime {

// Starts the command unswapped and keeps its return code. With
// use_command_processor the whole command goes to the command processor
// (an empty one starts it interactively); else the command is split at its
// first blank into program and arguments. When output is given, the child's
// standard output and standard error come to it through a pipe and the
// screen stays with the launcher. Answers the DOS start error (0 started).
std::int16_t run_unswapped_child(const std::string& command, bool use_command_processor,
                                 const platform::ChildOutput* output = nullptr);

// What DOS's get-return-code call answers after the last child: low byte the
// exit code, high byte how it ended; 0 when the last start failed.
std::uint16_t last_child_return_code();
void set_last_child_return_code(std::uint16_t code);

}  // namespace runtime
