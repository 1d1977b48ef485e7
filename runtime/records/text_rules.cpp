/*
 * Holds the text conversions behind the settings: upper-casing, key matching, hexadecimal output
 * and number parsing. text_to_number_checked strips spaces, picks the base from the text's form
 * and leaves the digits and the range test to convert. A failed conversion delivers the position
 * of the error in place of the number, and text_to_number and magnitude_32 pass that on as an
 * ordinary result.
 */
#include "text_rules.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/dos_text.h"
#include "runtime_records.h"
#include "shared/strings.h"

namespace runtime {

std::string upper(std::string_view text) {
    return platform::ascii_upper(text);
}

bool match_key(std::string_view line, std::string_view key, std::string& value) {
    // substr stops at the end of a short line, so no length test is needed. On a mismatch value
    // stays untouched.
    if (line.substr(0, key.size()) != key) return false;
    value.assign(line.substr(key.size()));
    return true;
}

std::string hex_byte(std::uint8_t value) {
    return shared::FormatHexWord(value).substr(2);
}

namespace {

// Accepts hexadecimal digits whatever the base; convert rejects those too large for it, such as
// "A" (10) in base 10.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Converts text[begin, end) in the base; on failure error_pos is the 1-based
// position (in the whole text) of the first character that cannot be taken.
bool convert(std::string_view text, std::size_t begin, std::size_t end, int base, bool negative,
             std::int64_t min, std::int64_t max, std::int64_t& value, std::size_t& error_pos) {
    if (begin >= end) {
        error_pos = end + 1;
        return false;
    }
    std::int64_t magnitude = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const int d = digit_value(text[i]);
        if (d < 0 || d >= base) {
            error_pos = i + 1;
            return false;
        }
        magnitude = magnitude * base + d;
        // Testing after each digit stops a long number before the 64-bit product can overflow,
        // given 16- or 32-bit limits. It also means that every leading part must lie in the range:
        // a min above 0 could reject "12" at its "1".
        const std::int64_t signed_value = negative ? -magnitude : magnitude;
        if (signed_value > max || signed_value < min) {
            error_pos = i + 1;
            return false;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool text_to_number_checked(std::string_view text, std::int64_t min, std::int64_t max,
                            std::int64_t& value) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    const std::size_t length = end - begin;
    std::size_t error_pos = 0;
    bool ok = false;
    // The H suffix is tested first: "10H" gives 16, as does "0x10". A lone "H" or "0x" is too
    // short for these forms and fails as decimal. Only decimal takes a sign.
    if (length >= 2 && (text[end - 1] == 'H' || text[end - 1] == 'h')) {
        ok = convert(text, begin, end - 1, 16, false, min, max, value, error_pos);
    } else if (length >= 3 && text[begin] == '0' &&
               (text[begin + 1] == 'x' || text[begin + 1] == 'X')) {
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
    // Positions count from the start of the untrimmed text: "12x" leaves 3, and an empty text
    // leaves 1.
    if (!ok) value = static_cast<std::int64_t>(error_pos);
    return ok;
}

std::int64_t text_to_number(std::string_view text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    text_to_number_checked(text, min, max, value);
    return value;
}

std::uint8_t swap_policy_of(const std::string& value) {
    if (value == "YES") return kSwapYes;
    if (value == "NO") return kSwapNo;
    if (value == "AUTO") return kSwapAuto;
    return kSwapDefault;
}

std::int32_t magnitude_32(std::string_view text) {
    const std::int64_t n = text_to_number(text, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
    // The magnitude of the lowest 32-bit number, 2147483648, is one too large for the result and
    // is cut to 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(n), INT32_MAX));
}

}  // namespace runtime
