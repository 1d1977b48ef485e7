#pragma once
// DOS text helpers that never look at the C library's locale: ASCII upper
// case as DOS applies it to names, hexadecimal digits, and the launcher's
// text-to-number. The programs set the terminal's locale for the screen, and
// under some locales the C library's case mapping changes bytes a DOS name
// must keep (a Turkish locale leaves 'i' alone), so names go through these.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---- Case --------------------------------------------------------------------

// 'a' to 'z' become 'A' to 'Z'; every other byte, 0x80 and above included,
// stays as it is.
constexpr char ascii_upper(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string ascii_upper(std::string_view text);
void ascii_upper_in_place(std::string& text) noexcept;

// True for 'A' to 'Z' and 'a' to 'z' only.
constexpr bool is_ascii_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ---- Hexadecimal digits ---------------------------------------------------------

// The upper-case digit of the low four bits of value ('0' to '9', 'A' to 'F').
constexpr char hex_digit(unsigned value) noexcept {
    return "0123456789ABCDEF"[value & 15];
}
// The value's low digits*4 bits as that many upper-case digits, leading zeros
// kept ("00FF" for 255 in four digits).
std::string hex_digits(std::uint32_t value, int digits);
// 0 to 15 for '0' to '9', 'A' to 'F' and 'a' to 'f'; -1 for any other byte.
constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ---- Text to number ------------------------------------------------------------

// The launcher's text-to-number. Blanks (spaces) before and after are
// skipped. Two or more characters ending in "H" or "h" are hexadecimal, as
// are three or more starting "0x" or "0X"; anything else is decimal with an
// optional "+" or "-". The value must lie in [min, max]. True with the value
// in `value`; false with `value` the position (from 1, in the whole text) of
// the first character that could not be taken: a character that is no digit
// of the base, the digit that takes the value out of range, or the place just
// after the last non-blank character when no digit is there.
bool launcher_text_to_number(std::string_view text, std::int64_t min, std::int64_t max,
                             std::int64_t& value);

}  // namespace platform
