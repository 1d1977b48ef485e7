// Whole small files read as bytes, and their lines. The installer reads the
// reference file and AUTOEXEC.BAT itself rather than line by line into
// 255-character strings, so that it can tell a text from a binary file and
// never writes back a line it has cut. A line ends at CR LF, at LF or at CR
// alone (files edited on other systems), and a line written back keeps the
// end it had.

#include <algorithm>

#include "installer.h"
#include "platform/dos_errors.h"
#include "platform/files.h"

namespace install {

bool file_exists(std::string_view path) {
    std::uint8_t attr = 0;
    return platform::get_attributes(path, attr) == platform::kDosOk &&
           (attr & platform::kAttrDirectory) == 0;
}

std::int16_t read_whole_file(std::string_view path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    platform::DosFile file;
    std::int16_t error = platform::open_file(path, platform::OpenMode::read, file);
    if (error != platform::kDosOk) return error;
    const std::int64_t size = file.size();
    if (size < 0) return platform::kDosReadFault;
    if (static_cast<std::uint64_t>(size) > limit) return kFileTooLarge;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    error = file.read(bytes.data(), bytes.size(), got);
    if (error != platform::kDosOk) return error;
    bytes.resize(got);
    return platform::kDosOk;
}

std::vector<TextLine> split_lines_keeping_ends(std::string_view bytes) {
    const std::size_t end_of_text = bytes.find('\x1A');
    if (end_of_text != std::string_view::npos) bytes = bytes.substr(0, end_of_text);
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        std::size_t after = end;
        if (after < bytes.size()) {
            // CR LF is one end; CR or LF alone is one too.
            after += bytes.compare(after, 2, "\r\n") == 0 ? 2 : 1;
        }
        lines.push_back(TextLine{std::string(bytes.substr(start, end - start)),
                                 std::string(bytes.substr(end, after - end))});
        start = after;
    }
    return lines;
}

std::vector<std::string> split_text_lines(std::string_view bytes) {
    std::vector<std::string> texts;
    for (TextLine& line : split_lines_keeping_ends(bytes)) texts.push_back(std::move(line.text));
    return texts;
}

}  // namespace install
