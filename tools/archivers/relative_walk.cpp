// The one walk of a relative name below the current directory: each level is
// opened through the descriptor of the one above it, never following a link,
// so a link planted anywhere on the way (by the tool just run, or by another
// user of the tree) cannot lead the file's move or deletion out of the tree.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

namespace {

// Empties the directory open as fd: each entry is looked at without
// following a link, a directory is opened without following one and
// emptied through its own descriptor, and every name is removed relative to
// the directory that holds it.
void empty_directory(int fd) {
    const int listing_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) {
        close(listing_fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(listing)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(fd, name.c_str(), 0);
            continue;
        }
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        empty_directory(sub);
        close(sub);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

bool same_object(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void remove_directory_tree(const std::string& path, int held) {
    const std::size_t cut = path.rfind('/');
    const std::string parent_path =
        cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const int parent = open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    const int fd =
        held >= 0 ? held
                  : openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat mine {
    }, named{};
    // Only while the name still stands for the directory held: one put in
    // its place (another user's, or a link) is left as it is.
    if (fd >= 0 && fstat(fd, &mine) == 0 &&
        fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) &&
        same_object(mine, named)) {
        empty_directory(fd);
        if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_object(mine, named)) {
            unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
    }
    if (fd >= 0 && fd != held) close(fd);
    close(parent);
}

}  // namespace archivers
