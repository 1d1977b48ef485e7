// Folders the path mapper has resolved, kept open for the next path in them.
//
// Unpacking or packing a tree maps thousands of paths, most of them in a
// folder the path before them was in. Walking each one down from the drive
// root costs a lookup and an open per level; instead the mapper keeps the
// last few folders it walked to, each with an O_PATH descriptor, and maps
// the next name in one of them by looking up only its last component.
//
// A kept folder is trusted only while it can be shown to be the same folder
// at the same place: before each use its levels are walked again from the
// drive root without following a link on any level (one openat2 with
// RESOLVE_NO_SYMLINKS, or where the kernel has none, one openat with
// O_NOFOLLOW per level), and the folder reached must still have the device
// and inode it had when it was walked to. Looking its host path up by name
// would not do: a link on a level above it that leads to the very same
// folder, moved elsewhere, would pass. A folder that was removed, renamed,
// replaced, moved or reached through a link now is walked to afresh, and
// that walk sees the link.
//
// The drive root is where the fresh walk starts too, opened by its host
// path as the drive map gives it; its descriptor is kept beside the
// folders and opened again when that path stands for another folder.
//
// Only folders whose every level was found under exactly the name asked for
// and none of whose levels is a symbolic link are kept. So the mapper's
// rules hold as they are: an exact name that appears later still wins over a
// case-folded one (a folded level is always walked again), and the link
// check of passes_symbolic_link has nothing to remember.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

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

// A drive root the kept folders are walked to from.
struct KeptRoot {
    int fd = -1;
    std::string host;
    dev_t dev = 0;
    ino_t ino = 0;
};

std::array<KeptRoot, 26>& roots() {
    static std::array<KeptRoot, 26> kept_roots;
    return kept_roots;
}

// The root of drive (an O_PATH descriptor owned here), -1 when it cannot
// be opened.
int root_of(char drive) {
    const std::string& mapped = drive_state(drive).root;
    const std::string host = mapped.empty() ? std::string("/") : mapped;
    KeptRoot& root = roots()[static_cast<std::size_t>(drive - 'A')];
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    if (root.fd >= 0 && root.host == host && root.dev == st.st_dev && root.ino == st.st_ino) {
        return root.fd;
    }
    if (root.fd >= 0) close(root.fd);
    root = KeptRoot{};
    const int fd = open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    root = KeptRoot{fd, host, st.st_dev, st.st_ino};
    return fd;
}

// Opens the folder levels below root (O_PATH), following no link on any
// level; -1 when a level is missing, is no folder or is a link.
int open_without_links(int root, const std::vector<std::string>& levels) {
    // Kernels before openat2 (and sandboxes that refuse it) take the walk
    // one level at a time, which follows no link either.
    static bool has_openat2 = true;
    if (has_openat2 && !levels.empty()) {
        std::string relative;
        for (const std::string& level : levels) {
            if (!relative.empty()) relative += '/';
            relative += level;
        }
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) {
            has_openat2 = false;
        } else if (errno != EAGAIN) {
            return -1;
        }
    }
    int fd = root;
    for (const std::string& level : levels) {
        const int next = openat(fd, level.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd != root) close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    return fd == root ? fcntl(root, F_DUPFD_CLOEXEC, 0) : fd;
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
        const int root = root_of(drive);
        const int now = root < 0 ? -1 : open_without_links(root, folder.levels);
        const bool same = now >= 0 && fstat(now, &st) == 0 && S_ISDIR(st.st_mode) &&
                          st.st_dev == folder.dev && st.st_ino == folder.ino;
        if (now >= 0) close(now);
        if (!same) {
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
    for (KeptRoot& root : roots()) {
        if (root.fd >= 0) close(root.fd);
        root = KeptRoot{};
    }
}

}  // namespace platform::detail
