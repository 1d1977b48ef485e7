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
    // The new text is written to a work file beside the old one, made as
    // every work file is (locked and marked from its making, unnamed until
    // then where the file system can), so that one a killed run leaves is
    // known for what it is and swept.
    const std::string dos_folder = m.dos.substr(0, m.dos.find_last_of("\\:") + 1);
    const std::string dir_prefix = m.host.substr(0, m.host.rfind('/') + 1);  // ends with "/"
    DosFile file;
    std::string temp_dos;
    std::int16_t result = create_work_file(dos_folder, "$$$", file, temp_dos, true);
    if (result != kDosOk) return result == kDosFileExists ? std::int16_t{kDosAccessDenied} : result;
    const std::string temp = dir_prefix + temp_dos.substr(dos_folder.size());
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    result = file.write(text.data(), text.size());
    if (result == kDosOk) {
        if (keep_mode) {
            fchmod(file.m_fd, mode);
            // The new file stands for the old one: a hidden file stays hidden.
            if (kept_attributes != 0) detail::write_attribute_byte_fd(file.m_fd, kept_attributes);
        } else {
            fchmod(file.m_fd, mode & ~detail::current_umask());
        }
        result = file.commit();
    }
    // Renamed while it is still held, so no sweep takes it in between.
    if (result == kDosOk && ::rename(temp.c_str(), m.host.c_str()) != 0) {
        result = dos_error_from_errno(errno);
    }
    if (result != kDosOk) {
        unlink(temp.c_str());
        detail::note_entry_removed(temp);
    } else {
        detail::note_entry_removed(temp);
        detail::note_entry_added(m.host);
    }
    const std::int16_t closed = file.close();
    return result == kDosOk ? closed : result;
}

}  // namespace platform
