// DOS text helpers: ASCII case, hexadecimal digits, the launcher's
// text-to-number. Nothing here calls the C library's locale-aware functions.

#include "platform/dos_text.h"

namespace platform {

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    ascii_upper_in_place(out);
    return out;
}

void ascii_upper_in_place(std::string& text) noexcept {
    for (char& c : text) c = ascii_upper(c);
}

// Fills from the right, four bits per step, so bits above the requested digits are dropped: 0x1AB
// in two digits gives "AB". A count of zero or less gives an empty string.
std::string hex_digits(std::uint32_t value, int digits) {
    std::string out(digits > 0 ? static_cast<std::size_t>(digits) : 0, '0');
    for (std::size_t i = out.size(); i > 0; --i) {
        out[i - 1] = hex_digit(value);
        value >>= 4;
    }
    return out;
}

namespace {

// Converts text[begin, end) in the base; on failure error_pos is the 1-based
// position (in the whole text) of the first character that cannot be taken.
bool convert(std::string_view text, std::size_t begin, std::size_t end, int base, bool negative,
             std::int64_t min, std::int64_t max, std::int64_t& value, std::size_t& error_pos) {
    // No digit at all, as in a lone "+" (begin and end both 1), reports position 2, just past the
    // sign.
    if (begin >= end) {
        error_pos = end + 1;
        return false;
    }
    std::int64_t magnitude = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const int d = hex_digit_value(text[i]);
        if (d < 0 || d >= base) {
            error_pos = i + 1;
            return false;
        }
        magnitude = magnitude * base + d;
        const std::int64_t signed_value = negative ? -magnitude : magnitude;
        // Checked after each digit so that the position names the digit that crosses the limit:
        // with 0 to 255, "256" passes at 25 and fails at position 3.
        if (signed_value > max || signed_value < min) {
            error_pos = i + 1;
            return false;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool launcher_text_to_number(std::string_view text, std::int64_t min, std::int64_t max,
                             std::int64_t& value) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    const std::size_t length = end - begin;
    std::size_t error_pos = 0;
    bool ok = false;
    // The suffix is tested before the prefix, so "0x1H" takes this branch and fails at the "x",
    // position 2. Neither hexadecimal form takes a sign: "-1H" fails at position 1.
    if (length >= 2 && (text[end - 1] == 'H' || text[end - 1] == 'h')) {
        ok = convert(text, begin, end - 1, 16, false, min, max, value, error_pos);
    } else if (length >= 3 && text[begin] == '0' &&
               (text[begin + 1] == 'x' || text[begin + 1] == 'X')) {
        // Passes indexes into the whole text rather than a substring, which keeps error positions
        // counted from its start, blanks and prefix included.
        ok = convert(text, begin + 2, end, 16, false, min, max, value, error_pos);
    } else {
        bool negative = false;
        std::size_t first = begin;
        if (first < end && (text[first] == '-' || text[first] == '+')) {
            negative = text[first] == '-';
            ++first;
        }
        ok = convert(text, first, end, 10, negative, min, max, value, error_pos);
    }
    // On failure the caller's value carries the position instead, so it must not be read as a
    // number unless the result is true.
    if (!ok) value = static_cast<std::int64_t>(error_pos);
    return ok;
}

}  // namespace platform
