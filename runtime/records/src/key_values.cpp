/*
 * Holds the small text helpers that the readers share: exact key matching, number conversion and
 * the swap policy words.
 */
#include "key_values.h"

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
    // A line shorter than the key gives a shorter piece, which cannot be equal, so no length test
    // is needed. The value is written only on a match.
    if (line.substr(0, key.size()) != key) return false;
    value.assign(line.substr(key.size()));
    return true;
}

std::string hex_byte(std::uint8_t value) {
    return shared::FormatHexWord(value).substr(2);
}

bool text_to_number_checked(std::string_view text, std::int64_t min, std::int64_t max,
                            std::int64_t& value) {
    return platform::launcher_text_to_number(text, min, max, value);
}

std::int64_t text_to_number(std::string_view text, std::int64_t min, std::int64_t max) {
    // Starts at 0 so that a conversion that stores nothing yields 0.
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
    // The magnitude of -2147483648 does not fit in 32 bits, so it is capped at 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(n), INT32_MAX));
}

}  // namespace runtime
