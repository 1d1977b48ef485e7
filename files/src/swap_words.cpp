// The words of the swap keys.

#include "file_support.h"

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

// Expects upper-case text and compares it exactly, so an empty, unknown or space-led value becomes
// DEFAULT. That matches the fallback in swap_policy_word, so the four policies survive writing and
// reading.
SwapPolicy swap_policy_from_word(const std::string& upper_value) {
    if (upper_value == "NO") return SwapPolicy::NO;
    if (upper_value == "YES") return SwapPolicy::YES;
    if (upper_value == "AUTO") return SwapPolicy::AUTO;
    return SwapPolicy::DEFAULT;
}

}  // namespace files::detail
