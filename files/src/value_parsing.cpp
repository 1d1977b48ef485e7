// A line's value: the value after its key, upper case, and the numbers of
// the decimal and window-kit forms.

#include <limits>

#include "file_support.h"
#include "platform/dos_text.h"
#include "shared/strings.h"

namespace files::detail {

// Returns false and leaves value untouched when the line does not begin with the key; a line
// shorter than the key simply compares unequal.
bool value_for_key(const std::string& line, std::string_view key, std::string& value) {
    if (line.compare(0, key.size(), key) != 0) return false;
    // The key stands at position 1, so its first occurrence is the one removed.
    value = shared::RemoveSubstring(line, std::string(key));
    return true;
}

std::string upper_ascii(std::string text) {
    platform::ascii_upper_in_place(text);
    return text;
}

namespace {

// Sets number only on success. Empty text, a digit outside the base and a result beyond 32 bits
// all fail.
bool parse_digits(std::string_view digits, unsigned base, bool negative, std::int32_t& number) {
    if (digits.empty()) return false;
    // The negative limit is one larger, 2147483648 against 2147483647, so the smallest 32-bit
    // number can still be read.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : digits) {
        const int digit = platform::hex_digit_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        value = value * base + static_cast<unsigned>(digit);
        // Testing after each digit keeps the 64-bit sum far from overflow, however long the text
        // is.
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

// Accepts leading blanks and one sign, but nothing after the digits: "-5" gives -5, "5 " fails.
bool parse_decimal(std::string_view text, std::int32_t& number) {
    text = skip_leading_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return parse_digits(text, 10, negative, number);
}

// "$1F", "0x1F" and "1FH" all give 31; without a mark the text is read as decimal. The hexadecimal
// forms take no sign and stop at 7FFFFFFF.
bool parse_kit_number(std::string_view text, std::int32_t& number) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    text = skip_leading_blanks(text);
    // The length test leaves a lone "$" to parse_decimal, which rejects it.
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

}  // namespace files::detail
