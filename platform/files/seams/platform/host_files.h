#pragma once
// The host side of DOS paths and files, for the rooms of platform/ above the
// files (the child processes and the command host): where a DOS path lies on
// the host, and what makes a file a program. Only platform/ sees this header;
// the programs above it speak DOS paths alone.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/drives.h"

namespace platform::detail {

// Maps a path for a file operation: an empty name is kDosFileNotFound and an
// invalid drive is kDosPathNotFound (as DOS's handle calls answer).
MappedPath map_file_path(std::string_view dos_path);

// Where a mapped file path lies, for calls relative to the folder the mapper
// walked to (openat with dirfd and name), so that no folder on the way is
// looked up by name again. dirfd is the mapper's and stays valid until the
// next mapping. When the entry exists, st is what lstat said of it.
struct HostEntry {
    int dirfd = -1;
    std::string name;
    struct stat st {};
};
// map_file_path, with where the path lies.
MappedPath map_host_entry(std::string_view dos_path, HostEntry& entry);

// The host directory of a drive's current directory ("" for an unmapped letter).
std::string current_host_directory(char drive);

// True for host permission bits that make a file read-only in DOS terms (no
// write bit).
bool is_read_only_mode(mode_t mode);

// The last component of a DOS path text (after the last "\", "/" or "X:").
std::string_view last_component(std::string_view dos_path);

// What the first bytes of a file make it: an ELF executable, a "#!" script,
// or no program at all. The one test of what counts as a program, for
// starting one and for giving an unpacked one its execute bits.
enum class ProgramKind { none, elf, script };
ProgramKind program_kind(std::string_view head);

}  // namespace platform::detail
