// Forcing names and whole file systems to the disk.
//
// A file's own commit (DosFile::commit) puts its bytes on the disk, but not
// its name: the entry that a create, rename or delete made lives in the
// folder, which reaches the disk on its own schedule. After a power cut a
// file system may keep a later change to one folder and lose an earlier one
// to another (or to the same folder, on a file system without a journal), so
// a step that must not outrun an earlier one syncs the earlier one's folder
// first. A whole tree just written is cheaper to force with one sync of its
// file system than file by file.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"

namespace platform {

namespace {

// A readable descriptor of the folder that holds dos_path (the path itself
// when it names a drive's root, or with itself a folder that names one),
// or -1 with error set.
int open_folder(std::string_view dos_path, bool itself, std::int16_t& error) {
    detail::PathAt at;
    const MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) {
        error = m.error;
        return -1;
    }
    int fd = -1;
    if (itself && m.exists && S_ISDIR(at.st.st_mode) && at.dirfd != AT_FDCWD) {
        fd = ::openat(at.dirfd, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else if (at.dirfd == AT_FDCWD) {
        // A drive's root: the mapper names it whole.
        fd = ::open(m.host.empty() ? "/" : m.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        fd = ::openat(at.dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) error = dos_error_from_errno(errno);
    return fd;
}

// A file system that has nothing to force, or cannot force a folder, answers
// so; that is no failure of the data.
bool nothing_to_force(int error) {
    return error == EINVAL || error == EROFS || error == ENOSYS || error == EOPNOTSUPP;
}

[[nodiscard]] std::int16_t sync_error(int error) {
    if (nothing_to_force(error)) return kDosOk;
    return error == EIO ? std::int16_t{kDosWriteFault} : dos_error_from_errno(error);
}

}  // namespace

std::int16_t sync_folder_of(std::string_view dos_path) {
    std::int16_t error = kDosOk;
    const int fd = open_folder(dos_path, false, error);
    if (fd < 0) return error;
    const int rc = fsync(fd);
    const int saved = errno;
    close(fd);
    return rc == 0 ? std::int16_t{kDosOk} : sync_error(saved);
}

std::int16_t sync_drive_of(std::string_view dos_path) {
    std::int16_t error = kDosOk;
    const int fd = open_folder(dos_path, true, error);
    if (fd < 0) return error;
    const int rc = syncfs(fd);
    const int saved = errno;
    close(fd);
    return rc == 0 ? std::int16_t{kDosOk} : sync_error(saved);
}

}  // namespace platform
