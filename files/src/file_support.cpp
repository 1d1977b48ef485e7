#include "file_support.h"

#include <limits>
#include <map>
#include <set>
#include <utility>

#include "files/messages.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/text_files.h"
#include "shared/message_boxes.h"
#include "shared/strings.h"

namespace files {

namespace {
// The window kit's one-button box until a program or a test installs another.
MessageBoxHook& message_box_hook() {
    static MessageBoxHook hook = [](const std::string& title, const std::string& text) {
        shared::ShowMessageBox(title, text);
    };
    return hook;
}
}  // namespace

void set_message_box_hook(MessageBoxHook hook) {
    message_box_hook() = std::move(hook);
}

std::string WriteFailureText(const std::string& dos_path, int dos_error) {
    std::string why;
    switch (dos_error) {
        case platform::kDosAccessDenied:
            why = "Access denied (the file is read-only, or the name is a directory).";
            break;
        case platform::kDosPathNotFound:
        case platform::kDosFileNotFound:
            why = "Path not found.";
            break;
        case platform::kDosWriteFault:
            why = "Write fault (the disk may be full).";
            break;
        case kNotAPlainFile:
            why =
                "The name stands for a symbolic link, a pipe or a device, not a file of its own.  "
                "It was left as it is: save under another name, or edit the file it stands for.";
            break;
        default:
            why = "DOS error " + std::to_string(dos_error) + ".";
            break;
    }
    return "The file " + dos_path + " could not be written: " + why;
}

namespace detail {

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

std::string read_failure_text(const std::string& dos_path, std::int16_t dos_error) {
    std::string why;
    if (dos_error == platform::kDosAccessDenied) {
        why = "it is not a file of its own (a pipe, a device or a folder), or access is denied.";
    } else {
        why = "DOS error " + std::to_string(dos_error) + ".";
    }
    return "The file " + dos_path + " could not be read: " + why;
}

namespace {

// The key of a writer's line: its text up to and with the first "=".
std::string_view key_of(std::string_view line) {
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals + 1);
}

// The writer's keys and which of them changed, for one layout and record.
struct KeyChanges {
    std::vector<std::string_view> keys;  // in the writer's order
    std::map<std::string_view, std::vector<std::string>> now;
    std::vector<std::string_view> file_keys;  // the writer key of each line of the file
    std::set<std::string_view> changed;
};

KeyChanges key_changes(const FileLayout& layout, const std::vector<std::string>& written,
                       const KeyLinks& links) {
    KeyChanges c;
    std::map<std::string_view, std::vector<std::string>> before;
    for (const std::string& line : written) {
        const std::string_view key = key_of(line);
        if (key.empty()) continue;
        if (!c.now.count(key)) c.keys.push_back(key);
        c.now[key].push_back(line);
    }
    for (const std::string& line : layout.written_as_read) {
        const std::string_view key = key_of(line);
        if (!key.empty()) before[key].push_back(line);
    }
    // Which writer key each line of the file belongs to (as both readers
    // match keys: at position 1 of the trimmed line, case as written).
    std::set<std::string_view> in_file;
    for (const std::string& raw : layout.lines) {
        const std::string trimmed = shared::TrimBlanks(raw.substr(0, 255));
        std::string_view owner;
        for (const std::string_view key : c.keys) {
            if (trimmed.compare(0, key.size(), key) == 0) {
                owner = key;
                break;
            }
        }
        c.file_keys.push_back(owner);
        if (!owner.empty()) in_file.insert(owner);
    }
    for (const std::string_view key : c.keys) {
        if (c.now[key] != before[key]) c.changed.insert(key);
    }
    for (const auto& [flag, list] : links.linked) {
        if (c.changed.count(list) && !in_file.count(flag) && c.now.count(flag)) {
            c.changed.insert(c.now.find(flag)->first);
        }
    }
    for (const auto& [key, dependent] : links.dependents) {
        if (c.changed.count(key) && c.now.count(dependent)) {
            c.changed.insert(c.now.find(dependent)->first);
        }
    }
    return c;
}

}  // namespace

std::vector<std::string> changed_keys(const FileLayout& layout,
                                      const std::vector<std::string>& written,
                                      const KeyLinks& links) {
    const KeyChanges c = key_changes(layout, written, links);
    std::vector<std::string> keys;
    for (const std::string_view key : c.keys) {
        if (c.changed.count(key)) keys.emplace_back(key);
    }
    return keys;
}

std::vector<std::string> lines_for_layout(const FileLayout& layout,
                                          const std::vector<std::string>& written,
                                          const KeyLinks& links) {
    if (!layout.read) return written;
    KeyChanges c = key_changes(layout, written, links);
    const std::vector<std::string_view>& keys = c.keys;
    const std::vector<std::string_view>& file_keys = c.file_keys;
    const std::set<std::string_view>& changed = c.changed;
    auto& now = c.now;

    // The file's lines, changed keys' new lines in place of their first old one.
    std::vector<std::pair<std::string, std::string_view>> out;
    std::set<std::string_view> placed;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string_view key = file_keys[i];
        if (key.empty() || !changed.count(key)) {
            out.emplace_back(layout.lines[i], key);
        } else if (placed.insert(key).second) {
            for (const std::string& line : now[key]) out.emplace_back(line, key);
        }
    }
    // A changed key the file lacks goes after the nearest key before it in the
    // writer's order that the output holds, else before the nearest after it.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string_view key = keys[k];
        if (!changed.count(key) || placed.count(key)) continue;
        std::size_t at = out.size();
        bool found = false;
        for (std::size_t j = k; j-- > 0 && !found;) {
            for (std::size_t i = out.size(); i-- > 0;) {
                if (out[i].second == keys[j]) {
                    at = i + 1;
                    found = true;
                    break;
                }
            }
        }
        for (std::size_t j = k + 1; j < keys.size() && !found; ++j) {
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (out[i].second == keys[j]) {
                    at = i;
                    found = true;
                    break;
                }
            }
        }
        std::vector<std::pair<std::string, std::string_view>> block;
        for (const std::string& line : now[key]) block.emplace_back(line, key);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
        placed.insert(key);
    }
    std::vector<std::string> lines;
    lines.reserve(out.size());
    for (auto& [line, key] : out) lines.push_back(std::move(line));
    return lines;
}

std::int16_t write_lines(const std::string& dos_path, const std::vector<std::string>& lines) {
    // The rename would put a plain file in place of a link, a pipe or a
    // device: the name keeps what it stands for.
    platform::DosFile probe;
    platform::EntryKind kind = platform::EntryKind::missing;
    (void)platform::open_regular_file(dos_path, probe, kind);
    (void)probe.close();  // only looked at, never written
    if (kind == platform::EntryKind::symbolic_link || kind == platform::EntryKind::special) {
        return kNotAPlainFile;
    }
    // DOS deletes the old file before it writes the new one, and refuses to
    // delete a read-only file: the file stays as it is.
    std::uint8_t attr = 0;
    if (platform::get_attributes(dos_path, attr) == platform::kDosOk &&
        (attr & platform::kAttrReadOnly) != 0) {
        return platform::kDosAccessDenied;
    }
    // A save killed before its rename leaves its work file (NNNNNNNN.$$$)
    // beside the file; the next save of that folder removes those that
    // provably belong to no living writer (platform: marked, unlocked).
    const std::size_t cut = dos_path.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? std::string(".") : dos_path.substr(0, cut + 1);
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    (void)platform::remove_abandoned_work_files(folder, "$$$");
    return platform::write_text_file_atomically(dos_path, lines);
}

bool value_for_key(const std::string& line, std::string_view key, std::string& value) {
    if (line.compare(0, key.size(), key) != 0) return false;
    // The key stands at position 1, so its first occurrence is the one removed.
    value = shared::RemoveSubstring(line, std::string(key));
    return true;
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

namespace {

bool parse_digits(std::string_view digits, unsigned base, bool negative, std::int32_t& number) {
    if (digits.empty()) return false;
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return false;
        }
        value = value * base + digit;
        if (value > limit) return false;
    }
    number = static_cast<std::int32_t>(negative ? -value : value);
    return true;
}

std::string_view skip_leading_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

bool parse_decimal(std::string_view text, std::int32_t& number) {
    text = skip_leading_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return parse_digits(text, 10, negative, number);
}

bool parse_kit_number(std::string_view text, std::int32_t& number) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    text = skip_leading_blanks(text);
    if (text.size() >= 2 && text.front() == '$') {
        return parse_digits(text.substr(1), 16, false, number);
    }
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parse_digits(text.substr(2), 16, false, number);
    }
    if (text.size() >= 2 && (text.back() == 'H' || text.back() == 'h')) {
        return parse_digits(text.substr(0, text.size() - 1), 16, false, number);
    }
    return parse_decimal(text, number);
}

void show_message_box(const std::string& title, const std::string& text) {
    if (message_box_hook()) message_box_hook()(title, text);
}

}  // namespace detail
}  // namespace files

namespace files::detail {

const char* swap_policy_word(SwapPolicy policy) {
    switch (policy) {
        case SwapPolicy::AUTO:
            return "AUTO";
        case SwapPolicy::YES:
            return "YES";
        case SwapPolicy::NO:
            return "NO";
        default:
            return "DEFAULT";
    }
}

SwapPolicy swap_policy_from_word(const std::string& upper_value) {
    if (upper_value == "NO") return SwapPolicy::NO;
    if (upper_value == "YES") return SwapPolicy::YES;
    if (upper_value == "AUTO") return SwapPolicy::AUTO;
    return SwapPolicy::DEFAULT;
}

void set_password_scramble_key() {
    shared::SetScrambleKey(shared::DefaultScrambleKey());
}

}  // namespace files::detail
