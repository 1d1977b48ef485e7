#include "file_support.h"

#include <limits>
#include <utility>

#include "files/messages.h"
#include "platform/dos.h"
#include "platform/process.h"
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

std::vector<std::string> read_trimmed_lines(const std::string& dos_path) {
    std::vector<std::string> lines;
    const std::int16_t error = platform::read_text_lines(dos_path, lines, 255);
    if (error != platform::kDosOk) fail_with_dos_error(error);
    for (std::string& line : lines) line = shared::TrimBlanks(line);
    return lines;
}

void write_lines_or_fail(const std::string& dos_path, const std::vector<std::string>& lines) {
    const std::int16_t error = platform::write_text_file_atomically(dos_path, lines);
    if (error != platform::kDosOk) fail_with_dos_error(error);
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
