// Find-first/next over host directories.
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
// The folder stays open while the search runs, and each entry's status is
// asked relative to it, so that its path is not walked again from the host
// root for every name. The attribute byte is read by the entry's path: the
// host has no call that reads an extended attribute relative to a folder.
//
// list_folder_entries gives a folder's names with their kinds as the folder
// itself tells them (no call per entry where the file system keeps kinds),
// for callers that want every entry and none of its attributes, dates or
// sizes: the ZIP engine's expansion of what it adds.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <string>
#include <vector>

#include "files_internal.h"

namespace platform {

bool detail::read_folder(int fd, std::vector<detail::RawName>& names) {
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t got = getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view n = entry->d_name;
            if (n == "." || n == "..") continue;
            names.push_back({std::string(n), entry->d_type});
        }
    }
    std::sort(names.begin(), names.end(),
              [](const detail::RawName& a, const detail::RawName& b) { return a.name < b.name; });
    return true;
}

namespace {

// The open folder of a search or a listing: the host path mapped from a DOS
// folder and a descriptor of it, or an error as find-first answers it.
struct OpenFolder {
    std::int16_t error = kDosOk;
    std::string host;
    bool below_root = false;
    int fd = -1;
};

// Maps dos_folder and checks that it is a folder; the descriptor is opened
// by open_listing.
OpenFolder map_folder(std::string_view dos_folder) {
    OpenFolder out;
    MappedPath m = map_path(dos_folder);
    struct stat st;
    if (m.error != kDosOk || !m.exists || stat(m.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        out.error = kDosPathNotFound;
        return out;
    }
    out.host = std::move(m.host);
    out.below_root = m.dos.size() > 3;
    return out;
}

// Opens the mapped folder for reading its names.
bool open_listing(OpenFolder& folder) {
    folder.fd = open(folder.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0) return true;
    folder.error = kDosPathNotFound;
    return false;
}

using detail::RawName;
using detail::read_folder;

}  // namespace

struct DirectorySearch::State {
    std::string host_dir;
    int fd = -1;  // the folder, open until the search ends
    std::vector<std::string> names;
    std::size_t next = 0;
    std::string pattern;
    std::uint8_t attr = 0;

    ~State() { close_folder(); }
    void close_folder() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

std::int16_t DirectorySearch::find_first(std::string_view pattern, std::uint8_t attr,
                                         SearchRecord& rec) {
    m_state.reset();
    std::string_view name = detail::last_component(pattern);
    std::string_view dir = pattern.substr(0, pattern.size() - name.size());
    if (name.empty()) return kDosNoMoreFiles;
    OpenFolder folder = map_folder(dir);
    if (folder.error != kDosOk) return folder.error;
    if (attr == kAttrVolume) return kDosNoMoreFiles;

    auto state = std::make_unique<State>();
    if (!open_listing(folder)) return folder.error;
    state->fd = folder.fd;
    state->host_dir = std::move(folder.host);
    state->pattern = std::string(name);
    state->attr = attr;
    std::vector<RawName> raw;
    if (!read_folder(state->fd, raw)) return kDosPathNotFound;
    state->names.reserve(raw.size() + 2);
    if (folder.below_root) {
        state->names.emplace_back(".");
        state->names.emplace_back("..");
    }
    for (RawName& r : raw) state->names.push_back(std::move(r.name));
    m_state = std::move(state);
    return find_next(rec);
}

std::int16_t DirectorySearch::find_next(SearchRecord& rec) {
    if (!m_state) return kDosNoMoreFiles;
    State& s = *m_state;
    while (s.next < s.names.size()) {
        const std::string& name = s.names[s.next++];
        if (!dos_wildcard_match(s.pattern, name)) continue;
        struct stat st;
        if (fstatat(s.fd, name.c_str(), &st, 0) != 0 &&
            fstatat(s.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        std::string host = s.host_dir == "/" ? "/" + name : s.host_dir + "/" + name;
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
    s.close_folder();
    return kDosNoMoreFiles;
}

std::int16_t list_folder_entries(std::string_view dos_folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    OpenFolder folder = map_folder(dos_folder);
    if (folder.error != kDosOk || !open_listing(folder)) return folder.error;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{folder.fd};
    std::vector<RawName> raw;
    if (!read_folder(folder.fd, raw)) return kDosPathNotFound;
    entries.reserve(raw.size());
    for (RawName& r : raw) {
        EntryKind kind = EntryKind::special;
        unsigned char type = r.type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            // Asked of the entry, relative to its folder.
            if (fstatat(folder.fd, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_FIFO;
        }
        if (type == DT_REG) {
            kind = EntryKind::regular;
        } else if (type == DT_DIR) {
            kind = EntryKind::directory;
        } else if (type == DT_LNK) {
            kind = EntryKind::symbolic_link;
        }
        entries.push_back({std::move(r.name), kind});
    }
    return kDosOk;
}

}  // namespace platform
