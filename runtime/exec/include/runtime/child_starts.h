#pragma once
// The launcher's child starts, unswapped and swapped, for a program outside
// the launcher that drives them: the swap benchmark times a start swapped to
// disk, EMS and XMS against an unswapped one. The launcher's own rooms reach
// the same calls through the exec room's headers, which include this one.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "shared/dos_files.h"

namespace runtime {

// ---- Starting a child ------------------------------------------------------------

// Starts the command unswapped and keeps its return code. With
// use_command_processor the whole command goes to the command processor
// (an empty one starts it interactively); else the command is split at its
// first blank into program and arguments. When output is given, the child's
// standard output and standard error come to it through a pipe and the
// screen stays with the launcher. Answers the DOS start error (0 started).
[[nodiscard]] std::int16_t run_unswapped_child(const std::string& command,
                                               bool use_command_processor,
                                               const platform::ChildOutput* output = nullptr);

// Runs the command with the launcher swapped out. 0 when the child was
// started (its return code is read afterwards with last_child_return_code),
// else the DOS start error; 1 when the swap-out failed; -5 when no swap
// space could be prepared; kCommandTooLong when the arguments do not fit the
// command tail a program receives.
[[nodiscard]] std::int16_t RunSwappedChild(const std::string& command, bool use_command_processor,
                                           const shared::ExecStatusProc& status,
                                           const std::string& swap_file_name);

// Turns on or off the notices a swapped start writes while the image goes
// out and comes back; a swap to EMS or XMS turns them off itself.
void SetSwapMessages(bool on);

// ---- What a swap depends on --------------------------------------------------------

// Looks the XMS driver up (start-up): found only on DOS 3 or later.
void InitXmsDriver();

// Bytes the launcher holds: its program block and its environment block,
// with the memory control block of each.
std::uint32_t GetLauncherMemorySize();

// Sets this run's UseXMSForExecSwap switch, as the key of that name in
// TUVKPRO.INI sets it: without it a swap never goes to XMS.
void SetXmsForExecSwap(bool on);

}  // namespace runtime
