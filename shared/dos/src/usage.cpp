/*
 * Tells whether an argument, trimmed and upper-cased, is exactly one of four help switches.
 */
#include "shared/usage.h"

#include <string>

#include "platform/dos_text.h"

namespace shared {

bool AsksForUsage(std::string_view argument) {
    // Without the cast, bytes above 127 would be negative where char is signed and be trimmed too.
    while (!argument.empty() && static_cast<unsigned char>(argument.front()) <= 32) {
        argument.remove_prefix(1);
    }
    while (!argument.empty() && static_cast<unsigned char>(argument.back()) <= 32) {
        argument.remove_suffix(1);
    }
    const std::string upper = platform::ascii_upper(argument);
    return upper == "/?" || upper == "/H" || upper == "-H" || upper == "--HELP";
}

}  // namespace shared
