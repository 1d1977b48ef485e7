// Reading TUVKPRO.INI from the home directory into the launcher's settings.

#include "error_path.h"
#include "exit_path.h"
#include "launcher_steps.h"
#include "platform/dos_errors.h"
#include "platform/lifetime.h"
#include "platform/text_files.h"
#include "runtime_records.h"
#include "settings_reading.h"

namespace runtime {

// Builds the launcher's settings from the INI file: each line is applied in file order, then
// finish_settings works on the collected result. TUVKPROPath must already be set and end in a
// separator, since the file name is simply appended to it, before this runs.
void LoadSettingsFile() {
    RunState& s = run_state();
    const std::string name = s.paths.TUVKPROPath + "TUVKPRO.INI";
    if (!file_exists(name)) stop_with_message(56);
    std::vector<std::string> lines;
    const std::int16_t error = platform::read_text_lines(name, lines, 255);
    if (error != platform::kDosOk) platform::run_time_error(error);
    for (const std::string& line : lines) apply_settings_line(s.settings, s.settings_numbers, line);
    finish_settings(s.settings, s.paths.TUVKPROPath);
    if (s.TestMode) ShowSettingsDisplay();
}

}  // namespace runtime
