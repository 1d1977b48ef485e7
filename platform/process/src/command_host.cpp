/*
 * Points standard input or output at a file or the null device and puts it back, and gives the
 * process environment a DOS face while host programs are still found through the host's own PATH.
 * A redirect fills a SavedStandardHandle, which the matching restore uses to bring the old
 * descriptor back. The environment functions share the process's own variables, so a change made
 * here shows in later listings and lookups.
 */
#include "platform/command_host.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/host_files.h"

extern char** environ;

namespace platform {

std::int16_t redirect_standard_handle(int handle, std::string_view dos_path, RedirectKind kind,
                                      SavedStandardHandle& saved) {
    if (handle != 0 && handle != 1) return kDosInvalidHandle;
    int fd = -1;
    if (kind == RedirectKind::null_device) {
        fd = ::open("/dev/null", (handle == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    } else {
        // The file is opened in the folder the mapper walked to, without
        // following a link: a folder on the way or the name itself swapped
        // for a link since it was looked at leads nowhere else.
        detail::HostEntry entry;
        MappedPath m = detail::map_host_entry(dos_path, entry);
        if (m.error != kDosOk) return m.error;
        const struct stat& st = entry.st;
        const bool present = m.exists;
        if (kind == RedirectKind::input) {
            if (!present) return kDosFileNotFound;
            if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
            fd = ::openat(entry.dirfd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            // This check comes before the open because O_TRUNC would empty an existing file at
            // once. A missing file passes and is created.
            if (present && (!S_ISREG(st.st_mode) || detail::is_read_only_mode(st.st_mode))) {
                return kDosAccessDenied;
            }
            int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
            flags |= kind == RedirectKind::output_append ? O_APPEND : O_TRUNC;
            fd = ::openat(entry.dirfd, entry.name.c_str(), flags, 0666);
        }
    }
    if (fd < 0) return dos_error_from_errno(errno);
    // Text still buffered belongs to the old output, so it must leave before the descriptor
    // changes.
    std::fflush(stdout);
    // The copy gets number 10 or higher, clear of the standard handles. A result of -1, as when
    // the handle was closed, makes the restore close the handle instead.
    const int old = ::fcntl(handle, F_DUPFD_CLOEXEC, 10);
    // The descriptor dup2 makes lacks close-on-exec, so a started program inherits the redirection
    // but not the saved copy.
    if (::dup2(fd, handle) < 0) {
        const int err = errno;
        ::close(fd);
        if (old >= 0) ::close(old);
        return dos_error_from_errno(err);
    }
    ::close(fd);
    // Input read ahead from the old source would otherwise be served before the new file's.
    if (handle == 0) __fpurge(stdin);
    saved.handle = handle;
    saved.saved = old;
    return kDosOk;
}

void restore_standard_handle(SavedStandardHandle& saved) {
    if (saved.handle < 0) return;
    if (saved.handle == 1) std::fflush(stdout);
    if (saved.saved >= 0) {
        ::dup2(saved.saved, saved.handle);
        ::close(saved.saved);
    } else {
        ::close(saved.handle);
    }
    if (saved.handle == 0) {
        __fpurge(stdin);
        // An end of file met in the redirected input would otherwise stick to stdin.
        std::clearerr(stdin);
    }
    saved = SavedStandardHandle{};
}

void set_environment(std::string_view name, std::string_view value) {
    // PATH goes to TUVK_PATH, leaving the host PATH intact for find_host_program.
    const std::string key = name == "PATH" ? std::string("TUVK_PATH") : std::string(name);
    if (key.empty() || key.find('=') != std::string::npos) return;
    if (value.empty()) {
        ::unsetenv(key.c_str());
    } else {
        ::setenv(key.c_str(), std::string(value).c_str(), 1);
    }
}

std::vector<std::string> environment_strings() {
    std::vector<std::string> out;
    bool path_shown = false;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("PATH=") || entry.starts_with("TUVK_PATH=")) {
            // PATH and TUVK_PATH may both be present, but yield one entry.
            if (path_shown) continue;
            path_shown = true;
            const std::string dos = get_environment("PATH");
            if (!dos.empty()) out.push_back("PATH=" + dos);
            continue;
        }
        out.emplace_back(entry);
    }
    return out;
}

std::string find_host_program(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const char* host = std::getenv("PATH");
    if (!host) return {};
    std::string_view all = host;
    // For "/bin:/usr/bin", pos goes 0, 5, 14 and stops past the length 13.
    for (std::size_t pos = 0; pos <= all.size();) {
        std::size_t end = all.find(':', pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view dir = all.substr(pos, end - pos);
        pos = end + 1;
        if (dir.empty() || dir.front() != '/') continue;  // never the working directory
        std::string candidate = std::string(dir) + "/" + std::string(name);
        struct stat st;
        // Directories can carry the execute bit too, hence the regular-file test.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace platform
