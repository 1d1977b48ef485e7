// Unpacked files are put into place from a work directory. The real tools
// unpack into a private directory beside the tree, so that a tool that fails
// half-way (a full disk, a damaged entry, a kill) leaves nothing half-written
// in the tree; then each file that arrived whole (its size and check value
// are its entry's) is renamed to its place. The rename never replaces a file
// and never passes through a link: each level below the current directory
// is opened without following one, and made when it is missing.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "adapter.h"

namespace archivers {
namespace {

// Opens (making what is missing) the directory levels of a relative name
// below the current directory, following no link; -1 when a level is not a
// real directory. last receives the final component.
int open_levels(const std::string& rel, std::string& last) {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t begin = 0;
    for (std::size_t slash; fd >= 0 && (slash = rel.find('/', begin)) != std::string::npos;
         begin = slash + 1) {
        const std::string level = rel.substr(begin, slash - begin);
        if (level.empty() || level == "." || level == "..") {
            close(fd);
            return -1;
        }
        if (mkdirat(fd, level.c_str(), 0777) != 0 && errno != EEXIST) {
            close(fd);
            return -1;
        }
        const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    last = rel.substr(begin);
    if (fd >= 0 && (last.empty() || last == "." || last == "..")) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool arrived_whole(const std::string& host_path, const Entry& entry, Format format) {
    const int fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       static_cast<std::uint64_t>(st.st_size) == entry.size &&
                       contents_check(fd, format) == std::optional<std::uint32_t>(entry.crc);
    close(fd);
    return whole;
}

Placed place_file(const std::string& from_host_path, const std::string& to) {
    std::string last;
    const int dir = open_levels(to, last);
    if (dir < 0) return Placed::failed;
    Placed result = Placed::done;
    if (renameat2(AT_FDCWD, from_host_path.c_str(), dir, last.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            result = Placed::exists;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: a hard link never
            // replaces a name either.
            if (linkat(AT_FDCWD, from_host_path.c_str(), dir, last.c_str(), 0) == 0) {
                unlink(from_host_path.c_str());
            } else {
                result = errno == EEXIST ? Placed::exists : Placed::failed;
            }
        } else {
            result = Placed::failed;
        }
    }
    close(dir);
    return result;
}

bool make_directory_levels(const std::string& rel) {
    std::string last;
    const int dir = open_levels(rel.empty() || rel.back() == '/' ? rel + "x" : rel + "/x", last);
    if (dir < 0) return false;
    close(dir);
    return true;
}

}  // namespace archivers
