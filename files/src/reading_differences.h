#pragma once
// Internal to files/: where the editor's reader of an information file and
// the launcher's reader differ, and what that means for a file the editor
// opens. See reading_differences.cpp for the table of both rules side by side.

#include <string>
#include <vector>

namespace files::detail {

// The "Key=value" lines of a file (trimmed, as read) whose value the launcher
// reads otherwise than it would read the line the editor writes for it (the
// editor's lines for the record as read), each with what the editor shows:
// "ProgramConcurrentAccess=300 (the editor shows 44)".
std::vector<std::string> values_the_editor_cannot_show(
    const std::vector<std::string>& file_lines, const std::vector<std::string>& editor_lines);

// What the launcher makes of one value of the key (with its "="), in the
// form its test display shows; empty text for a key the table does not hold.
std::string launcher_reading(const std::string& key, const std::string& value);

// True when the table holds the key and the launcher reads both values alike.
bool launcher_reads_alike(const std::string& key, const std::string& a, const std::string& b);

}  // namespace files::detail
