// Drive letters and current directories of the DOS machine.
//
// TUVK_DRIVES maps letters to host directories:
//     C=/srv/dos/c;D=/data;A=/media/floppy,floppy;R=/dev/shm/r,ram
// An entry is LETTER=HOSTDIR[,CLASS]; CLASS is floppy, ram, network, cdrom or
// fixed (the default). A class is recognised only after the last comma, so a
// host directory may itself contain commas. Entries that are not of this form
// (no letter, a relative directory) are skipped with a line on stderr.
//
// One physical floppy for A: and B: (the single-floppy machine of DOS): map both
// letters to the same host directory, both with class floppy:
//     A=/media/floppy,floppy;B=/media/floppy,floppy
// DOS then keeps a logical drive map: the physical drive is addressed by one of
// the two letters at a time (A: at start), and every access through the other
// letter takes it over (where real DOS would first ask for the diskette).
// is_phantom_drive() answers for the letter that does not own it now.
//
// Unset (or without a usable entry): C: is $XDG_DATA_HOME/tuvkpro/C (default
// ~/.local/share/tuvkpro/C), created when the map is loaded, and no other drive
// exists.
//
// The start drive is the mapped drive whose root holds the host working
// directory (longest root wins), with its current directory set to the working
// directory's place below the root; otherwise C: (or the first mapped letter)
// at its root. Every later change of the current drive or of its directory
// moves the host working directory along (children inherit it).

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files_internal.h"
#include "platform/dos_text.h"

namespace platform {
namespace {

struct DriveMap {
    bool loaded = false;
    std::array<detail::Drive, 26> drives;
    char current = 'C';
    bool shared_floppy = false;  // A: and B: are one physical floppy
    char floppy_owner = 'A';     // the letter that addressed it last
};

DriveMap& map() {
    static DriveMap m;
    return m;
}

bool valid_letter(char c) {
    c = ascii_upper(c);
    return c >= 'A' && c <= 'Z';
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Lexically cleaned absolute host directory; the real path when it exists, so
// that prefix tests against getcwd() hold through symbolic links.
std::string normalize_root(const std::string& dir) {
    if (char* real = realpath(dir.c_str(), nullptr)) {
        std::string r = real;
        std::free(real);
        return r == "/" ? std::string() : r;
    }
    std::string r = dir;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r == "/" ? std::string() : r;
}

bool parse_class(std::string_view word, DriveClass& kind) {
    std::string w = trim(word);
    for (auto& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "fixed")
        kind = DriveClass::fixed;
    else if (w == "floppy")
        kind = DriveClass::floppy;
    else if (w == "ram")
        kind = DriveClass::ram;
    else if (w == "network")
        kind = DriveClass::network;
    else if (w == "cdrom")
        kind = DriveClass::cdrom;
    else
        return false;
    return true;
}

void make_directories(const std::string& path) {
    std::string part;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            part = path.substr(0, i);
            mkdir(part.c_str(), 0777);
        }
    }
}

std::string default_c_root() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.local/share";
    } else {
        base = "/tmp";
    }
    std::string root = base + "/tuvkpro/C";
    make_directories(root);
    return root;
}

void parse_drives(DriveMap& m, std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string entry = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (entry.empty()) continue;
        if (entry.size() < 3 || !valid_letter(entry[0]) || entry[1] != '=') {
            std::fprintf(stderr, "TUVK_DRIVES: entry \"%s\" is not LETTER=DIRECTORY[,CLASS]\n",
                         entry.c_str());
            continue;
        }
        std::string dir = entry.substr(2);
        DriveClass kind = DriveClass::fixed;
        if (auto comma = dir.rfind(','); comma != std::string::npos) {
            if (parse_class(std::string_view(dir).substr(comma + 1), kind)) {
                dir = trim(std::string_view(dir).substr(0, comma));
            } else {
                kind = DriveClass::fixed;
            }
        }
        if (dir.empty() || dir[0] != '/') {
            std::fprintf(stderr, "TUVK_DRIVES: drive %c: needs an absolute host directory\n",
                         ascii_upper(entry[0]));
            continue;
        }
        // A fixed, RAM or network drive whose folder is missing is a typo in
        // the map; said here, since every later message only names DOS paths.
        // A floppy's or CD's folder may come and go with its medium.
        if (kind != DriveClass::floppy && kind != DriveClass::cdrom) {
            struct stat st {};
            const bool found = stat(dir.c_str(), &st) == 0;
            if (!found || !S_ISDIR(st.st_mode)) {
                std::fprintf(stderr, "TUVK_DRIVES: the folder %s of drive %c: %s\n", dir.c_str(),
                             ascii_upper(entry[0]),
                             found                                   ? "is not a folder"
                             : (errno == ENOENT || errno == ENOTDIR) ? "does not exist"
                                                                     : "cannot be reached");
            }
        }
        detail::Drive& d = m.drives[ascii_upper(entry[0]) - 'A'];
        d.mapped = true;
        d.root = normalize_root(dir);
        d.kind = kind;
        d.cwd.clear();
    }
}

bool under_root(const std::string& host, const std::string& root, std::string& rest) {
    if (root.empty()) {  // the host root holds everything
        rest = host.size() > 1 ? host.substr(1) : std::string();
        return true;
    }
    if (host == root) {
        rest.clear();
        return true;
    }
    if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
        host[root.size()] == '/') {
        rest = host.substr(root.size() + 1);
        return true;
    }
    return false;
}

std::vector<std::string> split_host(const std::string& rest) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t e = rest.find('/', pos);
        if (e == std::string::npos) e = rest.size();
        if (e > pos) out.push_back(rest.substr(pos, e - pos));
        pos = e + 1;
    }
    return out;
}

// The drive whose root is the longest one holding the host path, with rest
// receiving the part below that root; -1 when no mapped drive holds it. Of A:
// and B: on one floppy, only the owning letter counts.
int drive_holding(const DriveMap& m, const std::string& host, std::string& rest) {
    int best = -1;
    std::size_t best_len = 0;
    for (int i = 0; i < 26; ++i) {
        const detail::Drive& d = m.drives[i];
        std::string below;
        if (!d.mapped || !under_root(host, d.root, below)) continue;
        if (m.shared_floppy && i < 2 && m.floppy_owner != 'A' + i) continue;
        if (best < 0 || d.root.size() + 1 > best_len) {
            best = i;
            best_len = d.root.size() + 1;
            rest = below;
        }
    }
    return best;
}

void load(DriveMap& m) {
    m = DriveMap{};
    m.loaded = true;
    if (const char* t = std::getenv("TUVK_DRIVES"); t && *t) parse_drives(m, t);
    bool any = false;
    for (auto& d : m.drives) any = any || d.mapped;
    if (!any) {
        detail::Drive& c = m.drives['C' - 'A'];
        c.mapped = true;
        c.root = normalize_root(default_c_root());
    }
    const detail::Drive& a = m.drives[0];
    const detail::Drive& b = m.drives[1];
    m.shared_floppy = a.mapped && b.mapped && a.kind == DriveClass::floppy &&
                      b.kind == DriveClass::floppy && a.root == b.root;
    m.floppy_owner = 'A';

    // Start drive: the longest mapped root that holds the working directory.
    std::string cwd;
    if (char* w = getcwd(nullptr, 0)) {
        cwd = w;
        std::free(w);
    }
    std::string best_rest;
    const int best = cwd.empty() ? -1 : drive_holding(m, cwd, best_rest);
    if (best >= 0) {
        m.current = static_cast<char>('A' + best);
        m.drives[best].cwd = split_host(best_rest);
    } else if (m.drives['C' - 'A'].mapped) {
        m.current = 'C';
    } else {
        for (int i = 0; i < 26; ++i) {
            if (m.drives[i].mapped) {
                m.current = static_cast<char>('A' + i);
                break;
            }
        }
    }
}

DriveMap& loaded_map() {
    DriveMap& m = map();
    if (!m.loaded) load(m);
    return m;
}

void follow_host_directory() {
    DriveMap& m = loaded_map();
    const detail::Drive& d = m.drives[m.current - 'A'];
    std::string host = detail::join_host(d.root, d.cwd);
    if (chdir(host.c_str()) != 0) {
        // The directory vanished under us; the host keeps its old directory.
    }
}

}  // namespace

namespace detail {

Drive& drive_state(char letter) {
    return loaded_map().drives[ascii_upper(letter) - 'A'];
}

void touch_drive(char letter) {
    DriveMap& m = loaded_map();
    letter = ascii_upper(letter);
    if (m.shared_floppy && (letter == 'A' || letter == 'B')) m.floppy_owner = letter;
}

std::string join_host(const std::string& root, const std::vector<std::string>& comps) {
    if (comps.empty()) return root.empty() ? std::string("/") : root;
    std::string out = root;
    for (const auto& c : comps) {
        out += '/';
        out += c;
    }
    return out;
}

std::string current_host_directory(char drive) {
    if (!valid_letter(drive)) return {};
    const Drive& d = drive_state(drive);
    if (!d.mapped) return {};
    return join_host(d.root, d.cwd);
}

bool is_some_current_directory(const std::string& host_path) {
    DriveMap& m = loaded_map();
    for (const auto& d : m.drives) {
        if (d.mapped && join_host(d.root, d.cwd) == host_path) return true;
    }
    return false;
}

}  // namespace detail

void reset_drive_map() {
    detail::forget_kept_folders();
    load(map());
}

bool drive_exists(char letter) {
    return valid_letter(letter) && detail::drive_state(letter).mapped;
}

DriveClass drive_class(char letter) {
    if (!drive_exists(letter)) return DriveClass::fixed;
    return detail::drive_state(letter).kind;
}

bool is_phantom_drive(char letter) {
    DriveMap& m = loaded_map();
    letter = ascii_upper(letter);
    return m.shared_floppy && (letter == 'A' || letter == 'B') && m.floppy_owner != letter;
}

std::string drive_host_root(char letter) {
    if (!drive_exists(letter)) return {};
    const std::string& r = detail::drive_state(letter).root;
    return r.empty() ? std::string("/") : r;
}

char current_drive() {
    return loaded_map().current;
}

std::int16_t set_current_drive(char letter) {
    if (!drive_exists(letter)) return kDosInvalidDrive;
    loaded_map().current = ascii_upper(letter);
    follow_host_directory();
    return kDosOk;
}

std::string current_directory(char drive) {
    if (drive == 0) drive = current_drive();
    if (!drive_exists(drive)) return {};
    drive = ascii_upper(drive);
    std::string out(1, drive);
    out += ":\\";
    const auto& cwd = detail::drive_state(drive).cwd;
    for (std::size_t i = 0; i < cwd.size(); ++i) {
        if (i) out += '\\';
        out += cwd[i];
    }
    return out;
}

std::int16_t change_directory(std::string_view dos_path) {
    if (dos_path.empty()) return kDosPathNotFound;
    if (dos_path.size() == 2 && dos_path[1] == ':') {
        return drive_exists(dos_path[0]) ? kDosOk : kDosInvalidDrive;
    }
    MappedPath m = map_path(dos_path);
    if (m.error == kDosInvalidDrive) return kDosInvalidDrive;
    if (m.error != kDosOk || !m.exists) return kDosPathNotFound;
    struct stat st;
    if (stat(m.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
    detail::Drive& d = detail::drive_state(m.drive);
    // The mapped DOS form holds the on-disk names below "X:\".
    d.cwd.clear();
    std::string_view rest = std::string_view(m.dos).substr(3);
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t e = rest.find('\\', pos);
        if (e == std::string_view::npos) e = rest.size();
        if (e > pos) d.cwd.emplace_back(rest.substr(pos, e - pos));
        pos = e + 1;
    }
    if (m.drive == current_drive()) follow_host_directory();
    return kDosOk;
}

std::string dos_path_from_host(std::string_view host_path) {
    std::string host(host_path);
    if (host.empty()) return {};
    if (host[0] != '/') {
        char* w = getcwd(nullptr, 0);
        if (!w) return {};
        host = std::string(w) + "/" + host;
        std::free(w);
    }
    // Fold "." and ".." lexically, then prefer the real path when it exists.
    std::vector<std::string> parts;
    for (auto& p : split_host(host.substr(1))) {
        if (p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    host = detail::join_host("", parts);
    if (char* real = realpath(host.c_str(), nullptr)) {
        host = real;
        std::free(real);
    }
    std::string best_rest;
    const int best = drive_holding(loaded_map(), host, best_rest);
    if (best < 0) return {};
    std::string out(1, static_cast<char>('A' + best));
    out += ":\\";
    for (char c : best_rest) out += (c == '/') ? '\\' : c;
    return out;
}

}  // namespace platform
