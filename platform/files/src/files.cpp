// DOS file handles and the directory-entry calls: open, create, create-new,
// read, write, seek, delete, rename, make and remove directory.
//
// DOS rules reproduced on top of the host:
// - A read-only file (no write bit) cannot be opened for writing, created over
//   or deleted: kDosAccessDenied, also for root, whom the host would let through.
// - Nothing is ever written through a symbolic link: opening for writing and
//   creating use O_NOFOLLOW (a link there is kDosAccessDenied).
// - Only regular files open as files; a directory or a device is kDosAccessDenied.
// - Rename does not replace an existing name (kDosAccessDenied) and stays on one
//   drive (kDosNotSameDevice); a rename that only changes the case is allowed.
// - A directory that is some drive's current directory cannot be removed
//   (kDosCurrentDirectory).
// - A write beyond the process's file-size limit fails like a full disk: the
//   signal the host would raise for it is ignored, so the caller sees an
//   error code instead of being killed half-way through a file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "files_internal.h"
#include "platform/dos_text.h"

namespace platform {
namespace {

[[nodiscard]] std::int16_t last_error() {
    return dos_error_from_errno(errno);
}

// Whether an existing entry (as lstat saw it) may be written or replaced.
[[nodiscard]] std::int16_t check_writable_entry(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return kDosAccessDenied;
    if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
    if (detail::is_read_only_mode(st.st_mode)) return kDosAccessDenied;
    return kDosOk;
}

// True when an exclusive create failed because the name exists. A network
// file system may not say so: sshfs, for one, answers EPERM when another
// client created the name between its own look-up and the create. Such a
// refusal counts as "exists" when the name is there now.
bool lost_exclusive_create(const std::string& host) {
    if (errno == EEXIST) return true;
    if (errno != EPERM && errno != EACCES) return false;
    const int saved = errno;
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) return true;
    errno = saved;
    return false;
}

// What stat (following a link) says of an existing mapped entry.
bool followed_stat(const detail::PathAt& at, struct stat& st) {
    if (!S_ISLNK(at.st.st_mode)) {
        st = at.st;
        return true;
    }
    return fstatat(at.dirfd, at.name.c_str(), &st, 0) == 0;
}

// DOS create with the read-only attribute: the handle stays writable, the file
// is read-only for every later open. Called after the extended attribute is
// written, which the host refuses on a read-only file.
void make_read_only_if(int fd, std::uint8_t attr) {
    struct stat st;
    if ((attr & kAttrReadOnly) && fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
}

// The host kills a process that writes past its file-size limit unless the
// signal is ignored; then the write fails with EFBIG, which DOS reports as a
// write fault like any full disk.
void ignore_file_size_signal() {
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// The host's reason for the last failed write, sync or close of a handle:
// DOS has one write fault for all of them, and a message may need to tell a
// full drive apart.
std::atomic<int> g_last_write_errno{0};

[[nodiscard]] std::int16_t write_failure(int error) {
    g_last_write_errno.store(error, std::memory_order_relaxed);
    return dos_error_from_errno(error);
}

}  // namespace

bool last_write_failed_for_space() {
    const int error = g_last_write_errno.load(std::memory_order_relaxed);
    return error == ENOSPC || error == EDQUOT;
}

DosFile::~DosFile() {
    (void)close();  // a caller that wrote closes first to see the result
}

DosFile::DosFile(DosFile&& other) noexcept
    : m_fd(other.m_fd),
      m_set_mtime(other.m_set_mtime),
      m_written(other.m_written),
      m_pos(other.m_pos),
      m_head_size(other.m_head_size) {
    std::memcpy(m_head, other.m_head, sizeof m_head);
    other.m_fd = -1;
    other.m_set_mtime = -1;
    other.m_pos = -1;
    other.m_head_size = -1;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        (void)close();  // as the destructor: the handle given up is let go
        m_fd = other.m_fd;
        m_set_mtime = other.m_set_mtime;
        m_written = other.m_written;
        m_pos = other.m_pos;
        m_head_size = other.m_head_size;
        std::memcpy(m_head, other.m_head, sizeof m_head);
        other.m_pos = -1;
        other.m_fd = -1;
        other.m_set_mtime = -1;
        other.m_head_size = -1;
    }
    return *this;
}

std::int16_t DosFile::read(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (m_fd < 0) return kDosInvalidHandle;
    auto* p = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = ::read(m_fd, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_pos = -1;
            return errno == EIO ? std::int16_t{kDosReadFault} : last_error();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (m_pos >= 0) m_pos += static_cast<std::int64_t>(got);
    return kDosOk;
}

std::int16_t DosFile::read_some(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (m_fd < 0) return kDosInvalidHandle;
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_pos = -1;
        return errno == EIO ? std::int16_t{kDosReadFault} : last_error();
    }
    got = static_cast<std::size_t>(n);
    if (m_pos >= 0) m_pos += n;
    return kDosOk;
}

std::int16_t DosFile::read_at(std::int64_t offset, void* buffer, std::size_t size,
                              std::size_t& got) const {
    got = 0;
    if (m_fd < 0) return kDosInvalidHandle;
    if (offset < 0) return kDosInvalidFunction;
    auto* p = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = ::pread(m_fd, p + got, size - got, static_cast<off_t>(offset) + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EIO ? std::int16_t{kDosReadFault} : last_error();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return kDosOk;
}

std::int16_t DosFile::write(const void* buffer, std::size_t size) {
    if (m_fd < 0) return kDosInvalidHandle;
    ignore_file_size_signal();
    m_written = true;
    const auto* p = static_cast<const char*>(buffer);
    if (m_head_size >= 0) {
        if (m_pos < 0 || m_pos > m_head_size) {
            m_head_size = -1;  // a gap, or a position not known
        } else if (m_pos < static_cast<std::int64_t>(sizeof m_head)) {
            const std::size_t n = std::min(sizeof m_head - static_cast<std::size_t>(m_pos), size);
            std::memcpy(m_head + m_pos, p, n);
            m_head_size = static_cast<std::int8_t>(
                std::max<std::int64_t>(m_head_size, m_pos + static_cast<std::int64_t>(n)));
        }
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(m_fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_pos = -1;
            m_head_size = -1;
            return errno == EBADF ? std::int16_t{kDosAccessDenied} : write_failure(errno);
        }
        if (n == 0) {
            m_pos = -1;
            m_head_size = -1;
            return kDosWriteFault;
        }
        done += static_cast<std::size_t>(n);
    }
    if (m_pos >= 0) m_pos += static_cast<std::int64_t>(done);
    return kDosOk;
}

std::int16_t DosFile::seek(std::int64_t offset) {
    if (m_fd < 0) return kDosInvalidHandle;
    if (offset < 0) return kDosInvalidFunction;
    if (offset == m_pos) return kDosOk;
    if (lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        m_pos = -1;
        return last_error();
    }
    m_pos = offset;
    return kDosOk;
}

std::int64_t DosFile::position() const {
    if (m_fd < 0) return -1;
    if (m_pos >= 0) return m_pos;
    return lseek(m_fd, 0, SEEK_CUR);
}

std::int64_t DosFile::size() const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

std::int16_t DosFile::truncate_here() {
    if (m_fd < 0) return kDosInvalidHandle;
    m_written = true;
    m_head_size = -1;
    off_t pos = lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(m_fd, pos) != 0)
        return errno == EINVAL ? std::int16_t{kDosAccessDenied} : last_error();
    return kDosOk;
}

std::int16_t DosFile::set_date_time(std::uint16_t date, std::uint16_t time) {
    if (m_fd < 0) return kDosInvalidHandle;
    m_set_mtime = unix_from_dos_date_time(date, time);
    m_written = false;
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(m_set_mtime);
    ts[1].tv_nsec = 0;
    if (futimens(m_fd, ts) != 0) return last_error();
    return kDosOk;
}

std::int16_t DosFile::get_date_time(std::uint16_t& date, std::uint16_t& time) const {
    struct stat st;
    if (m_fd < 0) return kDosInvalidHandle;
    if (fstat(m_fd, &st) != 0) return last_error();
    dos_date_time_from_unix(st.st_mtime, date, time);
    return kDosOk;
}

namespace detail {

void facts_of(int fd, const struct stat& st, FileFacts& facts) {
    facts_of(read_attribute_byte_fd(fd), st, facts);
}

void facts_of(std::uint8_t attribute_byte, const struct stat& st, FileFacts& facts) {
    facts.regular = S_ISREG(st.st_mode);
    facts.size = st.st_size;
    dos_date_time_from_unix(st.st_mtime, facts.date, facts.time);
    std::uint8_t attr = attribute_byte;
    if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
    if (S_ISREG(st.st_mode) && is_read_only_mode(st.st_mode)) attr |= kAttrReadOnly;
    facts.attr = attr;
}

}  // namespace detail

std::int16_t DosFile::get_facts(FileFacts& facts) const {
    struct stat st;
    if (m_fd < 0) return kDosInvalidHandle;
    if (fstat(m_fd, &st) != 0) return last_error();
    detail::facts_of(m_fd, st, facts);
    return kDosOk;
}

std::int16_t DosFile::commit() {
    if (m_fd < 0) return kDosInvalidHandle;
    if (fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) return write_failure(errno);
    return kDosOk;
}

bool DosFile::is_same_file_as(std::string_view dos_path) const {
    if (m_fd < 0) return false;
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk || !m.exists) return false;
    struct stat mine, other;
    return fstat(m_fd, &mine) == 0 && followed_stat(at, other) && mine.st_dev == other.st_dev &&
           mine.st_ino == other.st_ino;
}

std::int16_t DosFile::close() {
    if (m_fd < 0) return kDosOk;
    if (m_set_mtime >= 0 && m_written) {
        // DOS keeps a date set through the handle even when writes followed it.
        struct timespec ts[2];
        ts[0].tv_sec = 0;
        ts[0].tv_nsec = UTIME_OMIT;
        ts[1].tv_sec = static_cast<time_t>(m_set_mtime);
        ts[1].tv_nsec = 0;
        futimens(m_fd, ts);
    }
    int rc = ::close(m_fd);
    m_fd = -1;
    m_set_mtime = -1;
    m_written = false;
    m_pos = -1;
    m_head_size = -1;
    if (rc != 0 && errno != EINTR) return write_failure(errno);
    return kDosOk;
}

std::int16_t open_file(std::string_view dos_path, OpenMode mode, DosFile& file) {
    (void)file.close();  // a handle still held is let go; its writer closed it first
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    struct stat st;
    if (!followed_stat(at, st)) return last_error();
    if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
    int flags = O_CLOEXEC;
    if (mode == OpenMode::read) {
        flags |= O_RDONLY;
    } else {
        if (std::int16_t e = check_writable_entry(at.st); e != kDosOk) return e;
        flags |= O_NOFOLLOW | (mode == OpenMode::write ? O_WRONLY : O_RDWR);
    }
    int fd = ::openat(at.dirfd, at.name.c_str(), flags);
    if (fd < 0) return last_error();
    file.m_fd = fd;
    file.m_pos = 0;
    return kDosOk;
}

std::int16_t open_regular_file(std::string_view dos_path, DosFile& file, EntryKind& kind) {
    (void)file.close();  // a handle still held is let go; its writer closed it first
    kind = EntryKind::missing;
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    const mode_t type = at.st.st_mode;
    kind = S_ISLNK(type)   ? EntryKind::symbolic_link
           : S_ISDIR(type) ? EntryKind::directory
           : S_ISREG(type) ? EntryKind::regular
                           : EntryKind::special;
    if (kind != EntryKind::regular) return kDosAccessDenied;
    // A link that took the name since it was looked at is not followed;
    // the caller asks the handle what it holds (get_facts).
    int fd = ::openat(at.dirfd, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            kind = EntryKind::symbolic_link;
            return kDosAccessDenied;
        }
        return last_error();
    }
    file.m_fd = fd;
    file.m_pos = 0;
    return kDosOk;
}

std::int16_t open_listed_file(std::string_view dos_path, DosFile& file, EntryKind& kind) {
    (void)file.close();  // a handle still held is let go; its writer closed it first
    kind = EntryKind::missing;
    detail::PathAt at;
    MappedPath m = detail::map_listed_file_path(dos_path, at);
    if (m.error != kDosOk) return m.error;
    // Never blocks on a pipe, nor takes a terminal, that took the name since
    // the listing: the caller's look at the handle refuses either.
    int fd = ::openat(at.dirfd, at.name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            kind = EntryKind::symbolic_link;
            return kDosAccessDenied;
        }
        return open_regular_file(dos_path, file, kind);
    }
    kind = EntryKind::regular;
    file.m_fd = fd;
    file.m_pos = 0;
    return kDosOk;
}

std::int16_t create_file(std::string_view dos_path, DosFile& file, std::uint8_t attr) {
    (void)file.close();  // a handle still held is let go; its writer closed it first
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (m.exists) {
        if (std::int16_t e = check_writable_entry(at.st); e != kDosOk) return e;
    }
    int fd = ::openat(at.dirfd, at.name.c_str(),
                      O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    if (!m.exists) detail::note_entry_added(m.host, at);
    detail::write_attribute_byte_fd(fd, attr & detail::kAttrKeptInXattr);
    make_read_only_if(fd, attr);
    file.m_fd = fd;
    file.m_pos = 0;
    file.m_head_size = 0;
    return kDosOk;
}

namespace {

// Whether a name has the form of a work file's (eight hexadecimal digits
// and a dot, then any extension), the only names remove_abandoned_work_files
// ever looks at.
bool work_file_form(std::string_view name) {
    if (name.size() < 9 || name[8] != '.') return false;
    return std::all_of(name.begin(), name.begin() + 8,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Makes a work file already locked and marked before its name exists: an
// unnamed file in the folder (O_TMPFILE), locked, marked with the name it is
// to have, then linked under that name, which fails if the name is taken. A
// run killed at any step leaves either nothing or a file whose mark a sweep
// recognises. Returns the handle, -1 with errno EEXIST when the name is
// taken, or -2 when the file system cannot do it and the caller takes the
// plain create-new.
int create_marked_work_file(const detail::PathAt& at, mode_t mode) {
    const int fd = ::openat(at.dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) return -2;
    flock(fd, LOCK_EX | LOCK_NB);
    if (!detail::mark_work_file(fd, at.name)) {
        close(fd);
        return -2;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, at.dirfd, at.name.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return error == EEXIST ? -1 : -2;
}

// The create-new of a path already mapped; fd receives the new file. With
// work_file, the handle marks the file in use for as long as it is open
// (flock), and a name of a work file's form is marked as the system's own
// work file, which a sweep may take once no living process holds it (see
// remove_abandoned_work_files). Any other file is neither.
[[nodiscard]] std::int16_t create_new_at(const MappedPath& m, const detail::PathAt& at,
                                         std::uint8_t attr, bool private_mode, bool work_file,
                                         int& created) {
    if (m.error != kDosOk) return m.error;
    if (m.exists) return kDosFileExists;
    const mode_t mode = private_mode ? 0600 : 0666;
    int fd = work_file && work_file_form(at.name) ? create_marked_work_file(at, mode) : -2;
    if (fd == -1) return kDosFileExists;
    if (fd == -2) {
        fd = ::openat(at.dirfd, at.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode);
        if (fd < 0)
            return lost_exclusive_create(m.host) ? std::int16_t{kDosFileExists} : last_error();
        // Without unnamed files the work file is locked and marked just after
        // it is made; one killed in between keeps no mark and stays. A file
        // system without locks or extended attributes leaves it unmarked, and
        // then nothing ever sweeps it.
        if (work_file) {
            flock(fd, LOCK_EX | LOCK_NB);
            if (work_file_form(at.name)) detail::mark_work_file(fd, at.name);
        }
    }
    detail::note_entry_added(m.host, at);
    if (attr & detail::kAttrKeptInXattr) {
        detail::write_attribute_byte_fd(fd, attr & detail::kAttrKeptInXattr);
    }
    make_read_only_if(fd, attr);
    created = fd;
    return kDosOk;
}

}  // namespace

std::int16_t create_new_file(std::string_view dos_path, DosFile& file, std::uint8_t attr,
                             bool private_mode) {
    (void)file.close();  // a handle still held is let go; its writer closed it first
    detail::PathAt at;
    const MappedPath m = detail::map_file_path_at(dos_path, at);
    const std::int16_t rc = create_new_at(m, at, attr, private_mode, true, file.m_fd);
    file.m_pos = 0;
    if (rc == kDosOk) file.m_head_size = 0;
    return rc;
}

namespace {

// A 32-bit value from the kernel's random source.
std::uint32_t random_u32() {
    std::uint32_t v = 0;
    std::size_t got = 0;
    auto* p = reinterpret_cast<unsigned char*>(&v);
    while (got < sizeof v) {
        ssize_t n = getrandom(p + got, sizeof v - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return v;
}

}  // namespace

std::string fresh_work_name() {
    return hex_digits(random_u32(), 8);
}

std::int16_t create_work_file(std::string_view dos_folder, std::string_view extension,
                              DosFile& file, std::string& path, bool private_mode) {
    std::int16_t rc = kDosFileExists;
    for (int attempt = 0; attempt < 16 && rc == kDosFileExists; ++attempt) {
        path.assign(dos_folder).append(fresh_work_name()).append(1, '.').append(extension);
        rc = create_new_file(path, file, 0, private_mode);
    }
    return rc;
}

std::int16_t create_new_file_below(std::string_view relative_dos_path, DosFile& file) {
    (void)file.close();  // a handle still held is let go; its writer closed it first
    detail::PathAt at;
    bool passes_link = false;
    const MappedPath m = detail::map_file_path_below(relative_dos_path, at, passes_link);
    if (passes_link) return kDosAccessDenied;
    const std::int16_t rc = create_new_at(m, at, 0, false, false, file.m_fd);
    file.m_pos = 0;
    if (rc == kDosOk) file.m_head_size = 0;
    return rc;
}

std::int16_t delete_file(std::string_view dos_path) {
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    const struct stat& st = at.st;
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    if (S_ISREG(st.st_mode) && detail::is_read_only_mode(st.st_mode)) return kDosAccessDenied;
    if (unlinkat(at.dirfd, at.name.c_str(), 0) != 0) return last_error();
    detail::note_entry_removed(m.host, at);
    return kDosOk;
}

namespace {

// The folder of a mapped path, held past the next mapping (the mapper's own
// descriptor lasts only until then).
class HeldFolder {
  public:
    explicit HeldFolder(int dirfd)
        : m_fd(dirfd == AT_FDCWD ? AT_FDCWD : fcntl(dirfd, F_DUPFD_CLOEXEC, 0)) {}
    ~HeldFolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0 || m_fd == AT_FDCWD; }

  private:
    int m_fd;
};

}  // namespace

// Both renames work on names in the folders the mapper walked to, so a
// folder on the way that turns into a link meanwhile is not followed.
std::int16_t rename_file(std::string_view from, std::string_view to) {
    detail::PathAt fat;
    MappedPath f = detail::map_file_path_at(from, fat);
    if (f.error != kDosOk) return f.error;
    if (!f.exists) return kDosFileNotFound;
    const HeldFolder from_folder(fat.dirfd);
    if (!from_folder.valid()) return last_error();
    detail::PathAt tat;
    MappedPath t = detail::map_file_path_at(to, tat);
    if (t.error != kDosOk) return t.error;
    if (f.drive != t.drive) return kDosNotSameDevice;
    std::string target = t.host;
    std::string target_name = tat.name;
    if (t.exists) {
        const bool same = fat.st.st_dev == tat.st.st_dev && fat.st.st_ino == tat.st.st_ino;
        if (!same) return kDosAccessDenied;
        // The same entry under another case: rename to the case given.
        std::string name(detail::last_component(to));
        if (name.empty()) return kDosAccessDenied;
        target = t.host.substr(0, t.host.rfind('/') + 1) + name;
        if (target == f.host) return kDosOk;
        target_name = name;
        if (renameat(from_folder.get(), fat.name.c_str(), tat.dirfd, target_name.c_str()) != 0) {
            return last_error();
        }
        detail::note_entry_removed(f.host);
        detail::note_entry_added(target);
        return kDosOk;
    }
    if (renameat2(from_folder.get(), fat.name.c_str(), tat.dirfd, target_name.c_str(),
                  RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            return errno == EEXIST ? std::int16_t{kDosAccessDenied} : last_error();
        }
        // A file system without RENAME_NOREPLACE: the check above has to do.
        if (renameat(from_folder.get(), fat.name.c_str(), tat.dirfd, target_name.c_str()) != 0) {
            return last_error();
        }
    }
    detail::note_entry_removed(f.host);
    detail::note_entry_added(target);
    return kDosOk;
}

std::int16_t replace_file(std::string_view from, std::string_view to) {
    detail::PathAt fat;
    MappedPath f = detail::map_file_path_at(from, fat);
    if (f.error != kDosOk) return f.error;
    if (!f.exists) return kDosFileNotFound;
    const HeldFolder from_folder(fat.dirfd);
    if (!from_folder.valid()) return last_error();
    detail::PathAt tat;
    MappedPath t = detail::map_file_path_at(to, tat);
    if (t.error != kDosOk) return t.error;
    if (f.drive != t.drive) return kDosNotSameDevice;
    if (t.exists) {
        if (std::int16_t e = check_writable_entry(tat.st); e != kDosOk) return e;
        // The new file takes the old one's mode through a handle of the file
        // looked at: a link that took its name meanwhile is not followed.
        detail::CheckedEntry entry;
        if (entry.open(from_folder.get(), fat.name, fat.st)) {
            (void)entry.change_mode(tat.st.st_mode & 07777);  // best effort, as a copy's mode is
        }
    }
    if (renameat(from_folder.get(), fat.name.c_str(), tat.dirfd, tat.name.c_str()) != 0) {
        return last_error();
    }
    detail::note_entry_removed(f.host);
    detail::note_entry_added(t.host);
    return kDosOk;
}

std::int16_t make_directory(std::string_view dos_path) {
    if (dos_path.empty()) return kDosPathNotFound;
    MappedPath m = detail::map_file_path(dos_path);
    if (m.error != kDosOk) return kDosPathNotFound;
    if (m.exists) return kDosAccessDenied;
    if (mkdir(m.host.c_str(), 0777) != 0) {
        return errno == EEXIST ? std::int16_t{kDosAccessDenied} : last_error();
    }
    detail::note_entry_added(m.host);
    return kDosOk;
}

std::int16_t remove_directory(std::string_view dos_path) {
    if (dos_path.empty()) return kDosPathNotFound;
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk || !m.exists) return kDosPathNotFound;
    if (!S_ISDIR(at.st.st_mode)) return kDosPathNotFound;
    if (m.dos.size() <= 3) return kDosAccessDenied;  // the drive root
    if (detail::is_some_current_directory(m.host)) return kDosCurrentDirectory;
    // Removed by its name in the folder walked to; a link that took the name
    // meanwhile is not a directory there and stays.
    if (unlinkat(at.dirfd, at.name.c_str(), AT_REMOVEDIR) != 0) return last_error();
    detail::note_entry_removed(m.host);
    return kDosOk;
}

}  // namespace platform
