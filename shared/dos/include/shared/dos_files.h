#pragma once
// File and directory routines the three programs share: file size, deleting a
// file that may be read-only, testing and creating directory paths without
// disturbing the current directories, disk space, draining a key, and the one
// hook through which the launcher starts its swapped children.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shared {

// Status procedure of a swapped exec: stage 0 to 3 and a value.
using ExecStatusProc = std::function<void(std::uint8_t stage, std::uint16_t value)>;

// Starts a child: command, use the command processor, status procedure (may be
// empty), swap-file name. Returns the DOS error of the start (0 when the child
// was started) or -5 when no swap space could be prepared.
using ExecHook =
    std::function<std::int16_t(const std::string& command, bool use_command_processor,
                               const ExecStatusProc& status, const std::string& swap_file_name)>;

// Empty until the launcher sets it, before it runs any child.
extern ExecHook ExecRoutine;

// Size of the first ordinary or read-only file a search for name finds (not
// hidden, system or a directory); 0 when none. Clamped to 0x7FFFFFFF, so that a
// file of 2 GiB or more never reads as a wrapped or negative 32-bit size.
std::int32_t GetFileSize(std::string_view name);

// Reads and drops one waiting key press; never waits.
void FlushKey();
// Reads and drops every key press and mouse event that is waiting; never
// waits. Before a question, so that keys typed while the program was busy
// cannot answer a question the user has not seen.
void DiscardTypeAhead();

// Clears the attributes of an existing file and deletes it; nothing for an
// empty name, a missing file or a directory. A failing delete is a run-time error.
void DeleteFileIfPresent(std::string_view name);

// Runs a child through ExecRoutine with the swap-file name whole.
// The mouse and the terminal are handed to the child and taken back by the
// platform's child hand-over. Without ExecRoutine: kDosInvalidFunction (1).
[[nodiscard]] std::int16_t RunWithMouseSaved(const std::string& command, bool use_command_processor,
                                             const ExecStatusProc& status,
                                             std::string_view swap_file_name);

// Bytes per cluster, total and free bytes of a drive letter. False (out values
// untouched) for an invalid or phantom drive. Figures are clamped to 0x7FFFFFFF.
bool GetDiskSpace(char drive, std::int32_t& bytes_per_cluster, std::int32_t& total_bytes,
                  std::int32_t& free_bytes);

// True when path names a directory that can be made current; every current
// drive and directory is as before afterwards. Never touches a phantom drive.
bool DirectoryExists(std::string_view path);

// Creates every missing level of path. An invalid drive is a run-time error;
// other failures are silent (test the result with DirectoryExists).
void MakeDirectoryPath(std::string_view path);

}  // namespace shared
