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
// ends without having reached CleanupAndExit, removes this run's own in-use
// and user slot files so that they do not block other users.
void ReportRuntimeError();

// DOS-style file tests used across the launcher.
bool file_exists(const std::string& dos_path);  // an existing file, not a directory
void RestoreVideoMode(std::uint16_t mode);
[[noreturn]] void ReturnToStartDrive();

}  // namespace runtime
