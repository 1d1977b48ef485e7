#pragma once
// DOS name text: the characters DOS refuses in a name, DOS wildcard
// matching, and whether a relative path climbs out of its folder. Pure text:
// nothing here looks at a disk.

#include <string_view>

namespace platform {

// True when a name holds a character DOS refuses in a file name (below 32,
// " * ? < > | : \ or /).
bool has_forbidden_character(std::string_view name);

// DOS name matching of one name against one pattern with "*" and "?"
// (case-insensitive, "*.*" and "*" match everything).
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// True when a relative path could lead out of the folder it starts from: it
// names a drive ("C:x"), starts at a root ("\x" or "/x") or holds a ".."
// part between separators ("\" or "/"). The empty path stays.
bool path_climbs_out(std::string_view relative_path);

// True when a name is one of DOS's character devices, which DOS finds in
// every folder whatever the extension: CON, PRN, AUX, NUL, CLOCK$, COM1 to
// COM9 and LPT1 to LPT9 (any case; "AUX.TXT" is AUX too).
bool is_dos_device_name(std::string_view name);

}  // namespace platform
