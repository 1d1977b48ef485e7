#pragma once
// Internal to platform/files: helpers shared by the drive, path, file, folder
// and attribute sources. Nothing outside platform/files/src includes it.
//
// The DOS machine is single-threaded, as DOS is: the drive state is not locked.

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folder_watches.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/host_files.h"
#include "platform/text_files.h"

namespace platform::detail {

// The process's umask, asked without changing it (safe on any thread).
mode_t current_umask();

// A file time in nanoseconds since the epoch.
inline std::int64_t nanoseconds(const struct timespec& ts) {
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The coarse wall clock (one tick of the kernel's timer), as file times
// are stamped, in nanoseconds.
inline std::int64_t coarse_now() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return nanoseconds(ts);
}

// ---- Drive state (drives.cpp) ----
struct Drive {
    bool mapped = false;
    std::string root;  // host directory, no trailing "/" ("" stands for the host root "/")
    DriveClass kind = DriveClass::fixed;
    std::vector<std::string> cwd;  // current directory below the root, on-disk names
};
// The drive of an upper-case letter (loads the map on first use).
Drive& drive_state(char letter);
// Records an access through letter: on one physical floppy shared by A: and B:
// the accessing letter now owns it (DOS's logical drive map).
void touch_drive(char letter);
// Host path of root + components.
std::string join_host(const std::string& root, const std::vector<std::string>& comps);

// True when host_path is the current directory of some drive.
bool is_some_current_directory(const std::string& host_path);

// The DOS attribute byte of a host entry: directory, read-only (no write bit on
// a file), and hidden, system, archive from user.dos.attrib.
std::uint8_t attributes_from_stat(const std::string& host_path, const struct stat& st);
// Hidden, system and archive bits kept in user.dos.attrib (0 when absent).
std::uint8_t read_attribute_byte(const std::string& host_path);
// Stores the hidden, system and archive bits of the file open as fd
// (removes the attribute for 0). A file system without extended attributes
// is silently ignored.
void write_attribute_byte_fd(int fd, std::uint8_t bits);
// The same bits of the file open as fd.
std::uint8_t read_attribute_byte_fd(int fd);
// What get_facts tells of the file open as fd, which st describes.
void facts_of(int fd, const struct stat& st, FileFacts& facts);
// The same, its attribute byte (read_attribute_byte_fd) known already.
void facts_of(std::uint8_t attribute_byte, const struct stat& st, FileFacts& facts);
constexpr std::uint8_t kAttrKeptInXattr = kAttrHidden | kAttrSystem | kAttrArchive;

// ---- Folder listings (folder_listings.cpp) ----
// Finds want in the folder open as dirfd (an O_PATH descriptor, -1 for none):
// the exact name when it exists, else the first name in byte order that
// matches without regard to ASCII case. st receives what lstat says of it.
// folder_st, when given, is what a stat of the folder said: just now when
// folder_st_fresh, else only its device and inode are sure (a kept folder).
bool find_in_folder(int dirfd, const std::string& want, std::string& found, struct stat& st,
                    const struct stat* folder_st = nullptr, bool folder_st_fresh = true);
// Reads the queued notices of changes to watched folders and applies them
// to the listings and the kept folders.
void catch_up_folder_notices();
// While one lives, the notices are read once, when it is made: a mapping
// reads them at its start, and what it learns of its folders (the kept
// folder it starts from, each listing) holds for its whole walk.
class NoticesReadOnce {
  public:
    NoticesReadOnce();
    ~NoticesReadOnce();
    NoticesReadOnce(const NoticesReadOnce&) = delete;
    NoticesReadOnce& operator=(const NoticesReadOnce&) = delete;

  private:
    bool m_outer;
};
// A watch of the folder open as dirfd shared by whoever holds it (see
// folder_watches.h); -1 when it cannot be watched. Each hold is let go once.
int hold_folder_watch(int dirfd);
void release_folder_watch(int watch);
// Holds once more a watch already held; false when it is void.
bool hold_folder_watch_again(int watch);
// Holds the watch of the folder with this device and inode that its
// watched listing holds, without a call; -1 when no watched listing is kept.
int hold_listing_watch(dev_t dev, ino_t ino);
// The layer's own changes, applied to the listing of the folder holding them.
void note_entry_added(const std::string& host_path);
void note_entry_removed(const std::string& host_path);

// ---- Reading a folder (search.cpp) ----
// One name of a folder with its kind as the folder gives it (a DT_ value;
// DT_UNKNOWN where the file system keeps none).
struct RawName {
    std::string name;
    unsigned char type;
};
// Every name of the folder open as fd but "." and "..", in byte order, read
// straight from the folder (the descriptor's offset is left at the end).
// False when it cannot be read.
bool read_folder(int fd, std::vector<RawName>& names);

// ---- Kept folders (resolved_folders.cpp) ----
// The deepest kept folder of drive whose components below the root are the
// first n (n <= count) of comps, still the same folder on disk (device and
// inode): its host path, with its O_PATH descriptor in fd (owned by the
// keeper; valid until the next mapping) and n in levels. Null when none is
// kept or it changed. st_fresh tells whether st was stated just now; when
// false only its kind, device and inode are known (a folder whose place the
// notices vouch for). The notices must have been read at the start of the
// mapping.
const std::string* find_kept_folder(char drive, const std::vector<std::string>& comps,
                                    std::size_t count, int& fd, struct stat& st, bool& st_fresh,
                                    std::size_t& levels);
// Where a walk to a folder began: at a kept folder (find_kept_folder) or
// at the drive root. For a walk from a kept folder, the watch of that
// folder (its watched listing's), held before the level below it was
// opened: a folder kept one level below takes it over for its guards, else
// it is let go with this.
struct WalkStart {
    WalkStart() = default;
    WalkStart(const WalkStart&) = delete;
    WalkStart& operator=(const WalkStart&) = delete;
    ~WalkStart();
    bool from_kept = false;
    std::size_t levels = 0;  // the kept folder's levels
    int watch = -1;
    // Holds the kept folder's watch (folder_st is what find_kept_folder
    // said of it), before a level in it is opened.
    void hold_watch_of(const struct stat& folder_st);
};
// Keeps a folder walked to (takes fd); st is what lstat says of host.
void keep_folder(char drive, const std::vector<std::string>& comps, std::size_t count,
                 const std::string& host, int fd, const struct stat& st, WalkStart& start);
// Shares the descriptor of a kept folder (fd, as find_kept_folder or a
// mapping gave it) with a caller that needs it past the next mapping: fd,
// or -1 when it is no kept folder's. A folder let go while shared keeps its
// descriptor open until every share is given back.
int share_kept_folder(int fd);
void give_back_kept_folder(int fd);
// Closes every kept folder (the drive map changed).
void forget_kept_folders();
// A notice of a change to a watched folder (folder_watches.h): a kept
// folder one of whose levels the change may concern is no longer trusted.
void kept_folder_notice(int watch, FolderNotice notice, std::string_view name);
// Notices were lost: no kept folder that trusted them is trusted any more.
void kept_folder_notices_lost();

// Where a mapped path lies, for calls relative to its folder: dirfd is the
// folder holding it (O_PATH; AT_FDCWD with name the whole host path for a
// drive root) and name its name there. The descriptor is the mapper's and
// stays valid until the next mapping. When the entry exists, st is what
// lstat says of it.
struct PathAt {
    int dirfd = -1;
    std::string name;
    struct stat st {};
    // The folder's device and inode, when the mapping learnt them.
    bool folder_known = false;
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
};
// map_file_path, with where the path lies.
MappedPath map_file_path_at(std::string_view dos_path, PathAt& at);
// map_file_path_at for a path whose last part a listing of its folder just
// gave under exactly that name: the folders are mapped, the last part is
// taken as named and not looked up (exists is true, st unknown).
MappedPath map_listed_file_path(std::string_view dos_path, PathAt& at);
// map_file_path_at for a path relative to the current directory, mapped
// once for the link check of passes_symbolic_link too: passes_link is true
// when the path could leave the current directory (then nothing is mapped)
// or meets a symbolic link on its way.
MappedPath map_file_path_below(std::string_view relative_dos_path, PathAt& at, bool& passes_link);
// note_entry_added / note_entry_removed for a path mapped with its folder.
void note_entry_added(const std::string& host_path, const PathAt& at);
void note_entry_removed(const std::string& host_path, const PathAt& at);

// ---- Checked entries (checked_entries.cpp) ----
// An entry the mapper looked at, opened without following a link and shown
// to be the very object looked at (kind, device and inode), so that changes
// reach that object and never what its name stands for by then. A link is
// never opened (ELOOP); an entry that changed since it was looked at is
// refused (EACCES). The changes return what their host calls return.
class CheckedEntry {
  public:
    CheckedEntry() = default;
    ~CheckedEntry();
    CheckedEntry(const CheckedEntry&) = delete;
    CheckedEntry& operator=(const CheckedEntry&) = delete;

    // seen is what lstat said of name in the folder dirfd.
    [[nodiscard]] bool open(int dirfd, const std::string& name, const struct stat& seen);
    [[nodiscard]] bool open(const PathAt& at);
    void close();
    int fd() const { return m_fd; }
    // What fstat says of the open entry.
    const struct stat& st() const { return m_st; }

    int change_mode(mode_t mode);
    int set_xattr(const char* key, const void* value, std::size_t size);
    int remove_xattr(const char* key);
    int set_times(const struct timespec times[2]);

  private:
    bool proc_path(std::string& path) const;

    int m_fd = -1;
    bool m_path_only = false;  // an O_PATH handle: changes go through /proc/self/fd
    struct stat m_st {};
};
// Stores the hidden, system and archive bits through a checked entry (see
// write_attribute_byte).
void write_attribute_byte(CheckedEntry& entry, std::uint8_t bits);

// True on a host file system whose locks every process that can reach the
// file shares (a local disk or memory); false on a network or FUSE file
// system, where a lock taken through one mount is not seen through another.
bool locks_reach_every_user(const std::string& host_folder);
// The same test of a file system by its statfs type.
bool is_local_file_system(unsigned long type);

// ---- Work files (work_files.cpp) ----
// The mark a work file carries from its making: its own name, so that a file
// the system did not make, or one renamed since, never passes for one. Where
// the file system keeps no extended attributes, nothing is marked (and so
// nothing is ever swept there).
bool mark_work_file(int fd, const std::string& name);
bool carries_work_mark(int fd, const std::string& name);
// The same mark where no extended attribute can hold it: a tail written past
// the end the file will have (at offset), holding the file's own name, and
// cut off before the file takes its real name. A file left with its tail is
// one the system was still writing when its maker died.
bool write_tail_mark(int fd, std::int64_t offset, const std::string& name);
bool tail_mark_at(int fd, std::int64_t offset, const std::string& name);
// Whether the file open as fd (status st), named name, is one of the
// system's ".$$$" work files: a name of the work form that carries the mark
// of that very name, as an extended attribute or as a tail.
bool is_system_work_file(int fd, const struct stat& st, const std::string& name);
// The same for the entry name in the folder open as folder (not followed
// when it is a link); only a name of the work form is opened at all.
bool is_system_work_file_at(int folder, const std::string& name);
// Removes the system's work file name in folder when nobody writes it any
// more: no lock is held on it, and lock_tells (the caller knows that a free
// lock proves it: locks reach every user there, or no other writer can be
// at work there); only while the name still stands for the file checked.
// True when removed.
bool remove_dead_work_file_at(int folder, const std::string& name, bool lock_tells);

// The most folders a cache may hold open and watched at once (the folder
// listings, the kept folders): each takes a descriptor and a watch.
constexpr std::size_t kMostFolders = 1024;

// How many folders a cache of open folders may hold: most, but no more than
// an eighth of what the process may open and a thirty-second of the watches
// the user may hold, and never fewer than least.
std::size_t folder_cache_share(std::size_t most, std::size_t least);

}  // namespace platform::detail
