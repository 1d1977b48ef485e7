#pragma once
// The common exit path and the deletions it and the error path share.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

namespace runtime {

// Deletes this run's slot, selective, listing and list files, restores the
// screen, returns to the root of the start drive and ends the process with
// the run's exit code (0 unless the error path set another).
[[noreturn]] void CleanupAndExit(std::uint8_t exit_kind);

// In network mode: the .CSF / .DSF signal, if present. Outside it: nothing.
void DeleteCompressionSignal();
void DeleteDecompressionSignal();
// The .DIR listing, if present, in every mode.
void DeleteDirectoryListing();

// The exit procedure: shows the message of a run-time error and, when the run
// ends without having reached CleanupAndExit (a run-time error, a stop, a
// headless key script used up), gives up what the run holds.
void ReportRuntimeError();

// Deletes what this run made and holds, as CleanupAndExit would: its packing
// or unpacking signal, its in-use and user slot files, the selective signal
// it made, and the work files it reserved (lists, listings, batch file). Only files this run made,
// and failures are passed over: it runs on ends where no second error may start. Nothing once
// CleanupAndExit has begun.
void release_what_the_run_holds();

// DOS-style file tests used across the launcher.
bool file_exists(const std::string& dos_path);  // an existing file, not a directory
void RestoreVideoMode(std::uint16_t mode);
[[noreturn]] void ReturnToStartDrive();

}  // namespace runtime
