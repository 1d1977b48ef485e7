#pragma once
// DOS name text: the characters DOS refuses in a name, and DOS wildcard
// matching. Pure text: nothing here looks at a disk.

#include <string_view>

namespace platform {

// True when a name holds a character DOS refuses in a file name (below 32,
// " * ? < > | : \ or /).
bool has_forbidden_character(std::string_view name);

// DOS name matching of one name against one pattern with "*" and "?"
// (case-insensitive, "*.*" and "*" match everything).
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace platform
