// The host's execute bits, which DOS attributes do not carry: a program copied
// by a DOS program (the installer) must stay startable from a Linux shell.

#include <sys/stat.h>

#include <cerrno>

#include "dos_internal.h"

namespace platform {

std::int16_t copy_execute_bits(std::string_view from, std::string_view to) {
    const MappedPath f = detail::map_file_path(from);
    const MappedPath t = detail::map_file_path(to);
    if (f.error != kDosOk) return f.error;
    if (t.error != kDosOk) return t.error;
    if (!f.exists || !t.exists) return kDosFileNotFound;
    struct stat sf, st;
    if (stat(f.host.c_str(), &sf) != 0 || lstat(t.host.c_str(), &st) != 0) {
        return dos_error_from_errno(errno);
    }
    if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
    const mode_t execute = sf.st_mode & 0111;
    if ((st.st_mode & 0111) == execute) return kDosOk;
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(t.host.c_str(), (st.st_mode & 07666) | (execute & ~mask)) != 0) {
        return dos_error_from_errno(errno);
    }
    return kDosOk;
}

}  // namespace platform
