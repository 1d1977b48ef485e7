// DOS attribute bytes on a Linux file system.
//
// Read-only is the absence of every write bit (a file; DOS lets a read-only
// directory take new files, so a directory's write bits are left alone).
// Hidden, system and archive live in the extended attribute user.dos.attrib, one
// byte; where the file system has none they read as clear and setting them does
// nothing. A directory is the host's directory bit. Volume labels do not exist.
// Dot-files are ordinary files: nothing is hidden by its name. Setting
// attributes never follows a symbolic link, and changes go through a handle
// of the entry looked at (see set_attributes).

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"

namespace platform {
namespace {
constexpr const char* kXattrName = "user.dos.attrib";
}

namespace detail {

bool is_read_only_mode(mode_t mode) {
    return (mode & 0222) == 0;
}

std::uint8_t read_attribute_byte(const std::string& host_path) {
    unsigned char b = 0;
    ssize_t n = getxattr(host_path.c_str(), kXattrName, &b, 1);
    return n == 1 ? static_cast<std::uint8_t>(b & kAttrKeptInXattr) : 0;
}

std::uint8_t read_attribute_byte_fd(int fd) {
    unsigned char b = 0;
    ssize_t n = fgetxattr(fd, kXattrName, &b, 1);
    return n == 1 ? static_cast<std::uint8_t>(b & kAttrKeptInXattr) : 0;
}

void write_attribute_byte(CheckedEntry& entry, std::uint8_t bits) {
    bits &= kAttrKeptInXattr;
    if (bits == 0) {
        entry.remove_xattr(kXattrName);
    } else {
        entry.set_xattr(kXattrName, &bits, 1);
    }
}

void write_attribute_byte_fd(int fd, std::uint8_t bits) {
    bits &= kAttrKeptInXattr;
    if (bits == 0) {
        fremovexattr(fd, kXattrName);
    } else {
        fsetxattr(fd, kXattrName, &bits, 1, 0);
    }
}

std::uint8_t attributes_from_stat(const std::string& host_path, const struct stat& st) {
    std::uint8_t attr = S_ISLNK(st.st_mode) ? 0 : read_attribute_byte(host_path);
    if (S_ISDIR(st.st_mode)) return static_cast<std::uint8_t>(attr | kAttrDirectory);
    if (S_ISREG(st.st_mode) && is_read_only_mode(st.st_mode)) attr |= kAttrReadOnly;
    return attr;
}

}  // namespace detail

std::int16_t get_attributes(std::string_view dos_path, std::uint8_t& attr) {
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    // A link reads as what it leads to; a dangling one as itself.
    struct stat st = at.st;
    if (S_ISLNK(st.st_mode) && fstatat(at.dirfd, at.name.c_str(), &st, 0) != 0) st = at.st;
    attr = detail::attributes_from_stat(m.host, st);
    return kDosOk;
}

std::int16_t set_attributes(std::string_view dos_path, std::uint8_t attr) {
    if (attr & (kAttrVolume | kAttrDirectory)) return kDosAccessDenied;
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    // DOS sets the attributes of the directory entry the name stands for. A
    // symbolic link is that entry here: what it points to is never changed.
    // A link carries no attributes, so clearing them is done at once and
    // asking for any is refused.
    const struct stat& st = at.st;
    if (S_ISLNK(st.st_mode)) {
        const std::uint8_t kept = kAttrReadOnly | kAttrHidden | kAttrSystem;
        return (attr & kept) == 0 ? kDosOk : kDosAccessDenied;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return kDosAccessDenied;
    // Every change goes through one handle of the entry looked at, so a link
    // or another file that takes its name meanwhile is never changed.
    detail::CheckedEntry entry;
    if (!entry.open(at)) {
        return errno == ELOOP ? std::int16_t{kDosAccessDenied} : dos_error_from_errno(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        detail::write_attribute_byte(entry, attr);
        return kDosOk;
    }
    // The extended attribute is written while the file still has its write bit
    // (the host refuses it on a read-only file to anyone but root).
    const mode_t mode = entry.st().st_mode & 07777;
    if (attr & kAttrReadOnly) {
        detail::write_attribute_byte(entry, attr);
        if (!detail::is_read_only_mode(mode) && entry.change_mode(mode & ~mode_t(0222)) != 0) {
            return dos_error_from_errno(errno);
        }
    } else {
        if (detail::is_read_only_mode(mode) && entry.change_mode(mode | 0200) != 0) {
            return dos_error_from_errno(errno);
        }
        detail::write_attribute_byte(entry, attr);
    }
    return kDosOk;
}

bool is_symbolic_link(std::string_view dos_path) {
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    return m.error == kDosOk && m.exists && S_ISLNK(at.st.st_mode);
}

EntryKind entry_kind(std::string_view dos_path) {
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk || !m.exists) return EntryKind::missing;
    const struct stat& st = at.st;
    if (S_ISLNK(st.st_mode)) return EntryKind::symbolic_link;
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    if (S_ISREG(st.st_mode)) return EntryKind::regular;
    return EntryKind::special;
}

}  // namespace platform
