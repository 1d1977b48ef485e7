#pragma once
// Text files of the DOS machine: lines ended by CR LF, read up to Ctrl-Z,
// rewritten whole through a work file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Text files -------------------------------------------------------------------

// Reads a text file as lines: CR LF or LF line ends, stops at Ctrl-Z. A line
// longer than max_line is cut there, the rest of it dropped (as a 255-character
// string variable reads it).
[[nodiscard]] std::int16_t read_text_lines(std::string_view dos_path,
                                           std::vector<std::string>& lines,
                                           std::size_t max_line = 255);
// Writes lines, each ended by CR LF, to a temporary file in the same directory
// and renames it over dos_path, so a failed write never loses the old file.
[[nodiscard]] std::int16_t write_text_file_atomically(std::string_view dos_path,
                                                      const std::vector<std::string>& lines);

}  // namespace platform
