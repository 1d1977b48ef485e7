// File and directory routines on the DOS machine.
//
// Directory changes follow the language's ChDir: a path with a drive letter
// makes that drive current as well, so restoring the saved "X:\DIR" restores
// the current drive too. DirectoryExists never touches a phantom floppy letter
// (A: or B: while the one physical drive answers to the other letter), where
// DOS would stop and ask for a diskette.
//
// MakeDirectoryPath enters each level of a path as DOS's ChDir would and
// creates the ones it cannot enter. For a plain full path the same levels
// are made in one walk of the path mapper, without changing any directory
// (an unpacked archive asks for its folders once per entry); another drive
// is then left in the deepest level, as the walk through the levels leaves it.

#include "shared/dos_files.h"

#include <algorithm>
#include <limits>

#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "shared/strings.h"

namespace shared {

ExecHook ExecRoutine;

namespace {

constexpr std::int32_t kMaxLong = std::numeric_limits<std::int32_t>::max();

bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

// ChDir: "X:" selects the drive; "X:\DIR" selects it and changes its directory.
[[nodiscard]] std::int16_t change_dir(std::string_view path) {
    if (has_drive(path)) {
        if (std::int16_t e = platform::set_current_drive(path[0]); e != platform::kDosOk) return e;
        if (path.size() == 2) return platform::kDosOk;
    }
    return platform::change_directory(path);
}

bool phantom(char letter) {
    letter = platform::ascii_upper(letter);
    return (letter == 'A' || letter == 'B') && platform::dos_version() >= 0x0302 &&
           platform::is_phantom_drive(letter);
}

std::int32_t clamp_long(std::uint64_t v) {
    return v > static_cast<std::uint64_t>(kMaxLong) ? kMaxLong : static_cast<std::int32_t>(v);
}

// True for "X:\LEVEL\...\" with only backslashes between plain names: the
// whole path can then be made in one walk. A "." or ".." level makes the
// level-by-level walk create the levels it steps over, which folding the
// whole path at once would skip; "X:REL" and "/" are read otherwise by that
// walk too.
bool plain_full_path(std::string_view path) {
    if (path.size() < 4 || path[2] != '\\' || path.find('/') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 3;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view level = path.substr(start, end - start);
        if (level == "." || level == "..") return false;
        start = end + 1;
    }
    return true;
}

// DOS's own way: every level from the first below the root is made current,
// and created first when that fails. full has a drive and ends in "\".
void make_level_by_level(const std::string& full) {
    const std::string saved = platform::current_directory();
    if (std::int16_t e = change_dir(full.substr(0, 2)); e != platform::kDosOk) {
        platform::run_time_error(e);
    }
    bool first = true;
    for (std::size_t pos = 0; pos < full.size(); ++pos) {
        if (full[pos] != '\\') continue;
        if (first) {  // the root, never created
            first = false;
            continue;
        }
        const std::string level = full.substr(0, pos);
        // As DOS's own walk, a level that cannot be made or entered is passed
        // over silently: the caller looks for the directory afterwards.
        if (change_dir(level) != platform::kDosOk) {
            (void)platform::make_directory(level);
            (void)change_dir(level);
        }
    }
    (void)change_dir(saved);  // back where it was; it was current a moment ago
}

}  // namespace

std::int32_t GetFileSize(std::string_view name) {
    platform::DirectorySearch search;
    platform::SearchRecord rec;
    if (search.find_first(name, platform::kAttrArchive, rec) != platform::kDosOk) return 0;
    return clamp_long(rec.size);
}

void FlushKey() {
    if (platform::key_pressed()) platform::read_key();
}

void DiscardTypeAhead() {
    while (platform::event_waiting()) (void)platform::read_event();
}

void DeleteFileIfPresent(std::string_view name) {
    if (name.empty()) return;
    std::uint8_t attr = 0;
    if (platform::get_attributes(name, attr) != platform::kDosOk) return;
    if (attr & (platform::kAttrDirectory | platform::kAttrVolume)) return;
    (void)platform::set_attributes(name, 0);  // a failure shows in the delete
    if (std::int16_t e = platform::delete_file(name); e != platform::kDosOk) {
        platform::run_time_error(e);
    }
}

std::int16_t RunWithMouseSaved(const std::string& command, bool use_command_processor,
                               const ExecStatusProc& status, std::string_view swap_file_name) {
    if (!ExecRoutine) return platform::kDosInvalidFunction;
    // The name goes on whole: a name cut short would name another file (or
    // a directory), in a place nobody would look for a leftover.
    return ExecRoutine(command, use_command_processor, status, std::string(swap_file_name));
}

bool GetDiskSpace(char drive, std::int32_t& bytes_per_cluster, std::int32_t& total_bytes,
                  std::int32_t& free_bytes) {
    const char letter = platform::ascii_upper(drive);
    if (phantom(letter)) return false;
    platform::DiskFigures f;
    if (platform::get_disk_figures(letter, f) != platform::kDosOk) return false;
    const std::uint64_t cluster = std::uint64_t{f.bytes_per_sector} * f.sectors_per_cluster;
    bytes_per_cluster = clamp_long(cluster);
    total_bytes = clamp_long(cluster * f.total_clusters);
    free_bytes = clamp_long(cluster * f.free_clusters);
    return true;
}

bool DirectoryExists(std::string_view path) {
    const std::string test = StripTrailingBackslash(path);
    const std::string saved = platform::current_directory();
    bool other_drive = false;
    std::string other_saved;
    if (has_drive(test) && platform::ascii_upper(test[0]) != saved[0]) {
        const char letter = platform::ascii_upper(test[0]);
        if (phantom(letter)) return false;
        if (change_dir(std::string(1, letter) + ":") != platform::kDosOk) {
            (void)change_dir(saved);  // back to a directory that was current a moment ago
            return false;
        }
        other_drive = true;
        other_saved = platform::current_directory(letter);
    }
    const bool exists = change_dir(test) == platform::kDosOk;
    // Back to directories that were current a moment ago: nothing to report.
    if (other_drive) (void)change_dir(other_saved);
    (void)change_dir(saved);
    return exists;
}

void MakeDirectoryPath(std::string_view path) {
    std::string full = AddBackslash(path);
    const char current = platform::current_drive();
    char letter = current;
    if (has_drive(full)) {
        letter = platform::ascii_upper(full[0]);
        if (!platform::drive_exists(letter)) platform::run_time_error(platform::kDosInvalidDrive);
    } else {
        std::string base = platform::current_directory();
        while (!base.empty() && base.back() == '\\') base.pop_back();
        std::size_t lead = full.find_first_not_of('\\');
        full = base + "\\" + (lead == std::string::npos ? std::string() : full.substr(lead));
    }
    if (!plain_full_path(full)) {
        make_level_by_level(full);
        return;
    }
    full.pop_back();                   // the trailing backslash
    (void)platform::make_directories(full);  // a failure is silent, as a level's would be
    if (letter == current) return;
    // Entering the levels one by one would have left that drive in the
    // deepest one that could be entered (and as it was when none could).
    while (full.size() > 3 && platform::change_directory(full) != platform::kDosOk) {
        full.erase(full.find_last_of('\\'));
    }
}

}  // namespace shared
