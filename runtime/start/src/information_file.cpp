// Reading and checking the information file of the program to run.

#include "error_path.h"
#include "exit_path.h"
#include "information_reading.h"
#include "launcher_steps.h"
#include "platform/dos_errors.h"
#include "platform/lifetime.h"
#include "platform/text_files.h"
#include "runtime_records.h"
#include "shared/dos_files.h"

namespace runtime {

// Fills s.info and s.info_numbers from the information file: the lines are read in one go, applied
// in file order through one shared reading state, then checked as a whole. A missing file stops
// with message 54, a failed check with the message it returns; a read error ends the run with its
// DOS code.
void LoadInformationFile() {
    RunState& s = run_state();
    s.info.ExcludeFile.clear();
    s.info.ExtractFile.clear();
    s.info.INCommand.clear();
    s.info.OUTCommand.clear();
    s.info.TSRPreProgramCommand.clear();
    s.info.TSRPostProgramCommand.clear();
    if (!file_exists(s.paths.InformationFilePath)) stop_with_message(54);
    std::vector<std::string> lines;
    const std::int16_t error = platform::read_text_lines(s.paths.InformationFilePath, lines, 255);
    if (error != platform::kDosOk) platform::run_time_error(error);
    InformationReading reading;
    for (const std::string& line : lines) {
        apply_information_line(s.info, s.info_numbers, reading, line);
    }
    // Zero means the check passed. The callback hands over only the cluster size; when
    // GetDiskSpace fails it returns false and leaves bytes_per_cluster untouched.
    const std::uint8_t message =
        finish_information(s, reading, [](char drive, std::uint32_t& bytes_per_cluster) {
            std::int32_t cluster = 0, total = 0, free = 0;
            if (!shared::GetDiskSpace(drive, cluster, total, free)) return false;
            bytes_per_cluster = static_cast<std::uint32_t>(cluster);
            return true;
        });
    if (message != 0) stop_with_message(message);
    if (s.TestMode) ShowInformationDisplay();
}

}  // namespace runtime
