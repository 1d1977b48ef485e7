// Reading a configuration file: whether it is there, its lines, and the
// run-time error of a read that fails.

#include <limits>

#include "file_support.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/text_files.h"
#include "shared/strings.h"

namespace files::detail {

bool file_exists(const std::string& dos_path) {
    if (dos_path.empty()) return false;
    std::uint8_t attr = 0;
    if (platform::get_attributes(dos_path, attr) != platform::kDosOk) return false;
    return (attr & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
}

void fail_with_dos_error(std::int16_t dos_error) {
    int number = dos_error;
    if (dos_error == platform::kDosReadFault) number = 100;
    if (dos_error == platform::kDosWriteFault) number = 101;
    if (number <= 0) number = 101;
    platform::run_time_error(number);
}

ConfigLines read_config_lines(const std::string& dos_path) {
    ConfigLines lines;
    // Whole lines, however long, so that a long comment is written back as it was.
    const std::int16_t error =
        platform::read_text_lines(dos_path, lines.raw, std::numeric_limits<std::size_t>::max());
    // The open refuses a name that is no plain file (a pipe, a device, a
    // folder) or one the user may not read: the caller tells it in a box and
    // the program goes on.
    if (error == platform::kDosAccessDenied || error == platform::kDosFileNotFound ||
        error == platform::kDosPathNotFound) {
        lines.error = error;
        lines.raw.clear();
        return lines;
    }
    if (error != platform::kDosOk) fail_with_dos_error(error);
    lines.trimmed.reserve(lines.raw.size());
    for (const std::string& line : lines.raw) {
        lines.trimmed.push_back(shared::TrimBlanks(line.substr(0, 255)));
    }
    return lines;
}

}  // namespace files::detail
