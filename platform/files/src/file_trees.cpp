// A program's whole tree, listed once and then read and deleted file by file
// relative to its folders.
//
// A tree walk through DOS searches costs two look-ups of every entry by its
// full path (its status and its attribute byte), and every later file call
// maps the path again from the drive's root. Here each folder is read once
// (its names and their kinds as the folder itself gives them), a file's
// status is asked only where the kind does not tell enough (a link, or a
// file system that gives no kinds), and files are opened and deleted
// relative to a descriptor of their folder.
//
// Folders are entered with O_NOFOLLOW and checked by device and inode
// against the listing whenever they are entered again, so a folder replaced
// by another, or by a link, between the listing and a later call is refused
// rather than walked through: nothing outside the tree is ever opened or
// deleted.
//
// Identities. A file's identity is its device, inode, size and modification
// and change times. Writing, truncating or replacing a file changes its
// change time, which no program can set; so a file whose identity is the same
// as when it was read still holds what was read, provided the change time
// then already lay in an earlier tick of the coarse clock that file systems
// stamp with (and, on a file system that keeps coarser stamps, further back
// than one of its steps). A file changed more recently than that is marked
// not settled: a second change within the same step would leave no trace.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files_internal.h"

namespace platform {
namespace {

using detail::coarse_now;
using detail::nanoseconds;
using detail::RawName;
using detail::read_folder;

// How far apart two change times must lie for a file system to tell them
// apart, judged from one of its stamps: file systems that keep whole seconds
// (FAT keeps two), hundredths or milliseconds leave their stamps' last digits
// zero. 0 for a stamp with digits to the nanosecond's last places, whose
// file system is told apart by the clock tick alone.
std::int64_t stamp_step(std::int64_t stamp_ns) {
    std::int64_t part = stamp_ns % 1000000000;
    if (part < 0) part += 1000000000;
    if (part == 0) return 2000000000;
    std::int64_t step = 1;
    while (part % 10 == 0) {
        part /= 10;
        step *= 10;
    }
    return step >= 1000000 ? 2 * step : 0;
}

// looked_at: the coarse clock just before st was taken.
FileIdentity identity_of(const struct stat& st, std::int64_t looked_at) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified_ns = nanoseconds(st.st_mtim);
    id.changed_ns = nanoseconds(st.st_ctim);
    id.settled = id.changed_ns + stamp_step(id.changed_ns) < looked_at;
    return id;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

bool FileIdentity::same_as(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
}

bool FileIdentity::settled_before(std::int64_t clock_ns) const {
    return changed_ns + stamp_step(changed_ns) < clock_ns;
}

std::int64_t change_clock_now() {
    return coarse_now();
}

std::int16_t DosFile::identity(FileIdentity& identity) const {
    if (m_fd < 0) return kDosInvalidHandle;
    const std::int64_t now = coarse_now();
    struct stat st;
    if (fstat(m_fd, &st) != 0) return dos_error_from_errno(errno);
    identity = identity_of(st, now);
    return kDosOk;
}

std::int16_t DosFile::look(FileFacts& facts, FileIdentity& identity) const {
    if (m_fd < 0) return kDosInvalidHandle;
    const std::int64_t now = coarse_now();
    struct stat st;
    if (fstat(m_fd, &st) != 0) return dos_error_from_errno(errno);
    identity = identity_of(st, now);
    detail::facts_of(m_fd, st, facts);
    return kDosOk;
}

std::uint8_t DosFile::attribute_byte() const {
    return m_fd < 0 ? 0 : detail::read_attribute_byte_fd(m_fd);
}

std::int16_t DosFile::look_with_attribute_byte(std::uint8_t byte, std::int64_t read_since,
                                               FileFacts& facts, FileIdentity& identity) const {
    if (m_fd < 0) return kDosInvalidHandle;
    const std::int64_t now = coarse_now();
    struct stat st;
    if (fstat(m_fd, &st) != 0) return dos_error_from_errno(errno);
    identity = identity_of(st, now);
    // Setting or removing the extended attribute moves the change time, as
    // any change of the file does: a file whose last change lies before the
    // byte was read holds that byte still.
    if (identity.settled_before(read_since)) {
        detail::facts_of(byte, st, facts);
    } else {
        detail::facts_of(m_fd, st, facts);
    }
    return kDosOk;
}

struct FileTree::State {
    struct Folder {
        std::uint32_t parent = 0;  // the root is its own parent
        std::string name;          // its name in the parent ("" for the root)
        dev_t device = 0;
        ino_t inode = 0;
    };
    int root = -1;  // the root folder, open while the tree lives
    std::vector<Folder> folder_facts;
    std::vector<std::string> folders;
    std::vector<File> files;
    std::vector<File> leftovers;
    // Whether a free lock on a file of the tree proves that nobody writes it.
    bool locks_reach_every_user = false;
    // The folders entered last, root first: descriptors along one path, so
    // that files taken in walk order enter each folder once.
    std::vector<std::uint32_t> open_path;
    std::vector<int> open_fds;

    ~State() {
        leave_to(0);
        close_fd(root);
    }

    void leave_to(std::size_t depth) {
        while (open_fds.size() > depth) {
            close_fd(open_fds.back());
            open_fds.pop_back();
            open_path.pop_back();
        }
    }

    // The folder below the root that could not be read, and why (a DOS
    // error code); error 0 while every folder was read.
    std::string unreadable;
    std::int16_t error = kDosOk;

    // Stops the listing at a folder that cannot be opened or read: the tree
    // would otherwise look smaller than it is, and a pack would take part of
    // it for the whole.
    bool fail(std::string folder, int host_error) {
        unreadable = std::move(folder);
        error = dos_error_from_errno(host_error);
        if (error == kDosOk) error = kDosAccessDenied;
        return false;
    }

    // Lists the folder open as fd (index index) and those below it; false
    // at the first folder that cannot be read (fail). An entry that is gone
    // by the time it is looked at is no longer part of the tree.
    bool list_folder(int fd, std::uint32_t index) {
        std::vector<RawName> names;
        if (!read_folder(fd, names)) return fail(folders[index], errno);
        std::vector<std::string> subfolders;
        for (RawName& entry : names) {
            bool is_folder = entry.type == DT_DIR;
            bool regular = entry.type == DT_REG;
            if (entry.type == DT_UNKNOWN || entry.type == DT_LNK) {
                // Followed as a search follows it: a link to a folder is
                // skipped, a link to anything else (or to nothing) is a file.
                struct stat st;
                if (fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) continue;
                    return fail(folders[index], errno);
                }
                if (S_ISLNK(st.st_mode)) {
                    struct stat target;
                    if (fstatat(fd, entry.name.c_str(), &target, 0) == 0 &&
                        S_ISDIR(target.st_mode)) {
                        continue;
                    }
                } else {
                    is_folder = S_ISDIR(st.st_mode);
                    regular = S_ISREG(st.st_mode);
                }
            }
            if (is_folder) {
                subfolders.push_back(std::move(entry.name));
            } else if (regular && detail::is_system_work_file_at(fd, entry.name)) {
                leftovers.push_back({index, std::move(entry.name), true});
            } else {
                files.push_back({index, std::move(entry.name), regular});
            }
        }
        for (std::string& name : subfolders) {
            const std::string path = folders[index].empty() ? name : folders[index] + "\\" + name;
            const int sub =
                openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                // Gone, or turned into a link (which is not entered) or a
                // file since the folder was read: no folder of the tree.
                if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
                return fail(path, errno);
            }
            struct stat st;
            if (fstat(sub, &st) != 0) {
                const int error_now = errno;
                ::close(sub);
                return fail(path, error_now);
            }
            const auto child = static_cast<std::uint32_t>(folder_facts.size());
            folder_facts.push_back({index, name, st.st_dev, st.st_ino});
            folders.push_back(path);
            const bool listed = list_folder(sub, child);
            ::close(sub);
            if (!listed) return false;
        }
        return true;
    }

    // A descriptor of a listed folder, entered from the root level by level
    // without following links and checked against the listing; -1 with
    // errno set when it cannot be entered or is no longer that folder.
    int enter(std::uint32_t index) {
        if (index == 0) return root;
        std::vector<std::uint32_t> chain;
        for (std::uint32_t at = index; at != 0; at = folder_facts[at].parent) chain.push_back(at);
        std::reverse(chain.begin(), chain.end());
        std::size_t keep = 0;
        while (keep < open_path.size() && keep < chain.size() && open_path[keep] == chain[keep]) {
            ++keep;
        }
        leave_to(keep);
        for (std::size_t level = keep; level < chain.size(); ++level) {
            const Folder& folder = folder_facts[chain[level]];
            const int parent = level == 0 ? root : open_fds.back();
            const int fd =
                openat(parent, folder.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return -1;
            struct stat st;
            if (fstat(fd, &st) != 0 || st.st_dev != folder.device || st.st_ino != folder.inode) {
                ::close(fd);
                errno = ENOENT;
                return -1;
            }
            open_fds.push_back(fd);
            open_path.push_back(chain[level]);
        }
        return open_fds.back();
    }
};

FileTree::FileTree() = default;
FileTree::~FileTree() = default;

std::int16_t FileTree::list(std::string_view dos_folder) {
    m_state.reset();
    m_unreadable.clear();
    const MappedPath m = map_path(dos_folder);
    if (m.error != kDosOk || !m.exists) return kDosPathNotFound;
    auto state = std::make_unique<State>();
    const std::string host = m.host.empty() ? "/" : m.host;
    state->root = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state->root < 0) return kDosPathNotFound;
    struct stat st;
    if (fstat(state->root, &st) != 0) return dos_error_from_errno(errno);
    state->folder_facts.push_back({0, "", st.st_dev, st.st_ino});
    state->locks_reach_every_user = work_locks_reach_every_user(dos_folder);
    state->folders.emplace_back();
    if (!state->list_folder(state->root, 0)) {
        m_unreadable = std::move(state->unreadable);
        return state->error;
    }
    m_state = std::move(state);
    return kDosOk;
}

const std::string& FileTree::unreadable_folder() const {
    return m_unreadable;
}

const std::vector<std::string>& FileTree::folders() const {
    static const std::vector<std::string> none;
    return m_state ? m_state->folders : none;
}

const std::vector<FileTree::File>& FileTree::files() const {
    static const std::vector<File> none;
    return m_state ? m_state->files : none;
}

const std::vector<FileTree::File>& FileTree::leftovers() const {
    static const std::vector<File> none;
    return m_state ? m_state->leftovers : none;
}

std::string FileTree::leftover_path(std::size_t leftover) const {
    const File& f = m_state->leftovers[leftover];
    const std::string& folder = m_state->folders[f.folder];
    return folder.empty() ? f.name : folder + "\\" + f.name;
}

bool FileTree::remove_leftover(std::size_t leftover, bool writers_excluded) {
    const File& f = m_state->leftovers[leftover];
    const int dirfd = m_state->enter(f.folder);
    return dirfd >= 0 && detail::remove_dead_work_file_at(
                             dirfd, f.name, m_state->locks_reach_every_user || writers_excluded);
}

std::string FileTree::relative_path(std::size_t file) const {
    const File& f = m_state->files[file];
    const std::string& folder = m_state->folders[f.folder];
    return folder.empty() ? f.name : folder + "\\" + f.name;
}

std::int16_t FileTree::identity(std::size_t file, FileIdentity& identity) {
    const File& f = m_state->files[file];
    const std::int64_t now = coarse_now();
    const int dirfd = m_state->enter(f.folder);
    struct stat st;
    if (dirfd < 0 || fstatat(dirfd, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return dos_error_from_errno(errno);
    }
    identity = identity_of(st, now);
    return kDosOk;
}

std::int16_t FileTree::open(std::size_t file, DosFile& handle, FileIdentity& identity) {
    (void)handle.close();  // a handle still held is let go; its writer closed it first
    const File& f = m_state->files[file];
    const int dirfd = m_state->enter(f.folder);
    if (dirfd < 0) return dos_error_from_errno(errno);
    const int fd = openat(dirfd, f.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Opened without blocking, so that a pipe put in the file's place cannot
    // hang the walk; a regular file reads the same either way.
    if (fd < 0)
        return errno == ELOOP ? std::int16_t{kDosAccessDenied} : dos_error_from_errno(errno);
    const std::int64_t now = coarse_now();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kDosAccessDenied;
    }
    identity = identity_of(st, now);
    handle.m_fd = fd;
    handle.m_pos = 0;
    return kDosOk;
}

std::int16_t FileTree::delete_if_unchanged(std::size_t file, const FileIdentity& identity) {
    const File& f = m_state->files[file];
    const int dirfd = m_state->enter(f.folder);
    if (dirfd < 0) return dos_error_from_errno(errno);
    struct stat st;
    if (fstatat(dirfd, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return dos_error_from_errno(errno);
    }
    if (!S_ISREG(st.st_mode) || !identity_of(st, 0).same_as(identity)) return kDosAccessDenied;
    if (unlinkat(dirfd, f.name.c_str(), 0) != 0) return dos_error_from_errno(errno);
    return kDosOk;
}

}  // namespace platform
