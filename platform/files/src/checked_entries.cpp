// Acting on the very entry the path mapper looked at.
//
// The mapper finds a name with lstat. Anything done afterwards by name
// (chmod, setxattr, utimensat) looks the name up again, following a link
// there, and in a folder another user can write that name may have been
// swapped for a link to any file in between: root would then change that
// file. So an entry to be changed is opened once, without following a
// link, its handle is shown to be the object that was looked at (the same
// kind, device and inode), and every change goes through the handle.
//
// The handle is a plain read-only open: fchmod, fsetxattr and futimens
// need no write access through it, O_NONBLOCK keeps a FIFO swapped in from
// blocking, and O_NOCTTY keeps a terminal from becoming ours. Where the
// file cannot be opened for reading (a write-only file of its owner, a
// lease), it is opened as a path only (O_PATH), which reads nothing; such a
// handle takes no changes itself, so they go through its entry in
// /proc/self/fd, which stands for the open object and never for a name.
// That entry is used only after it is shown to be the same object; without
// /proc the change is refused, never made by name.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files_internal.h"

namespace platform::detail {

CheckedEntry::~CheckedEntry() {
    close();
}

void CheckedEntry::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path_only = false;
}

bool CheckedEntry::open(int dirfd, const std::string& name, const struct stat& seen) {
    close();
    if (S_ISLNK(seen.st_mode)) {
        errno = ELOOP;
        return false;
    }
    const int kind = S_ISDIR(seen.st_mode) ? O_DIRECTORY : 0;
    m_fd = ::openat(dirfd, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | kind);
    if (m_fd < 0 && (errno == EACCES || errno == EPERM || errno == EWOULDBLOCK)) {
        m_fd = ::openat(dirfd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | kind);
        m_path_only = m_fd >= 0;
    }
    if (m_fd < 0) return false;
    if (fstat(m_fd, &m_st) != 0) {
        const int error = errno;
        close();
        errno = error;
        return false;
    }
    if ((m_st.st_mode & S_IFMT) != (seen.st_mode & S_IFMT) || m_st.st_dev != seen.st_dev ||
        m_st.st_ino != seen.st_ino) {
        // The name stands for something else now (a link swapped in is
        // refused by O_NOFOLLOW already): what was looked at is gone.
        close();
        errno = EACCES;
        return false;
    }
    return true;
}

bool CheckedEntry::open(const PathAt& at) {
    return open(at.dirfd, at.name, at.st);
}

bool CheckedEntry::proc_path(std::string& path) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/proc/self/fd/%d", m_fd);
    struct stat st;
    if (stat(buf, &st) != 0 || st.st_dev != m_st.st_dev || st.st_ino != m_st.st_ino) {
        errno = EACCES;
        return false;
    }
    path = buf;
    return true;
}

int CheckedEntry::change_mode(mode_t mode) {
    if (!m_path_only) return fchmod(m_fd, mode);
    std::string path;
    return proc_path(path) ? ::chmod(path.c_str(), mode) : -1;
}

int CheckedEntry::set_xattr(const char* key, const void* value, std::size_t size) {
    if (!m_path_only) return fsetxattr(m_fd, key, value, size, 0);
    std::string path;
    return proc_path(path) ? setxattr(path.c_str(), key, value, size, 0) : -1;
}

int CheckedEntry::remove_xattr(const char* key) {
    if (!m_path_only) return fremovexattr(m_fd, key);
    std::string path;
    return proc_path(path) ? removexattr(path.c_str(), key) : -1;
}

int CheckedEntry::set_times(const struct timespec times[2]) {
    if (!m_path_only) return futimens(m_fd, times);
    std::string path;
    return proc_path(path) ? utimensat(AT_FDCWD, path.c_str(), times, 0) : -1;
}

}  // namespace platform::detail
