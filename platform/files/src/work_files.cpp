// Work files that a killed process left behind.
//
// The system's work files (swap files, listings, list files, an engine's new
// archive) have names of eight hexadecimal digits and an extension of their
// kind, and each is made with create-new. The handle that create-new gives
// holds a lock on the file (flock) for as long as it is open; the kernel
// drops the lock when the process ends, however it ends. So a work file
// whose lock can be taken belongs to no living process: its maker was killed
// (or the machine went down) before it could delete it, and it can go.
//
// A name of that form alone proves nothing: a program's own file, or one a
// user made, may have it. So create-new also marks a work file with its own
// name in an extended attribute, and only a file that carries the mark of
// the very name it has is ever taken. A file the system did not make, one
// renamed since it was made, and every file on a file system that keeps no
// extended attributes stay.
//
// A network drive is never swept, nor a share mapped as an ordinary drive
// (a network or FUSE host file system): their locks may be local to each
// machine or mount, and a file another machine's run is using would look
// abandoned.
//
// Where the file system can, a work file is made without a name, locked and
// marked, and only then linked under its name, so a run killed at any moment
// leaves no unmarked work file behind. Elsewhere it is made under its name,
// then locked and marked: one killed in between keeps no mark and stays.
//
// A drive that keeps no extended attributes (an sshfs share) can still mark
// a file whose final size is known before it is written, such as a file the
// engine extracts under a work name: the mark is a tail past that size,
// holding the file's own name, cut off only once the file is whole and just
// before it takes its real name. A killed extraction's file keeps its tail.
// Such a leftover is never packed or listed as a program's file; it is
// removed only where nobody can still be writing it (a free lock where locks
// reach every user, else the caller's word, such as a run holding the
// program's unpacking signal). A look-alike without the mark of its own name
// is a user's file like any other and is packed.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>

#include "files_internal.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace platform {
namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) {
            return false;
        }
    }
    return true;
}

// Eight hexadecimal digits, a dot and the extension (any case).
bool work_file_name(std::string_view name, std::string_view extension) {
    if (name.size() != 9 + extension.size() || name[8] != '.') return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return same_text_ignoring_case(name.substr(9), extension);
}

constexpr const char* kWorkMark = "user.tuvk.work";

// The tail mark: these words, the file's own name and a line end.
constexpr std::string_view kTailWords = "\n\x1aTUVK unfinished work file ";

std::string tail_mark(const std::string& name) {
    std::string mark(kTailWords);
    mark += name;
    mark += '\n';
    return mark;
}

}  // namespace

namespace detail {

bool mark_work_file(int fd, const std::string& name) {
    return fsetxattr(fd, kWorkMark, name.data(), name.size(), 0) == 0;
}

bool carries_work_mark(int fd, const std::string& name) {
    char mark[64];
    const ssize_t n = fgetxattr(fd, kWorkMark, mark, sizeof mark);
    return n >= 0 && static_cast<std::size_t>(n) == name.size() &&
           name.compare(0, name.size(), mark, static_cast<std::size_t>(n)) == 0;
}

bool write_tail_mark(int fd, std::int64_t offset, const std::string& name) {
    const std::string mark = tail_mark(name);
    return ::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(mark.size());
}

bool tail_mark_at(int fd, std::int64_t offset, const std::string& name) {
    const std::string mark = tail_mark(name);
    std::string found(mark.size(), '\0');
    return offset >= 0 &&
           ::pread(fd, found.data(), found.size(), static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(found.size()) &&
           found == mark;
}

bool is_system_work_file(int fd, const struct stat& st, const std::string& name) {
    if (!S_ISREG(st.st_mode) || !work_file_name(name, "$$$")) return false;
    if (carries_work_mark(fd, name)) return true;
    const auto tail = static_cast<std::int64_t>(tail_mark(name).size());
    return st.st_size >= tail && tail_mark_at(fd, st.st_size - tail, name);
}

bool is_system_work_file_at(int folder, const std::string& name) {
    if (!work_file_name(name, "$$$")) return false;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ours = fstat(fd, &st) == 0 && is_system_work_file(fd, st, name);
    ::close(fd);
    return ours;
}

bool remove_dead_work_file_at(int folder, const std::string& name, bool lock_tells) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    struct stat now;
    // A lock held through this mount always means a living writer; a free
    // one proves nothing unless lock_tells.
    const bool removed = lock_tells && fstat(fd, &st) == 0 && is_system_work_file(fd, st, name) &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                         now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                         unlinkat(folder, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace detail

bool is_system_work_file(std::string_view dos_path) {
    const std::size_t cut = dos_path.find_last_of("\\/:");
    const std::string_view last =
        cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
    if (!work_file_name(last, "$$$")) return false;
    detail::PathAt at;
    const MappedPath m = detail::map_file_path_at(dos_path, at);
    return m.error == kDosOk && m.exists && at.dirfd >= 0 &&
           detail::is_system_work_file_at(at.dirfd, at.name);
}

bool work_locks_reach_every_user(std::string_view dos_folder) {
    const MappedPath m = map_path(dos_folder);
    return m.error == kDosOk && m.exists && drive_class(m.drive) != DriveClass::network &&
           detail::locks_reach_every_user(m.host);
}

int remove_abandoned_work_files(std::string_view dos_directory, std::string_view extension) {
    detail::PathAt where;
    const MappedPath m =
        detail::map_file_path_at(dos_directory.empty() ? "." : dos_directory, where);
    if (m.error != kDosOk || !m.exists || drive_class(m.drive) == DriveClass::network ||
        !detail::locks_reach_every_user(m.host)) {
        return 0;
    }
    // The folder is opened in the one the mapper walked to, and as the plain
    // folder it was looked at as: a link put in its place since is not
    // followed (a folder that was a link when looked at is followed, as its
    // path asks).
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (S_ISLNK(where.st.st_mode) ? 0 : O_NOFOLLOW);
    const int folder = ::openat(where.dirfd, where.name.c_str(), flags);
    if (folder < 0) return 0;
    DIR* dir = fdopendir(folder);
    if (dir == nullptr) {
        close(folder);
        return 0;
    }
    const int at = dirfd(dir);
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (!work_file_name(name, extension)) continue;
        // A link is never opened (O_NOFOLLOW), and what is not a plain file
        // is never removed.
        const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        struct stat now;
        // Taken only when the system made it under this name and no living
        // process holds it, and removed only while the name still stands for
        // the file that was found free.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && detail::carries_work_mark(fd, name) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino && unlinkat(at, name.c_str(), 0) == 0) {
            detail::note_entry_removed(m.host + "/" + name);
            ++removed;
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}

}  // namespace platform
