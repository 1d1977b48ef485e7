// DOS text files: lines ended by CR LF, read back from CR LF or LF, ending at
// the first Ctrl-Z. Rewrites go through a temporary file in the same directory
// that is renamed over the old one, so a failed write never loses the old file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files_internal.h"

namespace platform {

std::int16_t read_text_lines(std::string_view dos_path, std::vector<std::string>& lines,
                             std::size_t max_line) {
    lines.clear();
    DosFile f;
    if (std::int16_t e = open_file(dos_path, OpenMode::read, f); e != kDosOk) return e;
    std::string line;
    bool pending = false;  // a line has begun (text or a CR) since the last line end
    char buf[8192];
    bool end_of_text = false;
    while (!end_of_text) {
        std::size_t got = 0;
        if (std::int16_t e = f.read(buf, sizeof buf, got); e != kDosOk) return e;
        if (got == 0) break;
        for (std::size_t i = 0; i < got && !end_of_text; ++i) {
            char c = buf[i];
            if (c == 0x1A) {
                end_of_text = true;
                break;
            }
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line.substr(0, max_line));
                line.clear();
                pending = false;
                continue;
            }
            // Keep one character beyond the limit at most, for the CR test.
            if (line.size() <= max_line) line += c;
            pending = true;
        }
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line.substr(0, max_line));
    }
    return kDosOk;
}

std::int16_t write_text_file_atomically(std::string_view dos_path,
                                        const std::vector<std::string>& lines) {
    MappedPath m = detail::map_file_path(dos_path);
    if (m.error != kDosOk) return m.error;
    mode_t mode = 0666;
    bool keep_mode = false;
    std::uint8_t kept_attributes = 0;  // hidden, system, archive of the old file
    if (m.exists) {
        struct stat st;
        if (lstat(m.host.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
            if (S_ISREG(st.st_mode)) {
                // The new file stands for the old one, writable as if it had been
                // deleted (attributes cleared) and created again.
                mode = (st.st_mode & 0777) | 0200;
                keep_mode = true;
                kept_attributes = detail::read_attribute_byte(m.host);
            }
        }
    }
    const std::string dir_prefix = m.host.substr(0, m.host.rfind('/') + 1);  // ends with "/"
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir_prefix + fresh_work_name() + ".$$$";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return dos_error_from_errno(errno);
    }
    if (fd < 0) return kDosAccessDenied;
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    std::int16_t result = kDosOk;
    std::size_t done = 0;
    while (done < text.size() && result == kDosOk) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = n < 0 ? dos_error_from_errno(errno) : std::int16_t{kDosWriteFault};
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (result == kDosOk) {
        if (keep_mode) {
            fchmod(fd, mode);
            // The new file stands for the old one: a hidden file stays hidden.
            if (kept_attributes != 0) detail::write_attribute_byte_fd(fd, kept_attributes);
        } else {
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, mode & ~mask);
        }
        if (fsync(fd) != 0) result = dos_error_from_errno(errno);
    }
    if (::close(fd) != 0 && result == kDosOk) result = dos_error_from_errno(errno);
    if (result == kDosOk && ::rename(temp.c_str(), m.host.c_str()) != 0) {
        result = dos_error_from_errno(errno);
    }
    if (result != kDosOk) {
        unlink(temp.c_str());
    } else {
        detail::note_entry_added(m.host);
    }
    return result;
}

}  // namespace platform
