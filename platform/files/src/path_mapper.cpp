// The one path mapper: every DOS path text in the system becomes a host path here.
//
// A DOS path is "X:\A\B", "X:REL", "\ROOT" or "REL"; "/" separates as "\" does,
// and runs of separators count as one. Relative forms start from the drive's
// current directory. "." and ".." fold lexically (as DOS canonicalises a name
// before it looks at the disk) and never climb above the drive root.
//
// Each component that exists is matched against the directory on disk: an exact
// match wins, otherwise the first name (in byte order) that matches without
// regard to ASCII case. The result carries the on-disk names, so a file written
// as "config.json" stays "config.json" whatever case the caller uses. A missing
// final component keeps the case given (a new name is created as given). As DOS
// does, a trailing dot of a component that does not exist with its dot means
// "no extension": "README." names README.
//
// Forbidden characters: those that DOS refuses even in long names, the control
// characters below 32 and " * ? < > | and a ":" anywhere but after the drive
// letter. Long names are ordinary names, so blanks, "+", ",", ";", "=", "[" and
// "]" pass. A forbidden character gives kDosPathNotFound in a directory
// component and kDosFileNotFound in the last one; no host name is formed.
//
// Resolution walks down from the drive root one level at a time, each level
// looked up relative to the folder above it (an O_PATH descriptor), so a
// path N levels deep costs N small lookups rather than N walks of the whole
// path; names that need their case folded come from the per-folder listings
// of folder_listings.cpp. The folder a walk ends in is kept open
// (resolved_folders.cpp), so the next path in the same folder costs a read
// of the queue of folder notices (or, where folders cannot be watched, one
// walk that checks the folder is still the same) and one lookup of its last
// name;
// the calls that act on a file then work relative to that folder
// (map_file_path_at) rather than walking the whole host path again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "files_internal.h"
#include "platform/dos_text.h"

namespace platform {
namespace {

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

bool forbidden_char(unsigned char c) {
    return c < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' ||
           c == ':';
}

std::string child(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// A folder descriptor (O_PATH) that closes itself; -1 when none.
class FolderFd {
  public:
    explicit FolderFd(int fd = -1) : m_fd(fd) {}
    ~FolderFd() { reset(); }
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd;
};

int open_folder(int dirfd, const char* name) {
    return openat(dirfd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Opens a level that was looked at and found to be no link, without
// following one: a name swapped for a link since then fails (ENOTDIR).
int open_plain_folder(int dirfd, const char* name) {
    return openat(dirfd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool only_dots(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '.'; });
}

bool find_component(int dirfd, const std::string& want, std::string& found, struct stat& st,
                    const struct stat* folder_st = nullptr, bool folder_st_fresh = true) {
    if (detail::find_in_folder(dirfd, want, found, st, folder_st, folder_st_fresh)) return true;
    if (want.size() > 1 && want.back() == '.' && !only_dots(want)) {
        return detail::find_in_folder(dirfd, want.substr(0, want.size() - 1), found, st, folder_st,
                                      folder_st_fresh);
    }
    return false;
}

std::string dos_form(char drive, const std::vector<std::string>& comps) {
    std::string out(1, drive);
    out += ":\\";
    for (std::size_t i = 0; i < comps.size(); ++i) {
        if (i) out += '\\';
        out += comps[i];
    }
    return out;
}

}  // namespace

namespace {

// Where map_path notes whether an existing level, from from_level on, is a
// symbolic link.
struct LinkCheck {
    std::size_t from_level = 0;
    bool found = false;
};

// With last_as_named, the last component is taken as it is written, without
// a look at the disk (a name a listing just gave).
MappedPath resolve(std::string_view dos_path, LinkCheck* links, detail::PathAt* at,
                   bool last_as_named = false);

// The folder of the last mapping when it is not kept (see PathAt).
FolderFd& scratch_folder() {
    static FolderFd folder;
    return folder;
}

}  // namespace

MappedPath map_path(std::string_view dos_path) {
    return resolve(dos_path, nullptr, nullptr);
}

bool passes_symbolic_link(std::string_view relative_dos_path) {
    // Only a plain relative path stays below the current directory.
    if (path_climbs_out(relative_dos_path)) return true;
    LinkCheck links;
    links.from_level = detail::drive_state(current_drive()).cwd.size();
    resolve(relative_dos_path, &links, nullptr);
    return links.found;
}

namespace detail {

MappedPath map_file_path_below(std::string_view relative_dos_path, PathAt& at, bool& passes_link) {
    at = PathAt{};
    MappedPath m;
    passes_link = path_climbs_out(relative_dos_path);
    if (passes_link) return m;
    if (relative_dos_path.empty()) {
        m.error = kDosFileNotFound;
        return m;
    }
    LinkCheck links;
    links.from_level = detail::drive_state(current_drive()).cwd.size();
    m = resolve(relative_dos_path, &links, &at);
    passes_link = links.found;
    if (m.error == kDosInvalidDrive) m.error = kDosPathNotFound;
    return m;
}

}  // namespace detail

std::int16_t make_directories(std::string_view dos_path) {
    const MappedPath m = map_path(dos_path);
    if (m.error == kDosOk && m.exists) {
        struct stat st;
        return stat(m.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosOk : kDosAccessDenied;
    }
    if (m.error != kDosOk && m.error != kDosPathNotFound) return m.error;
    if (m.dos.size() < 3) return kDosPathNotFound;
    const detail::Drive& drive = detail::drive_state(m.drive);
    std::string host = drive.root.empty() ? std::string("/") : drive.root;
    FolderFd folder(open_folder(AT_FDCWD, host.c_str()));
    std::string_view rest = std::string_view(m.dos).substr(3);
    while (!rest.empty()) {
        const std::size_t sep = rest.find('\\');
        const std::string part(rest.substr(0, sep));
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (part.empty()) continue;
        if (folder.get() < 0 || std::any_of(part.begin(), part.end(), [](char c) {
                return forbidden_char(static_cast<unsigned char>(c));
            })) {
            return kDosPathNotFound;
        }
        std::string found;
        struct stat st;
        // A level found as a link is followed, as the path asks; one found as
        // a folder, or made here, is opened as that folder and never through
        // a link put in its place since.
        bool plain = true;
        if (find_component(folder.get(), part, found, st)) {
            plain = !S_ISLNK(st.st_mode);
        } else {
            found = part;
            if (found.size() > 1 && found.back() == '.' && !only_dots(found)) found.pop_back();
            if (mkdirat(folder.get(), found.c_str(), 0777) == 0) {
                detail::note_entry_added(child(host, found));
            } else if (errno != EEXIST) {
                return dos_error_from_errno(errno);
            }
        }
        host = child(host, found);
        folder.reset(plain ? open_plain_folder(folder.get(), found.c_str())
                           : open_folder(folder.get(), found.c_str()));
        if (folder.get() < 0) return kDosPathNotFound;
    }
    return kDosOk;
}

namespace {

MappedPath resolve(std::string_view dos_path, LinkCheck* links, detail::PathAt* at,
                   bool last_as_named) {
    MappedPath r;
    std::size_t i = 0;
    char letter;
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        letter = ascii_upper(dos_path[0]);
        i = 2;
        if (letter < 'A' || letter > 'Z') {
            r.error = kDosInvalidDrive;
            return r;
        }
    } else {
        letter = current_drive();
    }
    if (!drive_exists(letter)) {
        r.error = kDosInvalidDrive;
        return r;
    }
    r.drive = letter;
    const detail::Drive& drive = detail::drive_state(letter);
    detail::touch_drive(letter);

    std::string_view rest = dos_path.substr(i);
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && is_sep(rest[pos])) ++pos;
        std::size_t e = pos;
        while (e < rest.size() && !is_sep(rest[e])) ++e;
        if (e > pos) tokens.emplace_back(rest.substr(pos, e - pos));
        pos = e;
    }
    bool absolute = !rest.empty() && is_sep(rest[0]);

    // Lexical folding, with the forbidden-character check per component.
    std::vector<std::string> comps;
    if (!absolute) comps = drive.cwd;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const std::string& t = tokens[k];
        bool last = k + 1 == tokens.size();
        if (std::any_of(t.begin(), t.end(),
                        [](char c) { return forbidden_char(static_cast<unsigned char>(c)); })) {
            r.error = last ? kDosFileNotFound : kDosPathNotFound;
            for (std::size_t j = k; j < tokens.size(); ++j) comps.push_back(tokens[j]);
            r.dos = dos_form(letter, comps);
            return r;
        }
        if (t == ".") continue;
        if (t == "..") {
            if (!comps.empty()) comps.pop_back();
            continue;
        }
        comps.push_back(t);
    }

    // Resolution against the disk, one level at a time, from the folder
    // that holds the last component when that folder is kept. The notices
    // of changes to watched folders are read once, here: what they say of
    // the kept folder and the listings holds for the whole walk.
    const detail::NoticesReadOnce notices;
    std::string host = drive.root.empty() ? std::string("/") : drive.root;
    std::vector<std::string> actual;
    std::size_t k = 0;
    int dirfd = -1;
    FolderFd owned;
    // Whether the folder walked to may be kept: every level found under
    // exactly its name, none a symbolic link.
    bool keepable = !comps.empty();
    // What a stat of the folder dirfd stands for said, when known (not
    // for a folder reached through a link, which the lstat does not see).
    struct stat folder_st {};
    bool folder_known = false;
    // Whether folder_st is a stat made during this walk (a kept folder's
    // gives only its device and inode).
    bool folder_st_fresh = true;
    // The walk begins at the deepest folder kept on the way, so a folder
    // no longer kept costs the levels below that one.
    detail::WalkStart start;
    if (!comps.empty()) {
        int fd = -1;
        std::size_t levels = 0;
        if (const std::string* kept = detail::find_kept_folder(
                letter, comps, comps.size() - 1, fd, folder_st, folder_st_fresh, levels)) {
            host = *kept;
            dirfd = fd;
            k = levels;
            actual.assign(comps.begin(), comps.begin() + static_cast<std::ptrdiff_t>(levels));
            keepable = levels + 1 < comps.size();
            folder_known = true;
            start.from_kept = true;
            start.levels = levels;
        }
    }
    if (dirfd < 0) {
        owned.reset(open_folder(AT_FDCWD, host.c_str()));
        dirfd = owned.get();
        if (keepable && comps.size() == 1) {
            keepable = fstatat(AT_FDCWD, host.c_str(), &folder_st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(folder_st.st_mode);
            folder_known = keepable;
        }
    }
    if (comps.empty()) {
        struct stat st;
        r.exists = fstatat(AT_FDCWD, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (r.exists && at != nullptr) at->st = st;
    }
    for (; k < comps.size(); ++k) {
        bool last = k + 1 == comps.size();
        if (last && last_as_named) {
            host = child(host, comps[k]);
            actual.push_back(comps[k]);
            r.exists = true;
            if (at != nullptr) at->name = comps[k];
            continue;
        }
        std::string found;
        struct stat st;
        if (find_component(dirfd, comps[k], found, st, folder_known ? &folder_st : nullptr,
                           folder_st_fresh)) {
            host = child(host, found);
            actual.push_back(found);
            if (links != nullptr && k >= links->from_level && !links->found) {
                links->found = S_ISLNK(st.st_mode);
            }
            if (last) {
                r.exists = true;
                if (at != nullptr) {
                    at->name = found;
                    at->st = st;
                }
            } else {
                // A directory level: a link to a directory is followed. A level
                // looked at as a plain folder is opened as one, so a link
                // planted there since is never taken for it; the name is looked
                // at again and, a link now, counts as one.
                bool is_link = S_ISLNK(st.st_mode);
                if (k == start.levels && keepable && !is_link) start.hold_watch_of(folder_st);
                int next = is_link ? open_folder(dirfd, found.c_str())
                                   : open_plain_folder(dirfd, found.c_str());
                if (next < 0 && !is_link && (errno == ENOTDIR || errno == ELOOP) &&
                    fstatat(dirfd, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode)) {
                    is_link = true;
                    if (links != nullptr && k >= links->from_level) links->found = true;
                    next = open_folder(dirfd, found.c_str());
                }
                keepable = keepable && !is_link && found == comps[k];
                folder_st = st;
                folder_st_fresh = true;
                folder_known = !is_link;
                owned.reset(next);
                dirfd = owned.get();
                if (dirfd < 0) {
                    r.error = kDosPathNotFound;
                    break;
                }
            }
            continue;
        }
        if (!last) {
            r.error = kDosPathNotFound;
            for (std::size_t j = k; j < comps.size(); ++j) actual.push_back(comps[j]);
            r.dos = dos_form(letter, actual);
            return r;
        }
        std::string name = comps[k];
        if (name.size() > 1 && name.back() == '.' && !only_dots(name)) name.pop_back();
        host = child(host, name);
        actual.push_back(name);
        if (at != nullptr) at->name = name;
    }
    if (r.error != kDosOk) {
        for (std::size_t j = actual.size(); j < comps.size(); ++j) actual.push_back(comps[j]);
        r.dos = dos_form(letter, actual);
        r.exists = false;
        return r;
    }
    r.dos = dos_form(letter, actual);
    r.host = host;
    // A folder is kept only as the very folder its levels were looked at as.
    struct stat opened;
    if (owned.get() >= 0 && keepable && fstat(owned.get(), &opened) == 0 &&
        opened.st_dev == folder_st.st_dev && opened.st_ino == folder_st.st_ino) {
        const std::string folder_host = host.substr(0, host.size() - actual.back().size() - 1);
        detail::keep_folder(letter, comps, comps.size() - 1,
                            folder_host.empty() ? "/" : folder_host, owned.release(), folder_st,
                            start);
    }
    if (at != nullptr) {
        at->folder_known = folder_known && !comps.empty();
        at->folder_dev = folder_st.st_dev;
        at->folder_ino = folder_st.st_ino;
        if (comps.empty()) {
            at->dirfd = AT_FDCWD;
            at->name = host;
        } else if (owned.get() >= 0) {
            // A folder not kept lives until the next mapping.
            scratch_folder().reset(owned.release());
            at->dirfd = scratch_folder().get();
        } else {
            at->dirfd = dirfd;
        }
    }
    return r;
}

}  // namespace

std::string full_dos_path(std::string_view dos_path) {
    return map_path(dos_path).dos;
}

namespace detail {

MappedPath map_file_path(std::string_view dos_path) {
    MappedPath m;
    if (dos_path.empty()) {
        m.error = kDosFileNotFound;
        return m;
    }
    m = map_path(dos_path);
    if (m.error == kDosInvalidDrive) m.error = kDosPathNotFound;
    return m;
}

namespace {

// A file's path mapped to its folder's descriptor and its name there;
// listed: the folder's listing just gave the last part as a regular file.
MappedPath map_file_at(std::string_view dos_path, PathAt& at, bool listed) {
    MappedPath m;
    at = PathAt{};
    if (dos_path.empty()) {
        m.error = kDosFileNotFound;
        return m;
    }
    m = resolve(dos_path, nullptr, &at, listed);
    if (m.error == kDosInvalidDrive) m.error = kDosPathNotFound;
    return m;
}

}  // namespace

MappedPath map_file_path_at(std::string_view dos_path, PathAt& at) {
    return map_file_at(dos_path, at, false);
}

MappedPath map_listed_file_path(std::string_view dos_path, PathAt& at) {
    return map_file_at(dos_path, at, true);
}

MappedPath map_host_entry(std::string_view dos_path, HostEntry& entry) {
    PathAt at;
    MappedPath m = map_file_path_at(dos_path, at);
    entry.dirfd = at.dirfd;
    entry.name = at.name;
    entry.st = at.st;
    return m;
}

std::string_view last_component(std::string_view dos_path) {
    std::size_t start = 0;
    if (dos_path.size() >= 2 && dos_path[1] == ':') start = 2;
    for (std::size_t i = start; i < dos_path.size(); ++i) {
        if (is_sep(dos_path[i])) start = i + 1;
    }
    return dos_path.substr(start);
}

}  // namespace detail
}  // namespace platform
