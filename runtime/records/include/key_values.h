#pragma once
// The reading rules the launcher's two file readers share: key matching,
// upper-casing and the window kit's text-to-number conversion.
//
// Internal to runtime/.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// ASCII upper case (DOS upper-casing of the characters that matter here).
std::string upper(std::string_view text);
// When line begins with key (exact case, key includes its "="), value receives
// the rest of the line, untrimmed, and the answer is true.
bool match_key(std::string_view line, std::string_view key, std::string& value);
// The first row of a key table whose key (a member named key) begins line, with
// value receiving the rest of the line as match_key gives it; null when none does.
template <typename Row, std::size_t N>
const Row* find_key(const Row (&table)[N], std::string_view line, std::string& value) {
    for (const Row& row : table) {
        if (match_key(line, row.key, value)) return &row;
    }
    return nullptr;
}
// Two upper-case hexadecimal digits.
std::string hex_byte(std::uint8_t value);

// The window kit's text-to-number routine: trailing blanks are ignored (and
// leading ones skipped); a trailing "H"/"h" on two or more characters or a
// leading "0x"/"0X" on three or more marks hexadecimal, anything else is
// decimal with an optional sign. A text that does not convert, or that leaves
// the range [min, max], yields the position (from 1) of the first character
// that could not be read, as the readers take the result unchecked.
std::int64_t text_to_number(std::string_view text, std::int64_t min, std::int64_t max);
// Same, telling whether the text converted.
bool text_to_number_checked(std::string_view text, std::int64_t min, std::int64_t max,
                            std::int64_t& value);

// A swap policy from its upper-cased text: YES, NO or AUTO; anything else is the
// default policy.
std::uint8_t swap_policy_of(const std::string& value);
// What the text reads as in the 32-bit range, without its sign (at most
// INT32_MAX): trip points and the cluster size.
std::int32_t magnitude_32(std::string_view text);

}  // namespace runtime
