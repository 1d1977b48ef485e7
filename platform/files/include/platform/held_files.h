#pragma once
// Marker files held for as long as the process that made them lives: what
// the signal files of a run are made with.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"

namespace platform {

// A marker file held for as long as this process, or a program it started,
// lives (a lock the kernel drops when the last of them ends, however it
// ends); see held_files.cpp. Closes without deleting on destruction.
class HeldFile {
  public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool is_held() const { return m_fd >= 0; }

  private:
    friend std::int16_t create_held_file(std::string_view, std::string_view, HeldFile&);
    friend std::int16_t delete_held_file(HeldFile&);
    int m_fd = -1;
    std::string m_host;
};
// Creates dos_path exclusively with content, read-only, and holds it. A file
// of that name that nobody alive holds is removed first. kDosFileExists when
// the name stays taken; kDosInvalidFunction, with nothing made, where a lock
// may not reach every user (a drive of class network, a host file system
// that is not a local one).
[[nodiscard]] std::int16_t create_held_file(std::string_view dos_path, std::string_view content,
                                            HeldFile& file);
// Removes dos_path when it is a regular file that nobody alive holds; true
// when it did. Never where a lock may not reach every user.
bool remove_abandoned_file(std::string_view dos_path);
// The same judgement, without removing anything.
bool is_abandoned_file(std::string_view dos_path);
// True when every write to the file or folder at dos_path passes through
// this machine's kernel: a drive not of class network on a local host file
// system, where a lock reaches every user. Elsewhere (a network or FUSE
// file system) another client's write need not change what this machine
// sees of a file (its size, times and inode come from caches), so a file's
// identity says nothing of whether its contents changed. False when the
// path cannot be mapped.
bool on_local_file_system(std::string_view dos_path);
// Deletes the name while it still stands for the held file, then lets go.
[[nodiscard]] std::int16_t delete_held_file(HeldFile& file);

}  // namespace platform
