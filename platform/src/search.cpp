// Find-first/next over host directories, and DOS wildcard matching.
//
// The search reads the directory once at find-first and returns its entries in
// byte order of their names ("." and ".." first below the root, as DOS lists
// them), so a listing is the same on every run. Every entry is returned, long
// names and dot-files included; nothing is cut to 8.3.
//
// Attribute filter (DOS): an entry is returned when its hidden, system and
// directory bits are all among those asked for; read-only and archive never
// exclude. A search for the volume label alone finds nothing.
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

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos_internal.h"

namespace platform {
namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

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
        if (n.empty() || upper(c) != upper(n[0])) return false;
        p.remove_prefix(1);
        n.remove_prefix(1);
    }
    return n.empty();
}

}  // namespace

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

struct DirectorySearch::State {
    std::string host_dir;
    std::vector<std::string> names;
    std::size_t next = 0;
    std::string pattern;
    std::uint8_t attr = 0;
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

std::int16_t DirectorySearch::find_first(std::string_view pattern, std::uint8_t attr,
                                         SearchRecord& rec) {
    m_state.reset();
    std::string_view name = detail::last_component(pattern);
    std::string_view dir = pattern.substr(0, pattern.size() - name.size());
    if (name.empty()) return kDosNoMoreFiles;
    MappedPath m = map_path(dir);
    if (m.error != kDosOk || !m.exists) return kDosPathNotFound;
    struct stat st;
    if (stat(m.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
    if (attr == kAttrVolume) return kDosNoMoreFiles;

    auto state = std::make_unique<State>();
    state->host_dir = m.host;
    state->pattern = std::string(name);
    state->attr = attr;
    DIR* d = opendir(m.host.c_str());
    if (!d) return kDosPathNotFound;
    bool below_root = m.dos.size() > 3;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        state->names.emplace_back(n);
    }
    closedir(d);
    std::sort(state->names.begin(), state->names.end());
    if (below_root) {
        state->names.insert(state->names.begin(), {".", ".."});
    }
    m_state = std::move(state);
    return find_next(rec);
}

std::int16_t DirectorySearch::find_next(SearchRecord& rec) {
    if (!m_state) return kDosNoMoreFiles;
    State& s = *m_state;
    while (s.next < s.names.size()) {
        const std::string& name = s.names[s.next++];
        if (!dos_wildcard_match(s.pattern, name)) continue;
        std::string host = s.host_dir == "/" ? "/" + name : s.host_dir + "/" + name;
        struct stat st;
        if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) continue;
        std::uint8_t attr = detail::attributes_from_stat(host, st);
        if (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~s.attr) continue;
        rec.attr = attr;
        rec.name = name;
        rec.size = S_ISDIR(st.st_mode)       ? 0
                   : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu
                                             : static_cast<std::uint32_t>(st.st_size);
        dos_date_time_from_unix(st.st_mtime, rec.date, rec.time);
        return kDosOk;
    }
    return kDosNoMoreFiles;
}

}  // namespace platform
