#pragma once
// TUVPTAME.BAT in the home directory: the batch file that loads the Tame
// utility, runs its parameters as a command line and unloads Tame again.

#include <cstdint>
#include <string>

namespace files {

inline constexpr const char* kTameBatchFileName = "TUVPTAME.BAT";

// Writes the 14 lines of HomeDirectory + "TUVPTAME.BAT", replacing the old
// file through a temporary file renamed over it. TamePath is put in front of
// the two Tame program names as it stands (a directory ending in "\", or
// empty so that the search path finds Tame). Answers 0, or the DOS error
// code of a failed write (a read-only file is refused with 5).
[[nodiscard]] std::int16_t WriteTameBatchFile(const std::string& HomeDirectory,
                                              const std::string& TamePath);

}  // namespace files
