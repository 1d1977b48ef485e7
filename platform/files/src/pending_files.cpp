// Files that take their name only when whole (PendingFile).
//
// Where the file system can, the file is made without a name (O_TMPFILE in
// its folder) and linked under its name once whole: one call more than a
// plain create, and a process killed at any moment before leaves nothing.
// A file that replaces another is linked under a work name first and renamed
// over the old one, so the name always holds one whole file or the other.
//
// A file system without unnamed files (a FUSE share such as sshfs, some
// network file systems) gets a work name of eight hexadecimal digits and
// ".$$$" in the same folder instead, marked as the system's work file where
// the file system keeps extended attributes and locks; it is renamed over
// the name once whole and closed, and removed after a failure. When the
// caller knows the final size, the work file also carries the mark as a
// tail past that size (work_files.cpp), which no file system can drop; the
// tail is cut off just before the name is given. A run killed while it
// writes leaves that marked work file, never a cut-short file under the
// real name, and the pack never takes it for a program's file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "files_internal.h"

namespace platform {
namespace {

constexpr int kWorkNameTries = 16;

// Whether an unnamed file can be linked through its /proc/self/fd entry
// (the only way that needs no privilege).
bool can_link_unnamed_files() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Whether an O_TMPFILE failure means the file system (or kernel) has no
// unnamed files, rather than a refusal that a named file would meet too.
bool no_unnamed_files(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// A name that may be replaced: a regular file, not read-only, no link.
bool replaceable(const struct stat& st) {
    return S_ISREG(st.st_mode) && !detail::is_read_only_mode(st.st_mode);
}

std::string work_name() {
    return fresh_work_name() + ".$$$";
}

// Gives the unnamed file fd the name name in folder; -1 with errno set (EEXIST
// when the name is taken). The descriptor itself is linked where the kernel
// lets an unprivileged process do so (Linux 6.10 on); elsewhere through its
// /proc/self/fd entry, which costs a walk of /proc per file.
int link_unnamed(int fd, int folder, const char* name) {
    static bool by_descriptor = true;
    if (by_descriptor) {
        if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != EPERM && errno != ENOENT && errno != EINVAL) return -1;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) != 0) return -1;
    // The kernel refused the descriptor alone, not the name: the /proc way
    // is the one from now on.
    by_descriptor = false;
    return 0;
}

// Links the unnamed file fd under a work name in folder; the name made, or
// empty with errno set.
std::string link_under_work_name(int fd, int folder) {
    for (int attempt = 0; attempt < kWorkNameTries; ++attempt) {
        std::string work = work_name();
        if (link_unnamed(fd, folder, work.c_str()) == 0) return work;
        if (errno != EEXIST) break;
    }
    return std::string();
}

// The folder of the last pending file whose folder the path mapper does not
// keep (share_kept_folder), kept open for the next: extraction makes file
// after file in one folder, and the folder's own descriptor then costs no
// call per file. Known by device and inode, which no other folder
// can take while the descriptor holds it. (The DOS machine is
// single-threaded.)
struct KeptFolder {
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

KeptFolder& kept_folder() {
    static KeptFolder kept;
    return kept;
}

// A descriptor of the folder the mapping found, that outlives the mapper's:
// the mapper's own when it keeps that folder (shared true: no call, in
// whatever order the folders come), else the one kept here when it is that
// folder, else a new one, which is kept here when the folder is known
// (owned false) and owned by the caller otherwise.
int folder_of(const detail::PathAt& at, bool& owned, bool& shared) {
    KeptFolder& kept = kept_folder();
    owned = false;
    shared = false;
    if (at.folder_known) {
        const int fd = detail::share_kept_folder(at.dirfd);
        if (fd >= 0) {
            shared = true;
            return fd;
        }
    }
    const auto device = static_cast<std::uint64_t>(at.folder_dev);
    const auto inode = static_cast<std::uint64_t>(at.folder_ino);
    if (at.folder_known && kept.fd >= 0 && kept.device == device && kept.inode == inode) {
        return kept.fd;
    }
    const int fd = ::fcntl(at.dirfd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || !at.folder_known) {
        owned = fd >= 0;
        return fd;
    }
    if (kept.fd >= 0) ::close(kept.fd);
    kept = {fd, device, inode};
    return fd;
}

}  // namespace

PendingFile::~PendingFile() {
    // A work name never given to the file goes with it (the caller's handle
    // closes the file itself).
    if (m_folder >= 0 && !m_work.empty()) ::unlinkat(m_folder, m_work.c_str(), 0);
    forget();
}

void PendingFile::forget() {
    if (m_folder >= 0 && m_owns_folder) ::close(m_folder);
    if (m_folder >= 0 && m_shares_folder) detail::give_back_kept_folder(m_folder);
    m_owns_folder = false;
    m_shares_folder = false;
    m_folder = -1;
    m_name.clear();
    m_work.clear();
    m_host.clear();
    m_folder_known = false;
    m_replaces = false;
    m_took_made_ahead = false;
    m_tail_at = -1;
}

PendingFolder::~PendingFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

std::int16_t PendingFolder::make_file(DosFile& file) const {
    (void)file.close();
    const int fd = ::openat(m_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return dos_error_from_errno(errno);
    file.m_fd = fd;
    file.m_pos = 0;
    file.m_head_size = 0;
    return kDosOk;
}

std::shared_ptr<const PendingFolder> PendingFile::files_made_ahead_in() const {
    // Only a folder known by its identity, where this file has no name.
    if (m_folder < 0 || !m_folder_known || !m_work.empty() || !can_link_unnamed_files()) {
        return nullptr;
    }
    std::shared_ptr<PendingFolder> folder(new (std::nothrow) PendingFolder);
    if (folder == nullptr) return nullptr;
    // A descriptor of its own: the one here goes with this file, or with
    // the folder caches, whatever other threads still make in it.
    folder->m_fd = ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
    if (folder->m_fd < 0) return nullptr;
    folder->m_device = m_folder_dev;
    folder->m_inode = m_folder_ino;
    return folder;
}

std::int16_t PendingFile::create(std::string_view relative_dos_path, DosFile& file,
                                 std::int64_t final_size, DosFile* made_ahead,
                                 const PendingFolder* made_in) {
    discard(file);
    detail::PathAt at;
    bool passes_link = false;
    const MappedPath m = detail::map_file_path_below(relative_dos_path, at, passes_link);
    if (passes_link) return kDosAccessDenied;
    if (m.error != kDosOk) return m.error;
    // A drive root is no file's name.
    if (at.dirfd < 0 || at.name.empty()) return kDosAccessDenied;
    if (m.exists && !replaceable(at.st)) return kDosAccessDenied;

    // The mapper's descriptor lasts only until the next mapping.
    m_folder = folder_of(at, m_owns_folder, m_shares_folder);
    if (m_folder < 0) return dos_error_from_errno(errno);
    m_name = at.name;
    m_host = m.host;
    m_folder_known = at.folder_known;
    m_folder_dev = static_cast<std::uint64_t>(at.folder_dev);
    m_folder_ino = static_cast<std::uint64_t>(at.folder_ino);
    m_replaces = m.exists;

    // A file made ahead in this very folder (the same folder, not only
    // the same path) for a name that is free stands for a new one.
    if (made_ahead != nullptr && made_ahead->is_open() && made_in != nullptr && !m_replaces &&
        m_folder_known && made_in->m_device == m_folder_dev && made_in->m_inode == m_folder_ino) {
        file = std::move(*made_ahead);
        m_took_made_ahead = true;
        return kDosOk;
    }
    int fd = -1;
    if (can_link_unnamed_files()) {
        fd = ::openat(m_folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0 && !no_unnamed_files(errno)) {
            const int error = errno;
            forget();
            return dos_error_from_errno(error);
        }
    }
    if (fd < 0) {
        for (int attempt = 0; attempt < kWorkNameTries && fd < 0; ++attempt) {
            m_work = work_name();
            fd = ::openat(m_folder, m_work.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            const int error = errno;
            forget();
            return error == EEXIST ? std::int16_t{kDosFileExists} : dos_error_from_errno(error);
        }
        // Best effort, as for every work file: where the file system keeps
        // no locks or extended attributes the file stays unmarked.
        (void)flock(fd, LOCK_EX | LOCK_NB);
        (void)detail::mark_work_file(fd, m_work);
        if (final_size >= 0) {
            if (!detail::write_tail_mark(fd, final_size, m_work)) {
                const int error = errno;
                ::close(fd);
                ::unlinkat(m_folder, m_work.c_str(), 0);
                forget();
                return dos_error_from_errno(error);
            }
            m_tail_at = final_size;
        }
    }
    // The new file takes the permissions of the one it replaces.
    if (m_replaces) (void)fchmod(fd, at.st.st_mode & 07777);
    file.m_fd = fd;
    file.m_pos = 0;
    file.m_head_size = 0;
    return kDosOk;
}

std::int16_t PendingFile::name(DosFile& file) {
    if (m_folder < 0 || !file.is_open()) {
        discard(file);
        return kDosInvalidHandle;
    }
    // A file to be replaced must still be one that may be (a name that was
    // free is refused below when it is taken, by the call that names).
    if (m_replaces) {
        struct stat st;
        if (fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !replaceable(st)) {
            discard(file);
            return kDosAccessDenied;
        }
    }
    std::int16_t rc = kDosOk;
    if (m_work.empty()) {
        if (!m_replaces) {
            if (link_unnamed(file.m_fd, m_folder, m_name.c_str()) != 0) {
                rc = errno == EEXIST ? std::int16_t{kDosFileExists} : dos_error_from_errno(errno);
            }
        } else {
            m_work = link_under_work_name(file.m_fd, m_folder);
            if (m_work.empty()) {
                rc = dos_error_from_errno(errno);
            } else if (::renameat(m_folder, m_work.c_str(), m_folder, m_name.c_str()) != 0) {
                rc = dos_error_from_errno(errno);
                ::unlinkat(m_folder, m_work.c_str(), 0);
            }
            m_work.clear();
        }
        if (rc != kDosOk) {
            discard(file);
            return rc;
        }
        rc = file.close();
    } else {
        // The tail mark goes first, and only while it is where it was put:
        // data written past the final size would have overwritten it.
        if (m_tail_at >= 0) {
            if (!detail::tail_mark_at(file.m_fd, m_tail_at, m_work)) {
                discard(file);
                return kDosWriteFault;
            }
            if (::ftruncate(file.m_fd, static_cast<off_t>(m_tail_at)) != 0) {
                const int error = errno;
                discard(file);
                return dos_error_from_errno(error);
            }
            // The cut is a write: the date set through the handle is set again.
            file.m_written = true;
        }
        // A named work file is closed before it takes the name: a network
        // file system may report a failed write only then.
        rc = file.close();
        if (rc == kDosOk && !m_replaces) {
            if (::renameat2(m_folder, m_work.c_str(), m_folder, m_name.c_str(), RENAME_NOREPLACE) !=
                0) {
                rc = errno == EEXIST ? std::int16_t{kDosFileExists} : dos_error_from_errno(errno);
                if (errno == EINVAL || errno == ENOSYS) {
                    // No RENAME_NOREPLACE here: a look has to do.
                    struct stat st;
                    if (fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                        rc = kDosFileExists;
                    } else if (::renameat(m_folder, m_work.c_str(), m_folder, m_name.c_str()) ==
                               0) {
                        rc = kDosOk;
                    } else {
                        rc = dos_error_from_errno(errno);
                    }
                }
            }
        } else if (rc == kDosOk &&
                   ::renameat(m_folder, m_work.c_str(), m_folder, m_name.c_str()) != 0) {
            rc = dos_error_from_errno(errno);
        }
        if (rc != kDosOk) {
            discard(file);
            return rc;
        }
    }
    if (!m_replaces) {
        detail::PathAt at;
        at.name = m_name;
        at.folder_known = m_folder_known;
        at.folder_dev = static_cast<dev_t>(m_folder_dev);
        at.folder_ino = static_cast<ino_t>(m_folder_ino);
        detail::note_entry_added(m_host, at);
    }
    m_work.clear();
    forget();
    return rc;
}

void PendingFile::discard(DosFile& file) {
    (void)file.close();
    if (m_folder >= 0 && !m_work.empty()) ::unlinkat(m_folder, m_work.c_str(), 0);
    forget();
}

}  // namespace platform
