#include "shared/usage.h"

#include <cctype>
#include <string>

namespace shared {

bool AsksForUsage(std::string_view argument) {
    while (!argument.empty() && static_cast<unsigned char>(argument.front()) <= 32) {
        argument.remove_prefix(1);
    }
    while (!argument.empty() && static_cast<unsigned char>(argument.back()) <= 32) {
        argument.remove_suffix(1);
    }
    std::string upper(argument);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "/?" || upper == "/H" || upper == "-H" || upper == "--HELP";
}

}  // namespace shared
