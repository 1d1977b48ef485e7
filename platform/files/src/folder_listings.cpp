// Finding a name in a host folder the way DOS finds it: an exact match
// first, else the first name in byte order that matches without regard to
// ASCII case.
//
// An exact match is one lstat. A match that needs the case folded would
// need the whole folder read, and reading it for every new name made work
// quadratic in the number of files per folder. So the layer keeps, per
// folder (by device and inode), its names indexed by their upper-case form,
// and trusts that listing only while it can prove it current.
//
// A folder on a local file system is watched (folder_watches.h): the
// listing is read once, after the watch is set, and every change any
// process makes to the folder afterwards reaches it as a notice, which is
// applied before the listing is next used. Such a listing is exactly the
// folder, so it also answers that a name is missing without a look-up on
// disk: unpacking thousands of files into one folder costs no reading of
// the folder and no failed lookup per file, however large the folder
// grows, and a name another process makes is seen at once.
//
// A folder that cannot be watched (a network or FUSE file system, where
// another machine's changes never reach this kernel, or no watch to be had)
// is judged by its change stamp:
//
// - A name the listing offers is looked up on disk before it is answered;
//   a name that is gone makes the folder be read again.
// - The listing carries the folder's change stamp (mtime and ctime, to the
//   nanosecond) from when it was read. A folder whose stamp still equals it
//   is unchanged, unless it was read within the clock tick of its last
//   change: file systems stamp changes with the coarse clock, so a second
//   change in that same tick would leave the stamp as it was. Such a
//   listing is not trusted; the folder is read again.
// - Changes the layer makes itself (create, rename, delete, make and remove
//   directory) are applied to the listing, which is then trusted for a short
//   window after it was read: one clock tick at first. When the window ends
//   the folder is read again; when that reading finds exactly what the
//   listing held (nobody else changed the folder), the next window is twice
//   as long, up to a quarter of a second; any difference sets it back to one tick.
//   So a name another process creates beside the layer's own changes is
//   seen at most one window late, much as by a reader that had read the
//   folder just before, while a folder that only the layer fills is read a
//   few times a second rather than once per file.
//
// A folder nobody changes is never read twice.
//
// Device and inode name a folder only while it exists: a folder removed
// (by anyone) frees its inode number, and the next folder made may get it.
// So each listing holds its folder open (an O_PATH descriptor taken when it
// is first read): while it is held the inode cannot be freed, and a folder
// found under the same device and inode is the very folder the listing was
// read from.
//
// What is kept is bounded two ways, and the least recently used listing is
// dropped, one at a time, when either bound is passed: by the number of
// listings (each holds a descriptor and a watch), at most an eighth of the
// process's descriptor limit, a thirty-second of the user's inotify watches
// and never more than 1,024; and by the memory their names take, 16 MiB in
// all. The listing just used is never dropped, so one
// folder larger than that is still read once. A tree filled a file per
// folder in turn (d0/f0, d1/f0, ... d0/f1, ...) keeps every folder's listing
// as long as the folders fit the bounds; dropping a whole half at once would
// make such an order read every folder again for every file.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "files_internal.h"
#include "folder_names.h"
#include "folder_watches.h"

namespace platform::detail {
namespace {

// The memory the names of every listing may take in all.
constexpr std::size_t kMostNameBytes = std::size_t{16} << 20;

// Listings kept at once: each holds a descriptor and a watch.
std::size_t most_listings() {
    static const std::size_t most = folder_cache_share(kMostFolders, 16);
    return most;
}

// Watches shared by the listings and the kept folders' guards (one watch per
// folder and inotify instance, so both get the same one): a watch ends when
// its last holder lets it go.
std::unordered_map<int, int>& watch_holders() {
    static auto& holders = *new std::unordered_map<int, int>;
    return holders;
}

struct Stamp {
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const struct stat& st) {
    return {nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// The longest trust window of a listing the layer changes.
constexpr std::int64_t kLongestWindowNs = 250000000;

std::int64_t tick_length() {
    static const std::int64_t length = [] {
        struct timespec ts;
        if (clock_getres(CLOCK_REALTIME_COARSE, &ts) != 0) return std::int64_t{10000000};
        return std::max<std::int64_t>(nanoseconds(ts), 1);
    }();
    return length;
}

struct FolderKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FolderKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct Listing {
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() {
        release_folder_watch(watch);
        if (pin >= 0) close(pin);
    }
    int pin = -1;                // the folder held open, so its inode is not reused
    int watch = -1;              // the folder's watch; -1 when it is judged by its stamp
    Stamp stamp;                 // the folder's stamp when it was read
    std::int64_t read_tick = 0;  // the coarse clock when it was read
    std::int64_t window = 1;     // ticks a changed listing is trusted after its reading
    bool racy = false;           // read within the tick of the folder's last change
    bool dirty = false;          // changed by the layer since it was read
    FolderNames names;
    std::size_t counted = 0;             // the names' memory, as counted in the total
    std::list<FolderKey>::iterator use;  // its place in the order of use
};

// The listing cache in one place. Never destroyed: at exit the kernel drops
// the watches and descriptors anyway, without a call for each.
struct ListingCache {
    std::map<FolderKey, Listing> all;
    std::unordered_map<int, FolderKey> by_watch;  // the watched listings by their watch
    std::list<FolderKey> uses;  // the listings' keys, the most recently used first
    // The memory the kept names take, as last counted for each listing.
    std::size_t name_bytes = 0;
    // Whether the notices were read in the mapping under way (see
    // NoticesReadOnce).
    bool notices_current = false;
};

ListingCache& cache() {
    static auto& c = *new ListingCache;
    return c;
}

std::map<FolderKey, Listing>& listings() {
    return cache().all;
}

std::unordered_map<int, FolderKey>& by_watch() {
    return cache().by_watch;
}

std::list<FolderKey>& uses() {
    return cache().uses;
}

void erase_listing(std::map<FolderKey, Listing>::iterator it) {
    if (it->second.watch >= 0) by_watch().erase(it->second.watch);
    cache().name_bytes -= it->second.counted;
    uses().erase(it->second.use);
    listings().erase(it);
}

// Marks the listing used now.
void touch(Listing& listing) {
    uses().splice(uses().begin(), uses(), listing.use);
}

// Counts a listing's names again after they changed.
void recount(Listing& listing) {
    std::size_t& name_bytes = cache().name_bytes;
    name_bytes = name_bytes - listing.counted + listing.names.memory();
    listing.counted = listing.names.memory();
}

// Drops the least recently used listings, but never `keep`, until both
// bounds hold.
void drop_oldest_listings(const Listing* keep) {
    auto& all = listings();
    const std::size_t& name_bytes = cache().name_bytes;
    while (!uses().empty() && (all.size() > most_listings() || name_bytes > kMostNameBytes)) {
        const auto it = all.find(uses().back());
        if (it == all.end() || &it->second == keep) break;
        erase_listing(it);
    }
}

void add_name(Listing& listing, const std::string& name) {
    listing.names.add(name);
    recount(listing);
}

void remove_name(Listing& listing, const std::string& name) {
    listing.names.remove(name);
}

// Applies one notice to the listing of the folder it concerns, and to the
// kept folders it may concern.
void apply_notice(int watch, FolderNotice notice, std::string_view name) {
    kept_folder_notice(watch, notice, name);
    if (notice == FolderNotice::ended) watch_holders().erase(watch);
    const auto found = by_watch().find(watch);
    if (found == by_watch().end()) return;
    const auto it = listings().find(found->second);
    if (it == listings().end() || it->second.watch != watch) {
        by_watch().erase(found);
        return;
    }
    if (notice == FolderNotice::added) {
        it->second.names.add(name);
        recount(it->second);
    } else if (notice == FolderNotice::removed) {
        it->second.names.remove(name);
    } else {
        // The kernel ended the watch itself: nobody holds it any more.
        erase_listing(it);
    }
}

// Brings every watched listing and kept folder up to date; when notices
// were lost, the watched listings and the kept folders that trusted them
// are dropped, to be read and walked again when next needed.
void catch_up() {
    if (cache().notices_current) return;
    if (read_folder_notices(apply_notice)) return;
    auto& all = listings();
    for (auto it = all.begin(); it != all.end();) {
        if (it->second.watch >= 0) {
            erase_listing(it++);
        } else {
            ++it;
        }
    }
    by_watch().clear();
    kept_folder_notices_lost();
    // The holders let their watches go as they were dropped; any left are
    // void as well.
    watch_holders().clear();
}

// Reads the folder open as dirfd into listing; false when it cannot be read.
bool read_listing(int dirfd, const struct stat& st, Listing& listing) {
    // What the listing held, with the layer's own changes, to compare.
    const std::size_t expected_count = listing.names.count();
    const std::uint64_t expected_digest = listing.names.digest();
    listing.names.clear();
    const std::int64_t before = coarse_now();
    listing.stamp = stamp_of(st);
    // A change in the tick the listing is read in may leave no trace.
    listing.racy = before <= listing.stamp.mtime || before <= listing.stamp.ctime;
    listing.dirty = false;
    struct Recount {
        Listing& listing;
        ~Recount() { recount(listing); }
    } recount_at_end{listing};
    if (listing.pin < 0) {
        listing.pin = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
        if (listing.pin < 0) return false;
    }
    const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    while (dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        listing.names.add(name);
    }
    closedir(d);
    listing.read_tick = coarse_now();
    if (expected_count != 0 && listing.names.count() == expected_count &&
        listing.names.digest() == expected_digest) {
        listing.window = std::min(listing.window * 2, kLongestWindowNs / tick_length() + 1);
    } else {
        listing.window = 1;
    }
    return true;
}

bool trusted(const Listing& listing, const struct stat& st) {
    const std::int64_t now = coarse_now();
    if (listing.dirty) return now - listing.read_tick < listing.window * tick_length();
    return !listing.racy && stamp_of(st) == listing.stamp;
}

bool exists_in(int dirfd, const std::string& name, struct stat& st) {
    return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The folder's listing, read again when it cannot be trusted; null when the
// folder cannot be read. folder_st, when given, is what a stat of the folder
// said just now.
Listing* current_listing(int dirfd, bool force_read, const struct stat* folder_st) {
    struct stat st;
    if (folder_st != nullptr) {
        st = *folder_st;
    } else if (fstat(dirfd, &st) != 0) {
        return nullptr;
    }
    catch_up();
    const FolderKey key{st.st_dev, st.st_ino};
    auto [it, fresh] = listings().try_emplace(key);
    Listing& listing = it->second;
    if (fresh) {
        uses().push_front(key);
        listing.use = uses().begin();
        // The watch comes first, so that no change falls before it and
        // after the reading.
        listing.watch = hold_folder_watch(dirfd);
        if (listing.watch >= 0) by_watch()[listing.watch] = key;
    } else {
        touch(listing);
    }
    if (fresh || force_read || (listing.watch < 0 && !trusted(listing, st))) {
        if (!read_listing(dirfd, st, listing)) {
            erase_listing(it);
            return nullptr;
        }
    }
    drop_oldest_listings(&listing);
    return &listing;
}

// Applies a change the layer made to the listing of the folder holding
// host_path, if one is kept.
template <typename Change>
void note_change(const std::string& host_path, Change change) {
    const std::size_t cut = host_path.rfind('/');
    if (cut == std::string::npos) return;
    const std::string parent = cut == 0 ? std::string("/") : host_path.substr(0, cut);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0) return;
    const auto it = listings().find(FolderKey{st.st_dev, st.st_ino});
    // A watched listing learns of the change from its notice.
    if (it == listings().end() || it->second.watch >= 0) return;
    change(it->second, host_path.substr(cut + 1));
    it->second.dirty = true;
}

template <typename Change>
void note_change_at(const PathAt& at, Change change) {
    if (!at.folder_known) return;
    const auto it = listings().find(FolderKey{at.folder_dev, at.folder_ino});
    if (it == listings().end() || it->second.watch >= 0) return;
    change(it->second, at.name);
    it->second.dirty = true;
}

// The watched listing of the folder a stat described, brought up to date;
// null when none is kept.
Listing* watched_listing(const struct stat& folder_st) {
    catch_up();
    const auto it = listings().find(FolderKey{folder_st.st_dev, folder_st.st_ino});
    if (it == listings().end() || it->second.watch < 0) return nullptr;
    touch(it->second);
    return &it->second;
}

}  // namespace

std::size_t folder_cache_share(std::size_t most, std::size_t least) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        most = std::min<std::size_t>(most, static_cast<std::size_t>(limit.rlim_cur / 8));
    }
    // Watches are counted per user, across all of the user's processes:
    // several launchers at once, and the user's other programs, need theirs.
    if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re")) {
        unsigned long watches = 0;
        if (std::fscanf(f, "%lu", &watches) == 1) {
            most = std::min<std::size_t>(most, static_cast<std::size_t>(watches / 32));
        }
        std::fclose(f);
    }
    return std::max(most, least);
}

int hold_folder_watch(int dirfd) {
    const int watch = watch_folder(dirfd);
    if (watch >= 0) ++watch_holders()[watch];
    return watch;
}

void release_folder_watch(int watch) {
    if (watch < 0) return;
    const auto it = watch_holders().find(watch);
    if (it == watch_holders().end()) return;  // ended by the kernel, or void
    if (--it->second > 0) return;
    watch_holders().erase(it);
    unwatch_folder(watch);
}

bool hold_folder_watch_again(int watch) {
    const auto it = watch_holders().find(watch);
    if (it == watch_holders().end()) return false;
    ++it->second;
    return true;
}

int hold_listing_watch(dev_t dev, ino_t ino) {
    const auto it = listings().find(FolderKey{dev, ino});
    if (it == listings().end() || it->second.watch < 0) return -1;
    return hold_folder_watch_again(it->second.watch) ? it->second.watch : -1;
}

void catch_up_folder_notices() {
    catch_up();
}

NoticesReadOnce::NoticesReadOnce() : m_outer(!cache().notices_current) {
    if (!m_outer) return;
    catch_up();
    cache().notices_current = true;
}

NoticesReadOnce::~NoticesReadOnce() {
    if (m_outer) cache().notices_current = false;
}

bool find_in_folder(int dirfd, const std::string& want, std::string& found, struct stat& st,
                    const struct stat* folder_st, bool folder_st_fresh) {
    if (dirfd < 0) return false;
    // A watched listing is the folder itself: a name it lacks is not there.
    if (folder_st != nullptr) {
        if (const Listing* listing = watched_listing(*folder_st)) {
            std::string offered;
            if (!listing->names.find_preferring_exact(want, offered)) return false;
            if (exists_in(dirfd, offered, st)) {
                found = offered;
                return true;
            }
            // Gone since its notice was read: looked for afresh below.
        }
    }
    if (exists_in(dirfd, want, st)) {
        found = want;
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Listing* listing =
            current_listing(dirfd, attempt > 0, folder_st_fresh ? folder_st : nullptr);
        if (listing == nullptr) return false;
        std::string offered;
        if (!listing->names.find(want, offered)) return false;
        // The listing is a hint: the name it offers must still be there.
        if (exists_in(dirfd, offered, st)) {
            found = offered;
            return true;
        }
    }
    return false;
}

void note_entry_added(const std::string& host_path) {
    note_change(host_path, [](Listing& l, const std::string& name) { add_name(l, name); });
}

void note_entry_removed(const std::string& host_path) {
    note_change(host_path, [](Listing& l, const std::string& name) { remove_name(l, name); });
}

}  // namespace platform::detail

namespace platform::detail {

void note_entry_added(const std::string& host_path, const PathAt& at) {
    if (!at.folder_known) return note_entry_added(host_path);
    note_change_at(at, [](Listing& l, const std::string& name) { add_name(l, name); });
}

void note_entry_removed(const std::string& host_path, const PathAt& at) {
    if (!at.folder_known) return note_entry_removed(host_path);
    note_change_at(at, [](Listing& l, const std::string& name) { remove_name(l, name); });
}

}  // namespace platform::detail
