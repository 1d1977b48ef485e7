// The one walk of a relative name below the current directory: each level is
// opened through the descriptor of the one above it, never following a link,
// so a link planted anywhere on the way (by the tool just run, or by another
// user of the tree) cannot lead the file's move or deletion out of the tree.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "adapter.h"

namespace archivers {

int open_holder(const std::string& rel, std::string& last, Levels levels) {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t begin = 0;
    for (std::size_t slash; fd >= 0 && (slash = rel.find('/', begin)) != std::string::npos;
         begin = slash + 1) {
        const std::string level = rel.substr(begin, slash - begin);
        if (levels == Levels::made) {
            // A level that is made must name a new directory of its own.
            if (level.empty() || level == "." || level == "..") {
                close(fd);
                return -1;
            }
            if (mkdirat(fd, level.c_str(), 0777) != 0 && errno != EEXIST) {
                close(fd);
                return -1;
            }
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

}  // namespace archivers
