// Held files: files that mark something as in use (a user's slot, a pack or
// an unpack in progress) for exactly as long as the process that made them
// lives.
//
// The maker keeps the file open with a lock (flock) on it. The kernel drops
// the lock when the last descriptor of that open file goes, however the
// process ends, kill -9 and a power cut included. So a marker whose lock can
// be taken belongs to nobody alive: it can be removed, as the clean-up of
// stale files would remove it.
//
// The descriptor is inherited by the programs the maker starts (it is not
// close-on-exec). A program keeps running when its launcher is killed; while
// it runs, the marker still counts, and nobody packs the tree from under it.
//
// Three rules keep a living holder's file from ever being taken for a dead
// one's:
// - The file is locked before anybody else can judge it. Making a marker and
//   judging one (test the lock, remove the name) both happen under one lock
//   on the folder itself, so the instant between a file's creation and its
//   lock is never seen by a judge.
// - Two judges of one abandoned name are serialised by that same folder
//   lock, and a judge removes the name only while it still names the very
//   file whose lock the judge took (device and inode compared after the
//   lock): the second judge finds the name gone or a new, held file.
// - The holder lets go by removing its name first and closing after, so the
//   name never stands unheld while its maker lives; it removes the name only
//   when the name still stands for its own file.
//
// A name that is a symbolic link or not a regular file is never judged
// abandoned. Nothing is held or judged where a lock may not reach every
// user: on a drive of class network, and on any host file system that is
// not one of the local kinds below (a network or FUSE file system mapped as
// an ordinary drive keeps its locks on one machine, or one mount, and a
// file that another user holds would look abandoned). Where the folder or
// the file cannot be locked at all, nothing is ever judged abandoned either.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/held_files.h"

namespace platform {

// Host file systems whose changes all pass through this machine's kernel,
// so that its locks and notices reach every process that can reach a file:
// local disks and memory (statfs magic numbers, from the kernel's magic.h).
bool detail::is_local_file_system(unsigned long type) {
    switch (type) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0xF2F52010:  // f2fs
        case 0x2FC12FC1:  // zfs
        case 0xCA451A4E:  // bcachefs
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
        case 0x794C7630:  // overlayfs
            return true;
        default:
            return false;
    }
}

bool detail::locks_reach_every_user(const std::string& host_folder) {
    struct statfs fs;
    if (statfs(host_folder.empty() ? "/" : host_folder.c_str(), &fs) != 0) return false;
    return is_local_file_system(static_cast<unsigned long>(fs.f_type));
}

namespace {

[[nodiscard]] std::int16_t last_error() {
    return dos_error_from_errno(errno);
}

// The folder of a marker, open and locked for one decision.
class LockedFolder {
  public:
    explicit LockedFolder(const std::string& host_folder) {
        m_fd = ::open(host_folder.empty() ? "/" : host_folder.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        lock();
    }
    // The folder a mapping walked to, opened through the mapper's own
    // descriptor: no folder on the way is looked up by name again, so one
    // swapped for a link since is never the folder a marker is made or
    // judged in.
    explicit LockedFolder(const detail::PathAt& at) {
        if (at.dirfd != AT_FDCWD)
            m_fd = ::openat(at.dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        lock();
    }
    ~LockedFolder() {
        if (m_fd >= 0) ::close(m_fd);  // the lock goes with it
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    int fd() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    bool locked() const { return m_locked; }

  private:
    void lock() {
        if (m_fd < 0) return;
        int r;
        do {
            r = flock(m_fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        m_locked = r == 0;
    }

    int m_fd = -1;
    bool m_locked = false;
};

void split_host_path(const std::string& host, std::string& folder, std::string& name) {
    const std::size_t slash = host.rfind('/');
    folder = slash == std::string::npos ? "." : host.substr(0, slash);
    name = slash == std::string::npos ? host : host.substr(slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name in the locked folder is a regular file whose lock nobody
// holds; removes it then when remove is set. The caller holds the folder's
// lock.
bool abandoned(const LockedFolder& folder, const std::string& name, bool remove) {
    struct stat before;
    if (fstatat(folder.fd(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(before.st_mode)) return false;
    const int fd =
        openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened, now;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && same_file(opened, before) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now, opened)) {
        removed = !remove || unlinkat(folder.fd(), name.c_str(), 0) == 0;
    }
    ::close(fd);
    return removed;
}

[[nodiscard]] std::int16_t write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 && errno != EIO ? last_error() : std::int16_t{kDosWriteFault};
        done += static_cast<std::size_t>(n);
    }
    return kDosOk;
}

}  // namespace

HeldFile::~HeldFile() {
    if (m_fd >= 0) ::close(m_fd);
}

HeldFile::HeldFile(HeldFile&& other) noexcept : m_fd(other.m_fd), m_host(std::move(other.m_host)) {
    other.m_fd = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_host = std::move(other.m_host);
        other.m_fd = -1;
    }
    return *this;
}

std::int16_t create_held_file(std::string_view dos_path, std::string_view content, HeldFile& file) {
    if (file.is_held()) return kDosInvalidHandle;
    detail::PathAt at;
    const MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    std::string folder_path, name;
    split_host_path(m.host, folder_path, name);
    if (drive_class(m.drive) == DriveClass::network ||
        !detail::locks_reach_every_user(folder_path)) {
        return kDosInvalidFunction;
    }
    const LockedFolder folder(at);
    if (!folder.is_open()) return last_error();
    struct stat st;
    if (fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!folder.locked() || !abandoned(folder, name, true)) return kDosFileExists;
        detail::note_entry_removed(m.host);
    }
    // Deliberately not close-on-exec: see the top of this file.
    const int fd = openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) return errno == EEXIST ? std::int16_t{kDosFileExists} : last_error();
    detail::note_entry_added(m.host);
    // A file system without locks leaves the file unlocked; judges cannot
    // lock it either, so it is never taken for abandoned.
    flock(fd, LOCK_EX | LOCK_NB);
    std::int16_t error = write_all(fd, content);
    if (error == kDosOk && fstat(fd, &st) != 0) error = last_error();
    // Read-only, as every marker is; the open handle keeps its access.
    if (error == kDosOk && fchmod(fd, st.st_mode & 07555) != 0) error = last_error();
    if (error != kDosOk) {
        unlinkat(folder.fd(), name.c_str(), 0);
        detail::note_entry_removed(m.host);
        ::close(fd);
        return error;
    }
    file.m_fd = fd;
    file.m_host = m.host;
    return kDosOk;
}

namespace {

bool judge(std::string_view dos_path, bool remove) {
    detail::PathAt at;
    const MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk || !m.exists) return false;
    std::string folder_path, name;
    split_host_path(m.host, folder_path, name);
    if (drive_class(m.drive) == DriveClass::network ||
        !detail::locks_reach_every_user(folder_path)) {
        return false;
    }
    const LockedFolder folder(at);
    if (!folder.locked() || !abandoned(folder, name, remove)) return false;
    if (remove) detail::note_entry_removed(m.host);
    return true;
}

}  // namespace

bool on_local_file_system(std::string_view dos_path) {
    const MappedPath m = detail::map_file_path(dos_path);
    if (m.error != kDosOk || drive_class(m.drive) == DriveClass::network) return false;
    return detail::locks_reach_every_user(m.host);
}

bool remove_abandoned_file(std::string_view dos_path) {
    return judge(dos_path, true);
}

bool is_abandoned_file(std::string_view dos_path) {
    return judge(dos_path, false);
}

std::int16_t delete_held_file(HeldFile& file) {
    if (!file.is_held()) return kDosInvalidHandle;
    std::string folder_path, name;
    split_host_path(file.m_host, folder_path, name);
    {
        // Locked, so that no judge sees the name between the test below and
        // its removal; a folder that cannot be locked has no judges.
        const LockedFolder folder(folder_path);
        struct stat held, named;
        if (folder.is_open() && fstat(file.m_fd, &held) == 0 &&
            fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(held, named) && unlinkat(folder.fd(), name.c_str(), 0) == 0) {
            detail::note_entry_removed(file.m_host);
        }
    }
    ::close(file.m_fd);
    file.m_fd = -1;
    file.m_host.clear();
    return kDosOk;
}

}  // namespace platform
