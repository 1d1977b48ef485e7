// Folders the path mapper has resolved, kept open for the next path in them.
//
// Unpacking or packing a tree maps thousands of paths, most of them in a
// folder the path before them was in. Walking each one down from the drive
// root costs a lookup and an open per level; instead the mapper keeps the
// last few folders it walked to, each with an O_PATH descriptor, and maps
// the next name in one of them by looking up only its last component.
//
// A kept folder is trusted only while it can be shown to be the same:
// before each use its host path is looked at again (one fstatat that does
// not follow a link at its end), and its device and inode must still be the
// ones it had when it was walked to. A folder that was removed, renamed,
// replaced or turned into a link is walked to afresh.
//
// Only folders whose every level was found under exactly the name asked for
// and none of whose levels is a symbolic link are kept. So the mapper's
// rules hold as they are: an exact name that appears later still wins over a
// case-folded one (a folded level is always walked again), and the link
// check of passes_symbolic_link has nothing to remember.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "files_internal.h"

namespace platform::detail {
namespace {

constexpr std::size_t kKeptFolders = 8;

struct KeptFolder {
    int fd = -1;
    char drive = 0;
    std::vector<std::string> levels;  // the folder's components below the drive root
    std::string host;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t last_use = 0;
};

std::array<KeptFolder, kKeptFolders>& kept() {
    static std::array<KeptFolder, kKeptFolders> folders;
    return folders;
}

std::uint64_t g_uses = 0;

void drop(KeptFolder& folder) {
    if (folder.fd >= 0) close(folder.fd);
    folder = KeptFolder{};
}

bool same_levels(const KeptFolder& folder, char drive, const std::vector<std::string>& comps,
                 std::size_t count) {
    if (folder.fd < 0 || folder.drive != drive || folder.levels.size() != count) return false;
    for (std::size_t i = count; i-- > 0;) {
        if (folder.levels[i] != comps[i]) return false;
    }
    return true;
}

}  // namespace

const std::string* find_kept_folder(char drive, const std::vector<std::string>& comps,
                                    std::size_t count, int& fd, struct stat& st) {
    for (KeptFolder& folder : kept()) {
        if (!same_levels(folder, drive, comps, count)) continue;
        if (fstatat(AT_FDCWD, folder.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_dev != folder.dev || st.st_ino != folder.ino) {
            drop(folder);
            return nullptr;
        }
        folder.last_use = ++g_uses;
        fd = folder.fd;
        return &folder.host;
    }
    return nullptr;
}

void keep_folder(char drive, const std::vector<std::string>& comps, std::size_t count,
                 const std::string& host, int fd, const struct stat& st) {
    KeptFolder* slot = &kept()[0];
    for (KeptFolder& folder : kept()) {
        if (folder.fd < 0) {
            slot = &folder;
            break;
        }
        if (folder.last_use < slot->last_use) slot = &folder;
    }
    drop(*slot);
    slot->fd = fd;
    slot->drive = drive;
    slot->levels.assign(comps.begin(), comps.begin() + static_cast<std::ptrdiff_t>(count));
    slot->host = host;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->last_use = ++g_uses;
}

void forget_kept_folders() {
    for (KeptFolder& folder : kept()) drop(folder);
}

}  // namespace platform::detail
