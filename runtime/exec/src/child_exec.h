#pragma once
// The unswapped exec that every child start of the launcher ends in: the
// command split into program and arguments (or handed whole to the command
// processor), the child started and waited for, its return code kept where
// DOS's get-return-code call finds it.
//
// Private to the exec room.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "runtime/child_starts.h"

namespace runtime {

// The unswapped start itself, run_unswapped_child, is declared in
// runtime/child_starts.h.

// What DOS's get-return-code call answers after the last child: low byte the
// exit code, high byte how it ended; 0 when the last start failed.
std::uint16_t last_child_return_code();
void set_last_child_return_code(std::uint16_t code);

}  // namespace runtime
