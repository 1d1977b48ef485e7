#pragma once
// The launcher's reading rules for TUVKPRO.INI, one line at a time. The file
// reading itself is LoadSettingsFile (settings_file.cpp).
//
// Internal to runtime/.

#include <string_view>

#include "runtime_records.h"

namespace runtime {

// Applies one line as read from the file (trimmed here). Lines that match no
// key the launcher reads are ignored; keys match with their exact case.
void apply_settings_line(RuntimeSettings& settings, SettingsNumbers& numbers,
                         std::string_view line);
// After the last line: tool paths still empty take the home directory.
void finish_settings(RuntimeSettings& settings, std::string_view home_directory);

}  // namespace runtime
