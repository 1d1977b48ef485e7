// Whether one folder holds another, as the host sees them: both DOS paths
// are mapped, then resolved on the host (symbolic links followed, "." and
// ".." folded), so two texts that differ ("\GAMES\..", a trailing
// backslash, a second drive letter mapped inside the first drive, a link)
// still name the folder they reach. A path whose last levels do not exist
// yet resolves as far as it exists and keeps the rest as written.

#include <filesystem>
#include <string>

#include "dos_internal.h"

namespace platform {
namespace {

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
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(host, ec);
    if (ec) return {};
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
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
