// DOS name text: the characters DOS refuses in a name, wildcard matching, and
// whether a relative path climbs out of its folder.
//
// Wildcards follow the long-name rules DOS 7 applies to every name:
// - "*" and "*.*" match every name, one without a dot included;
// - "*" matches any run of characters (dots included), "?" one character that is
//   not a dot, or nothing at the end of the name or before a dot
//   ("FILE????.TXT" matches FILE.TXT);
// - a name without a dot also matches a pattern whose text after its last dot is
//   only wildcards, when the part before the dot matches: "README.*", "*." and
//   "NAME.???" all match README;
// - letters match without regard to ASCII case.

#include "platform/dos_names.h"

#include <algorithm>
#include <string>

#include "platform/dos_text.h"

namespace platform {
namespace {

bool glob(std::string_view p, std::string_view n) {
    while (!p.empty()) {
        char c = p[0];
        if (c == '*') {
            while (!p.empty() && p[0] == '*') p.remove_prefix(1);
            if (p.empty()) return true;
            for (std::size_t k = 0; k <= n.size(); ++k) {
                if (glob(p, n.substr(k))) return true;
            }
            return false;
        }
        if (c == '?') {
            if (!n.empty() && n[0] != '.' && glob(p.substr(1), n.substr(1))) return true;
            if (n.empty() || n[0] == '.') {
                p.remove_prefix(1);  // nothing left of this field: "?" matches nothing
                continue;
            }
            return false;
        }
        if (n.empty() || ascii_upper(c) != ascii_upper(n[0])) return false;
        p.remove_prefix(1);
        n.remove_prefix(1);
    }
    return n.empty();
}

}  // namespace

bool has_forbidden_character(std::string_view name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' ||
            c == ':' || c == '\\' || c == '/') {
            return true;
        }
    }
    return false;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*" || pattern == "*.*") return true;
    if (glob(pattern, name)) return true;
    if (name.find('.') == std::string_view::npos) {
        std::size_t dot = pattern.rfind('.');
        if (dot != std::string_view::npos) {
            std::string_view ext = pattern.substr(dot + 1);
            if (std::all_of(ext.begin(), ext.end(), [](char c) { return c == '*' || c == '?'; })) {
                return glob(pattern.substr(0, dot), name);
            }
        }
    }
    return false;
}

bool path_climbs_out(std::string_view relative_path) {
    const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
    if (relative_path.size() >= 2 && relative_path[1] == ':') return true;
    if (!relative_path.empty() && is_separator(relative_path[0])) return true;
    std::size_t start = 0;
    while (start <= relative_path.size()) {
        std::size_t end = start;
        while (end < relative_path.size() && !is_separator(relative_path[end])) ++end;
        if (relative_path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool is_dos_device_name(std::string_view name) {
    const std::string_view base = name.substr(0, name.find('.'));
    const std::string upper = ascii_upper(base);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CLOCK$") {
        return true;
    }
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace platform
