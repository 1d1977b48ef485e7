#pragma once
// Internal to files/: what the settings, information and batch-file code
// share. Reading a configuration file and the run-time error path
// (config_reading.cpp), writing one (config_writing.cpp), a line's value and
// its numbers (value_parsing.cpp), the message box and its texts
// (messages.cpp), the swap keys' words (swap_words.cpp) and the password's
// scrambler key (password_key.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_layout.h"

namespace files::detail {

// A file exists as DOS's get-attributes call sees it: the call succeeds and
// the entry is neither a directory nor a volume label.
bool file_exists(const std::string& dos_path);

// Ends the program through the run-time error path with the error number for
// a failed file operation (a DOS error code; 100 for a read fault, 101 for a
// write fault, as the run-time error numbers have them).
[[noreturn]] void fail_with_dos_error(std::int16_t dos_error);

// A configuration file as both readers see it (trimmed lines of at most
// 255 characters) and as it stands (whole, untrimmed lines of any length),
// for the layout. error is the DOS error code of a file that could not be
// opened (not a plain file, access denied): no line is read then. A read
// that fails after the open ends the program with a run-time error.
struct ConfigLines {
    std::vector<std::string> trimmed;
    std::vector<std::string> raw;
    std::int16_t error = 0;
};
ConfigLines read_config_lines(const std::string& dos_path);

// The text of the box for a file that exists but could not be opened.
std::string read_failure_text(const std::string& dos_path, std::int16_t dos_error);

// Keys that decide other keys' lines. `linked` pairs a flag key with the
// list key whose lines decide it when the flag's own line is absent: when
// such a list changes, the flag is written. `dependents` pairs a key with
// a key the dialog adjusts when the first one changes: when the first
// changes, the second is written as the editor shows it.
struct KeyLinks {
    std::vector<std::pair<std::string_view, std::string_view>> linked;
    std::vector<std::pair<std::string_view, std::string_view>> dependents;
};

// The writer's keys (with their "=") whose lines for the record now differ
// from the layout's lines for the record as read, with those the links add.
std::vector<std::string> changed_keys(const FileLayout& layout,
                                      const std::vector<std::string>& written,
                                      const KeyLinks& links = {});

// The lines to write: the writer's lines when the layout holds no file, else
// the file's lines with the lines of each changed key (one whose writer lines
// differ from those for the record as read) put in place of its old lines,
// or, for a key the file lacks, beside the nearest key the file has.
std::vector<std::string> lines_for_layout(const FileLayout& layout,
                                          const std::vector<std::string>& written,
                                          const KeyLinks& links = {});

// Writes lines with CR LF ends through a temporary file renamed over
// dos_path. A read-only file is refused with access denied (DOS would not
// delete it) and kept; so is a name that stands for anything but a plain
// file (a symbolic link, a pipe, a device), with kNotAPlainFile: the rename
// would put a file of its own in place of the link, and what it pointed to
// would never see the change. The hidden, system and archive attributes of
// the old file pass to the new one. Answers the DOS error code, 0 when
// written.
[[nodiscard]] std::int16_t write_lines(const std::string& dos_path,
                                       const std::vector<std::string>& lines);

// The value of a line whose key (with its "=") stands at position 1, or
// false when the line does not begin with the key.
bool value_for_key(const std::string& line, std::string_view key, std::string& value);

std::string upper_ascii(std::string text);

// A signed 32-bit decimal number: leading blanks, an optional sign, then
// digits to the end of the text. False for anything else, overflow included.
bool parse_decimal(std::string_view text, std::int32_t& number);

// The window kit's text-to-number conversion: trailing blanks ignored, "$" or
// "0x" in front or "H" behind marks hexadecimal, otherwise as parse_decimal.
bool parse_kit_number(std::string_view text, std::int32_t& number);

void show_message_box(const std::string& title, const std::string& text);

}  // namespace files::detail

#include "files/enumerations.h"

namespace files::detail {

// The words of the swap keys of both files: NO, YES, AUTO, any other DEFAULT.
const char* swap_policy_word(SwapPolicy policy);
SwapPolicy swap_policy_from_word(const std::string& upper_value);

}  // namespace files::detail
