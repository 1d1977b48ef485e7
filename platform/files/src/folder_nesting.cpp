// Whether one folder holds another, as the host sees them: both DOS paths
// are mapped, then resolved on the host (symbolic links followed, "." and
// ".." folded), so two texts that differ ("\GAMES\..", a trailing
// backslash, a second drive letter mapped inside the first drive, a link)
// still name the folder they reach. A path whose last levels do not exist
// yet resolves as far as it exists and keeps the rest as written.
//
// The resolving is done here with stat and realpath rather than through
// std::filesystem, whose path class would bring the C++ locale tables into
// the launcher (pages relocated at every start).

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "files_internal.h"

namespace platform {
namespace {

// The levels of an absolute host path, empty ones left out.
std::vector<std::string> host_levels(const std::string& path) {
    std::vector<std::string> levels;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) levels.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return levels;
}

// An absolute host path as the host reaches it: the leading levels that
// exist with their links followed and "." and ".." resolved (realpath), the
// levels after the first missing one appended and folded as text ("." left
// out, ".." taking off the level before it, never above the root). Empty when
// a level cannot be examined (other than by not existing).
std::string weakly_resolved(const std::string& host) {
    // Mostly the whole path exists.
    if (char* real = realpath(host.c_str(), nullptr)) {
        std::string text = real;
        std::free(real);
        return text;
    }
    const std::vector<std::string> levels = host_levels(host);
    std::string existing = "/";
    std::size_t next = 0;
    for (; next < levels.size(); ++next) {
        const std::string candidate = (existing == "/" ? existing : existing + "/") + levels[next];
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return {};
            break;
        }
        existing = candidate;
    }
    char* real = realpath(existing.c_str(), nullptr);
    if (real == nullptr) return {};
    std::vector<std::string> out = host_levels(real);
    std::free(real);
    for (; next < levels.size(); ++next) {
        if (levels[next] == ".") continue;
        if (levels[next] == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(levels[next]);
    }
    std::string text;
    for (const std::string& level : out) text += "/" + level;
    return text.empty() ? std::string("/") : text;
}

std::string resolved_host(std::string_view dos_path) {
    const MappedPath m = map_path(dos_path);
    if (m.error != kDosOk && m.error != kDosPathNotFound && m.error != kDosFileNotFound) return {};
    std::string host = m.host;
    if (host.empty()) {
        // A missing directory level leaves no host form: it is built from
        // the drive's root and the folded DOS form ("C:\A\B").
        if (m.dos.size() < 3) return {};
        host = drive_host_root(m.drive);
        if (host.empty()) return {};
        std::string rest = m.dos.substr(3);
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        host += "/" + rest;
    }
    return weakly_resolved(host);
}

}  // namespace

bool folder_holds(std::string_view outer, std::string_view inner) {
    const std::string o = resolved_host(outer);
    const std::string i = resolved_host(inner);
    if (o.empty() || i.empty()) return false;
    if (o == i || o == "/") return true;
    return i.size() > o.size() && i.compare(0, o.size(), o) == 0 && i[o.size()] == '/';
}

}  // namespace platform
