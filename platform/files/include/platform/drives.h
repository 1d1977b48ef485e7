#pragma once
// The drives of the DOS machine on Linux, each drive's current directory,
// the one path mapper every DOS path text passes through, and disk figures.
// Nothing above platform/ touches POSIX.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"

namespace platform {

// ---- Drives and current directories ---------------------------------------

enum class DriveClass { fixed, floppy, ram, network, cdrom };

// Reloads the drive map from TUVK_DRIVES ("C=/srv/dos/c;A=/media/floppy,floppy":
// a letter, an absolute host folder and an optional class floppy, ram,
// network or cdrom, fixed by default; unset, C: alone, at
// $XDG_DATA_HOME/tuvkpro/C); resets every current directory to its drive's
// root and picks the start drive (the drive whose folder holds the host's
// working directory, else C:). Called lazily on first use; tests call it
// again after changing the environment.
void reset_drive_map();

bool drive_exists(char letter);       // mapped letter (either case)
DriveClass drive_class(char letter);  // fixed for an unmapped letter
// True when letter is A or B, both are configured on one physical floppy, and
// the other letter addressed it last (the DOS "phantom drive").
bool is_phantom_drive(char letter);
std::string drive_host_root(char letter);  // empty for an unmapped letter

char current_drive();                         // 'A'..'Z'
[[nodiscard]] std::int16_t set_current_drive(char letter);  // kDosInvalidDrive when unmapped
// The current directory of a drive (0 = current drive) in full DOS form,
// "C:\" or "C:\GAMES\DOOM" (no trailing backslash below the root).
std::string current_directory(char drive = 0);
// DOS chdir: "X:" alone changes nothing; "X:\DIR" changes drive X's directory
// without changing the current drive (as DOS does).
[[nodiscard]] std::int16_t change_directory(std::string_view dos_path);

// ---- Path mapper -------------------------------------------------------------

struct MappedPath {
    std::int16_t error = kDosOk;  // kDosInvalidDrive, kDosPathNotFound, kDosFileNotFound ...
    char drive = 0;               // upper-case letter
    std::string dos;  // full DOS path, "C:\GAMES\DOOM.EXE", folded, case as on disk where it exists
    std::string host;     // host path; existing components take their on-disk case
    bool exists = false;  // the final component exists on disk
};

// Resolves a DOS path ("X:\A\B", "X:REL", "\ROOT", "REL", "/" separators too)
// against the per-drive current directories. "." and ".." fold, never above the
// drive root. Each existing component matches case-insensitively (exact match
// wins); a missing final component keeps the case given. A missing directory
// component gives kDosPathNotFound; characters DOS forbids give kDosPathNotFound
// (in a directory component) or kDosFileNotFound (in the last one).
MappedPath map_path(std::string_view dos_path);

// Full DOS form of a path without touching the disk beyond case matching.
std::string full_dos_path(std::string_view dos_path);

// The DOS form of a host path that lies under a mapped drive; empty otherwise.
std::string dos_path_from_host(std::string_view host_path);

// True when the folder outer is the folder inner or holds it, as the host
// resolves both (links followed, "." and ".." folded); false when either
// cannot be mapped.
bool folder_holds(std::string_view outer, std::string_view inner);
// ---- Disk figures ---------------------------------------------------------------

struct DiskFigures {
    std::uint16_t bytes_per_sector = 512;
    std::uint16_t sectors_per_cluster = 0;
    std::uint32_t total_clusters = 0;
    std::uint32_t free_clusters = 0;
};
// DOS get-free-disk-space; figures clamped so that no 32-bit byte count wraps.
[[nodiscard]] std::int16_t get_disk_figures(char drive, DiskFigures& figures);

}  // namespace platform
