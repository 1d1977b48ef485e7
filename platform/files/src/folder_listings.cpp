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
// read from. The number of listings is kept small for that reason.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "files_internal.h"
#include "folder_names.h"
#include "folder_watches.h"

namespace platform::detail {
namespace {

// Folders remembered at once (each holds a descriptor); beyond that the
// least recently used half is dropped.
constexpr std::size_t kMostListings = 64;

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

struct Listing {
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() {
        unwatch_folder(watch);
        if (pin >= 0) close(pin);
    }
    int pin = -1;                // the folder held open, so its inode is not reused
    int watch = -1;              // the folder's watch; -1 when it is judged by its stamp
    Stamp stamp;                 // the folder's stamp when it was read
    std::int64_t read_tick = 0;  // the coarse clock when it was read
    std::int64_t window = 1;     // ticks a changed listing is trusted after its reading
    bool racy = false;           // read within the tick of the folder's last change
    bool dirty = false;          // changed by the layer since it was read
    std::uint64_t last_use = 0;
    FolderNames names;
};

struct FolderKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FolderKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// Never destroyed: at exit the kernel drops the watches and descriptors
// anyway, without a call for each.
std::map<FolderKey, Listing>& listings() {
    static auto& all = *new std::map<FolderKey, Listing>;
    return all;
}

std::uint64_t g_use_counter = 0;

void drop_oldest_listings() {
    auto& all = listings();
    if (all.size() < kMostListings) return;
    std::vector<std::pair<std::uint64_t, FolderKey>> uses;
    uses.reserve(all.size());
    for (const auto& [key, listing] : all) uses.emplace_back(listing.last_use, key);
    std::sort(uses.begin(), uses.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < uses.size() / 2; ++i) all.erase(uses[i].second);
}

void add_name(Listing& listing, const std::string& name) {
    listing.names.add(name);
}

void remove_name(Listing& listing, const std::string& name) {
    listing.names.remove(name);
}

// Applies one notice to the listing of the folder it concerns.
void apply_notice(int watch, FolderNotice notice, std::string_view name) {
    auto& all = listings();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->second.watch != watch) continue;
        if (notice == FolderNotice::added) {
            it->second.names.add(name);
        } else if (notice == FolderNotice::removed) {
            it->second.names.remove(name);
        } else {
            it->second.watch = -1;  // the kernel ended the watch itself
            all.erase(it);
        }
        return;
    }
}

// Brings every watched listing up to date; when notices were lost, the
// watched listings are dropped, to be read again when next needed.
void catch_up() {
    if (read_folder_notices(apply_notice)) return;
    auto& all = listings();
    for (auto it = all.begin(); it != all.end();) {
        it = it->second.watch >= 0 ? all.erase(it) : std::next(it);
    }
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
    drop_oldest_listings();
    catch_up();
    auto [it, fresh] = listings().try_emplace(FolderKey{st.st_dev, st.st_ino});
    Listing& listing = it->second;
    listing.last_use = ++g_use_counter;
    // The watch comes first, so that no change falls before it and after
    // the reading.
    if (fresh) listing.watch = watch_folder(dirfd);
    if (fresh || force_read || (listing.watch < 0 && !trusted(listing, st))) {
        if (!read_listing(dirfd, st, listing)) {
            listings().erase(it);
            return nullptr;
        }
    }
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
    it->second.last_use = ++g_use_counter;
    return &it->second;
}

}  // namespace

bool find_in_folder(int dirfd, const std::string& want, std::string& found, struct stat& st,
                    const struct stat* folder_st) {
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
        Listing* listing = current_listing(dirfd, attempt > 0, folder_st);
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
