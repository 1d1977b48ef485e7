#pragma once
// The error path of the run proper and the showing of message numbers.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

#include "message_numbers.h"

namespace runtime {

// Cleanup kinds of AbortRun: the signal file the failing step owns.
enum CleanupKind : std::uint8_t {
    kCleanupNone = 0,
    kCleanupCompression = 1,    // the .CSF signal
    kCleanupDecompression = 2,  // the .DSF signal
    kCleanupListing = 3,        // the .DIR listing
};
// Exit kinds of CleanupAndExit.
enum ExitKind : std::uint8_t {
    kExitNormal = 0,
    kExitKeepSelective = 1,  // the .SXT file belongs to another user's run
    kExitChildFailed = 2,
};

// Shows the message (nothing for message 1), deletes the signal of the
// cleanup kind and ends through the common exit path with exit code 2 (0 for
// the quiet message 1, which ends a packing-and-unpacking-only run). A
// detail (what was looked for, and where it came from) follows a library
// message's text after an empty line.
[[noreturn]] void AbortRun(MessageNumber number, std::int16_t code, std::uint8_t cleanup_kind,
                           std::uint8_t exit_kind, const std::string& detail = {});
// Shows the banner window and the message; returns once the box is closed.
void ShowMessageNumber(MessageNumber number, std::int16_t code, const std::string& detail = {});
// Shows the message of a run-time error code (with code 0).
void MapRuntimeErrorToMessage(int runtime_error_code);
// The screen behind every message: a grey backdrop and the banner window.
void ShowBannerWindow();

// The launcher's stops before the run proper: the message, then exit code 1.
[[noreturn]] void stop_with_message(MessageNumber number);

}  // namespace runtime
