// Memory figures and the environment probes.
//
// The largest free conventional block is TUVK_FREE_MEMORY bytes (default
// 600000). The probes answer "absent" unless TUVK_PROBES names them, a list
// separated by commas:
//     dos=6.22  os2=20.10  desqview=2.26  windows=3.1  ipx  redirector  netware
//     cdrom  notimeslice
// A version is MAJOR.MINOR with the minor in hundredths as DOS reports it
// ("3.1" is 3.10, "6.2" is 6.20): the word is major * 256 + minor. os2=M.m is
// the version DOS programs see under OS/2, so it sets the DOS version. Linux
// always counts as a time-slice host (several sessions can run one program at
// once); "notimeslice" turns that off for tests. Unknown words are ignored.

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace platform {
namespace {

bool parse_version(std::string_view text, std::uint16_t& word) {
    std::size_t dot = text.find('.');
    std::string_view major = text.substr(0, dot);
    std::string_view minor =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (major.empty() || major.size() > 3 || minor.size() > 2) return false;
    unsigned ma = 0, mi = 0;
    for (char c : major) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        ma = ma * 10 + static_cast<unsigned>(c - '0');
    }
    for (char c : minor) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        mi = mi * 10 + static_cast<unsigned>(c - '0');
    }
    if (minor.size() == 1) mi *= 10;
    if (ma > 255) return false;
    word = static_cast<std::uint16_t>(ma * 256 + mi);
    return true;
}

Probes parse_probes(const char* text) {
    Probes p;
    if (!text) return p;
    std::string_view all = text;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t e = all.find(',', pos);
        if (e == std::string_view::npos) e = all.size();
        std::string item(all.substr(pos, e - pos));
        pos = e + 1;
        while (!item.empty() && item.back() == ' ') item.pop_back();
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        for (auto& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string key = item.substr(0, item.find('='));
        std::string value =
            item.find('=') == std::string::npos ? "" : item.substr(item.find('=') + 1);
        std::uint16_t v = 0;
        if (key == "dos" && parse_version(value, v))
            p.dos_version = v;
        else if (key == "os2" && parse_version(value, v))
            p.dos_version = v;
        else if (key == "desqview" && parse_version(value, v))
            p.desqview = v;
        else if (key == "windows" && parse_version(value, v))
            p.windows = v;
        else if (key == "ipx")
            p.ipx = true;
        else if (key == "redirector")
            p.redirector = true;
        else if (key == "netware")
            p.netware = true;
        else if (key == "cdrom")
            p.cdrom = true;
        else if (key == "notimeslice")
            p.time_slice = false;
    }
    return p;
}

Probes& probe_state() {
    static Probes p = parse_probes(std::getenv("TUVK_PROBES"));
    return p;
}

}  // namespace

std::uint32_t largest_free_block() {
    const char* t = std::getenv("TUVK_FREE_MEMORY");
    if (!t || !*t) return 600000;
    char* end = nullptr;
    unsigned long long v = std::strtoull(t, &end, 10);
    if (*end != '\0' || t[0] == '-') return 600000;
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

const Probes& probes() {
    return probe_state();
}

void reload_probes() {
    probe_state() = parse_probes(std::getenv("TUVK_PROBES"));
}

}  // namespace platform
