// Folders the path mapper has resolved, kept open for the next path in them.
//
// Unpacking or packing a tree maps thousands of paths, most of them in a
// folder mapped a moment before. Walking each one down from the drive root
// costs a lookup and an open per level; instead the mapper keeps the folders
// it walked to, each with an O_PATH descriptor, and maps the next name in
// one of them by looking up only its last component. The calls that act on
// the name act relative to that descriptor, so they reach the very folder
// that was walked to and checked, never what its path stands for by then.
//
// A kept folder is trusted only while it can be shown to be still at its
// place, reached from the drive root without a link on any level. Looking
// its host path up by name would not do: a link on a level above it that
// leads to the very same folder, moved elsewhere, would pass. Two ways:
//
// - Guarded (a local file system): each level's name is watched in the
//   folder holding it (the parent of the drive root too, for the root's
//   name), the watches being set before the levels are opened without
//   following a link and found to lead to the kept folder. The kernel queues
//   a notice inside any call that makes, removes or renames a watched name,
//   so once the queue has been read (once per mapping, as the listings read
//   it) a kept folder none of whose levels was touched since is still where
//   it was: the check costs no call of its own. A notice of any of its
//   names, or lost notices, drop it.
// - Walked again (a network file system, where another machine's changes
//   never reach the queue, or no watch to be had): before each use its
//   levels are walked from the drive root without following a link on any
//   level (one openat2 with RESOLVE_NO_SYMLINKS, or where the kernel has
//   none, one openat with O_NOFOLLOW per level), and the folder reached must
//   still have the device and inode it had when it was walked to.
//
// A folder that was removed, renamed, replaced, moved or reached through a
// link now is walked to afresh, and that walk sees the link. A folder not
// kept (never walked to, or let go) is walked to from the deepest folder
// kept above it, not from the drive root: that one's guards vouch for the
// levels down to it, so a folder let go costs the look-up and open of its
// own level. Kept one level below a guarded folder, it takes that folder's
// guards and one more, the watch of that folder (held before its level was
// opened), for its own name: no call beyond the walk. The walked-again
// check opens the drive root by its host path as the drive map gives it;
// its descriptor is kept beside the folders and opened again when that path
// stands for another folder.
//
// Only folders whose every level was found under exactly the name asked for
// and none of whose levels is a symbolic link are kept. So the mapper's
// rules hold as they are: an exact name that appears later still wins over a
// case-folded one (a folded level is always walked again), and the link
// check of passes_symbolic_link has nothing to remember.
//
// At most 1,024 folders are kept, as many as the folder listings keep (fewer
// when the process may open fewer than 8,192 descriptors, an eighth of its
// limit, or the user may hold fewer than 32,768 watches), each with one
// descriptor and its share of the watches; the least recently used one is
// let go first. So a tree filled a file per folder in
// turn keeps its folders as long as their listings are kept too.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <unordered_map>
#include <vector>

#include "files_internal.h"

namespace platform::detail {
namespace {

std::size_t most_kept() {
    static const std::size_t most = folder_cache_share(kMostFolders, 16);
    return most;
}

// A watched name a kept folder's place depends on.
struct Guard {
    int watch = -1;    // the watch of the folder holding the name
    std::string name;  // one level's name (or the drive root's, in its parent)
};

struct KeptFolder {
    int fd = -1;
    char drive = 0;
    std::vector<std::string> levels;  // the folder's components below the drive root
    std::string host;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t last_use = 0;
    // Watched names that keep it trusted; empty when it is walked again.
    std::vector<Guard> guards;
    bool guarded = false;
    bool stale = false;     // a notice concerned one of its names
    int shares = 0;         // callers holding fd past the mapping (share_kept_folder)
    std::size_t place = 0;  // the hash of drive and levels (by_place)
};

// Descriptors of folders let go while shared, with their shares left.
struct SharedFolder {
    int fd;
    int shares;
};

// The kept folders in one place, never destroyed.
struct FolderCache {
    FolderCache() { kept.reserve(most_kept()); }
    std::vector<SharedFolder> let_go_shared;
    // The slots are made as folders come, never beyond the room reserved at
    // first: a slot never moves, and a run that keeps a few folders touches
    // the memory of a few (a program start that faults in a thousand empty
    // slots pays for pages it never uses).
    std::vector<KeptFolder> kept;
    // The kept folders by a hash of their drive and levels, so that a mapping
    // finds the folders on its path without looking at every kept one.
    std::unordered_multimap<std::size_t, std::size_t> by_place;
    // How many guards of kept folders use each watch: a notice of a watch
    // that none uses concerns no kept folder (the notices of files made in a
    // folder being filled, most of all).
    std::unordered_map<int, int> guard_watches;
    std::uint64_t uses = 0;  // the count of uses, which stamps each folder's last use
};

FolderCache& cache() {
    static auto& c = *new FolderCache;
    return c;
}

std::vector<SharedFolder>& let_go_shared() {
    return cache().let_go_shared;
}

std::vector<KeptFolder>& kept() {
    return cache().kept;
}

std::unordered_multimap<std::size_t, std::size_t>& by_place() {
    return cache().by_place;
}

// The hashes of drive with the first 0, 1, ... count levels of comps.
const std::vector<std::size_t>& place_hashes(char drive, const std::vector<std::string>& comps,
                                             std::size_t count) {
    static auto& hashes = *new std::vector<std::size_t>;
    hashes.clear();
    std::size_t h = std::hash<char>{}(drive) + 0x9e3779b97f4a7c15u;
    hashes.push_back(h);
    for (std::size_t i = 0; i < count; ++i) {
        h ^= std::hash<std::string>{}(comps[i]) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
        hashes.push_back(h);
    }
    return hashes;
}

std::unordered_map<int, int>& guard_watches() {
    return cache().guard_watches;
}

void add_guard(KeptFolder& folder, Guard guard) {
    ++guard_watches()[guard.watch];
    folder.guards.push_back(std::move(guard));
}

// Lets go of the folder's guards and their watches.
void release_guards(KeptFolder& folder) {
    for (const Guard& guard : folder.guards) {
        const auto it = guard_watches().find(guard.watch);
        if (it != guard_watches().end() && --it->second == 0) guard_watches().erase(it);
        release_folder_watch(guard.watch);
    }
    folder.guards.clear();
}

void drop(KeptFolder& folder) {
    if (folder.fd >= 0) {
        const std::size_t slot = static_cast<std::size_t>(&folder - kept().data());
        auto [first, last] = by_place().equal_range(folder.place);
        for (auto it = first; it != last; ++it) {
            if (it->second == slot) {
                by_place().erase(it);
                break;
            }
        }
    }
    if (folder.fd >= 0 && folder.shares > 0) {
        let_go_shared().push_back(SharedFolder{folder.fd, folder.shares});
    } else if (folder.fd >= 0) {
        close(folder.fd);
    }
    release_guards(folder);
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
    if (folder.fd < 0 || folder.stale || folder.drive != drive || folder.levels.size() != count) {
        return false;
    }
    for (std::size_t i = count; i-- > 0;) {
        if (folder.levels[i] != comps[i]) return false;
    }
    return true;
}

}  // namespace

const std::string* find_kept_folder(char drive, const std::vector<std::string>& comps,
                                    std::size_t count, int& fd, struct stat& st, bool& st_fresh,
                                    std::size_t& levels) {
    // A folder kept walked-again that is found changed is dropped, and the
    // next deepest one looked for.
    const std::vector<std::size_t>& hashes = place_hashes(drive, comps, count);
    for (std::size_t n = count + 1; n-- > 0;) {
        KeptFolder* found = nullptr;
        auto [first, last] = by_place().equal_range(hashes[n]);
        for (auto it = first; it != last; ++it) {
            KeptFolder& folder = kept()[it->second];
            if (same_levels(folder, drive, comps, n)) {
                found = &folder;
                break;
            }
        }
        if (found == nullptr) continue;
        KeptFolder& folder = *found;
        if (folder.guarded) {
            // The notices were read at the start of this mapping: none
            // touched its names (else it would be stale).
            st = {};
            st.st_mode = S_IFDIR;
            st.st_dev = folder.dev;
            st.st_ino = folder.ino;
            st_fresh = false;
        } else {
            const int root = root_of(drive);
            const int now = root < 0 ? -1 : open_without_links(root, folder.levels);
            const bool same = now >= 0 && fstat(now, &st) == 0 && S_ISDIR(st.st_mode) &&
                              st.st_dev == folder.dev && st.st_ino == folder.ino;
            if (now >= 0) close(now);
            if (!same) {
                drop(folder);
                continue;
            }
            st_fresh = true;
        }
        folder.last_use = ++cache().uses;
        fd = folder.fd;
        levels = n;
        return &folder.host;
    }
    return nullptr;
}

WalkStart::~WalkStart() {
    release_folder_watch(watch);
}

void WalkStart::hold_watch_of(const struct stat& folder_st) {
    if (from_kept && watch < 0) watch = hold_listing_watch(folder_st.st_dev, folder_st.st_ino);
}

namespace {

// Watches the names folder's place depends on, then walks its levels again
// without following a link; true when every name is watched and the walk
// reached the folder itself. A change made after a watch was set reaches
// the queue, so what the walk found stays known. The walk begins at the
// drive root, or at from, a guarded kept folder above it whose guards it
// shares: from's own place is vouched for by them already.
bool guard(KeptFolder& folder, const KeptFolder* from) {
    int root = -1;
    std::size_t first = 0;
    if (from != nullptr) {
        for (const Guard& g : from->guards) {
            if (!hold_folder_watch_again(g.watch)) return false;
            add_guard(folder, g);
        }
        root = from->fd;
        first = from->levels.size();
    } else if (const std::string& mapped = drive_state(folder.drive).root; !mapped.empty()) {
        // The root's own name, in the folder above it (reached as the
        // drive map names it, links and all).
        const std::size_t cut = mapped.rfind('/');
        const std::string above = cut == 0 ? std::string("/") : mapped.substr(0, cut);
        const int up = open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) return false;
        const int watch = hold_folder_watch(up);
        if (watch >= 0) {
            add_guard(folder, Guard{watch, mapped.substr(cut + 1)});
            root = openat(up, mapped.c_str() + cut + 1, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        close(up);
        if (watch < 0) return false;
    } else {
        root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // from's descriptor stays the keeper's; every other one is closed here.
    const int keep_open = from != nullptr ? from->fd : -1;
    int at = root;
    for (std::size_t i = first; i < folder.levels.size(); ++i) {
        const std::string& level = folder.levels[i];
        if (at < 0) return false;
        const int watch = hold_folder_watch(at);
        int next = -1;
        if (watch >= 0) {
            add_guard(folder, Guard{watch, level});
            next = openat(at, level.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (at != keep_open) close(at);
        at = watch >= 0 ? next : -1;
    }
    struct stat st;
    const bool same =
        at >= 0 && fstat(at, &st) == 0 && st.st_dev == folder.dev && st.st_ino == folder.ino;
    if (at >= 0 && at != keep_open) close(at);
    return same;
}

// The guarded kept folder a walk began at, when it is still kept.
const KeptFolder* walk_start(char drive, const std::vector<std::string>& comps,
                             const WalkStart& start) {
    if (!start.from_kept) return nullptr;
    const std::size_t place = place_hashes(drive, comps, start.levels).back();
    auto [first, last] = by_place().equal_range(place);
    for (auto it = first; it != last; ++it) {
        const KeptFolder& folder = kept()[it->second];
        if (folder.guarded && same_levels(folder, drive, comps, start.levels)) return &folder;
    }
    return nullptr;
}

}  // namespace

void keep_folder(char drive, const std::vector<std::string>& comps, std::size_t count,
                 const std::string& host, int fd, const struct stat& st, WalkStart& start) {
    const KeptFolder* from = walk_start(drive, comps, start);
    KeptFolder* slot = nullptr;
    bool free = false;
    for (KeptFolder& folder : kept()) {
        if (&folder == from) continue;
        if (folder.fd < 0 || folder.stale) {
            slot = &folder;
            free = true;
            break;
        }
        if (slot == nullptr || folder.last_use < slot->last_use) slot = &folder;
    }
    if (!free && kept().size() < most_kept()) slot = &kept().emplace_back();
    if (slot == nullptr) {
        close(fd);
        return;
    }
    drop(*slot);
    slot->fd = fd;
    slot->drive = drive;
    slot->levels.assign(comps.begin(), comps.begin() + static_cast<std::ptrdiff_t>(count));
    slot->host = host;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->last_use = ++cache().uses;
    slot->place = place_hashes(drive, comps, count).back();
    by_place().emplace(slot->place, static_cast<std::size_t>(slot - kept().data()));
    if (from != nullptr && start.watch >= 0 && count == start.levels + 1) {
        // Its one level below from was opened, without following a link,
        // after from was watched: any change to its name since is queued,
        // so the walk just made vouches for it as a walk after setting the
        // watch would. from's guards vouch for the rest of the way.
        slot->guarded = true;
        for (const Guard& g : from->guards) {
            if (!hold_folder_watch_again(g.watch)) {
                slot->guarded = false;
                break;
            }
            add_guard(*slot, g);
        }
        if (slot->guarded) {
            add_guard(*slot, Guard{start.watch, slot->levels.back()});
            start.watch = -1;
        }
    } else {
        slot->guarded = guard(*slot, from);
    }
    if (!slot->guarded) {
        release_guards(*slot);
    }
}

int share_kept_folder(int fd) {
    if (fd < 0) return -1;
    for (KeptFolder& folder : kept()) {
        if (folder.fd == fd && !folder.stale) {
            ++folder.shares;
            return fd;
        }
    }
    return -1;
}

void give_back_kept_folder(int fd) {
    for (KeptFolder& folder : kept()) {
        if (folder.fd == fd && folder.shares > 0) {
            --folder.shares;
            return;
        }
    }
    auto& shared = let_go_shared();
    for (auto it = shared.begin(); it != shared.end(); ++it) {
        if (it->fd != fd) continue;
        if (--it->shares == 0) {
            close(it->fd);
            shared.erase(it);
        }
        return;
    }
}

void forget_kept_folders() {
    for (KeptFolder& folder : kept()) drop(folder);
    for (KeptRoot& root : roots()) {
        if (root.fd >= 0) close(root.fd);
        root = KeptRoot{};
    }
}

void kept_folder_notice(int watch, FolderNotice notice, std::string_view name) {
    if (guard_watches().find(watch) == guard_watches().end()) return;
    for (KeptFolder& folder : kept()) {
        if (!folder.guarded || folder.stale) continue;
        for (const Guard& g : folder.guards) {
            if (g.watch == watch && (notice == FolderNotice::ended || g.name == name)) {
                // Let go when its slot is next taken: its descriptor may be
                // in use by the mapping under way.
                folder.stale = true;
                break;
            }
        }
    }
}

void kept_folder_notices_lost() {
    for (KeptFolder& folder : kept()) {
        if (!folder.guarded) continue;
        // Its watches go now, while they are still known to be this
        // process's; the descriptor waits until its slot is next taken.
        release_guards(folder);
        folder.stale = true;
    }
}

}  // namespace platform::detail
