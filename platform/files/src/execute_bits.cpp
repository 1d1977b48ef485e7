// The host's execute bits, which DOS attributes do not carry: a program copied
// by a DOS program (the installer) must stay startable from a Linux shell, and
// a program unpacked from an archive must run from its own path, so that it
// finds its data, its helper programs and its libraries beside itself
// (/proc/self/exe, $ORIGIN). Archives written by DOS archivers keep DOS
// attributes only; whether a file is a program is read from its first bytes,
// by the same test that decides how a program is started.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files_internal.h"

namespace platform {

namespace detail {

mode_t current_umask() {
    // /proc tells it without changing it. Setting it and setting it back
    // would give a file another thread makes meanwhile no mask at all, and
    // files are made on several threads (extraction ahead, which needs
    // /proc for its unnamed files anyway). Asked only for programs.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(value & 0777);
    }
    const mode_t old = umask(0);
    umask(old);
    return old;
}

ProgramKind program_kind(std::string_view head) {
    if (head.size() >= 4 && head.substr(0, 4) == std::string_view("\x7f"
                                                                  "ELF",
                                                                  4)) {
        return ProgramKind::elf;
    }
    if (head.size() >= 2 && head[0] == '#' && head[1] == '!') return ProgramKind::script;
    return ProgramKind::none;
}

}  // namespace detail

std::int16_t copy_execute_bits(std::string_view from, std::string_view to) {
    const MappedPath f = detail::map_file_path(from);
    if (f.error != kDosOk) return f.error;
    struct stat sf;
    const bool from_seen = f.exists && stat(f.host.c_str(), &sf) == 0;
    const int from_error = errno;
    detail::PathAt at;
    const MappedPath t = detail::map_file_path_at(to, at);
    if (t.error != kDosOk) return t.error;
    if (!f.exists || !t.exists) return kDosFileNotFound;
    if (!from_seen) return dos_error_from_errno(from_error);
    if (!S_ISREG(at.st.st_mode)) return kDosAccessDenied;
    // The target is changed through a handle of the file looked at, never
    // through what its name stands for by then.
    detail::CheckedEntry target;
    if (!target.open(at)) return dos_error_from_errno(errno);
    const mode_t mode = target.st().st_mode;
    const mode_t execute = sf.st_mode & 0111;
    if ((mode & 0111) == execute) return kDosOk;
    if (target.change_mode((mode & 07666) | (execute & ~detail::current_umask())) != 0) {
        return dos_error_from_errno(errno);
    }
    return kDosOk;
}

namespace {

// Gives the regular file open as fd execute permission where it has read
// permission (under the umask) when its first bytes make it a program.
// Something other than a regular file is kDosAccessDenied, unless
// head_first: then a file whose first bytes show no program is left alone
// without looking at what it is (nothing is changed either way). known,
// when not null, holds the file's first known_size bytes (all of them when
// fewer than four), so they need not be read.
[[nodiscard]] std::int16_t give_bits_through(int fd, bool head_first, const char* known = nullptr,
                                             int known_size = -1) {
    char head[4];
    ssize_t got = -1;
    if (known != nullptr && known_size >= 0) {
        got = std::min<ssize_t>(known_size, sizeof head);
        std::memcpy(head, known, static_cast<std::size_t>(got));
    } else {
        do {
            got = pread(fd, head, sizeof head, 0);
        } while (got < 0 && errno == EINTR);
    }
    const bool program =
        got >= 0 && detail::program_kind(std::string_view(head, static_cast<std::size_t>(got))) !=
                        detail::ProgramKind::none;
    if (head_first && got >= 0 && !program) return kDosOk;
    struct stat st;
    if (fstat(fd, &st) != 0) return dos_error_from_errno(errno);
    if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
    if (got < 0) return dos_error_from_errno(errno);
    if (!program) return kDosOk;
    const mode_t mode = st.st_mode & 07777;
    const mode_t execute = ((mode & 0444) >> 2) & ~detail::current_umask();
    if ((mode | execute) != mode && fchmod(fd, mode | execute) != 0) {
        return dos_error_from_errno(errno);
    }
    return kDosOk;
}

}  // namespace

std::int16_t give_program_execute_bits(std::string_view dos_path) {
    detail::PathAt at;
    const MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    // The descriptor pins the file that is tested and changed: a name that
    // turns into a link meanwhile is not followed, and the name is looked up
    // in the folder the mapper walked to, not along the host path again.
    const int fd = openat(at.dirfd, at.name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return dos_error_from_errno(errno);
    const std::int16_t result = give_bits_through(fd, false);
    close(fd);
    return result;
}

std::int16_t DosFile::give_program_execute_bits() {
    if (m_fd < 0) return kDosInvalidHandle;
    return give_bits_through(m_fd, true, m_head, m_head_size);
}

}  // namespace platform
