// A pack stops at its first failed write and leaves what it had: the tree is
// deleted only after a finished archive was checked, and a new archive takes
// the archive's name only once whole. So a full drive loses nothing, and the
// user is told which drive to make room on.

#include "full_drive.h"

#include "exit_path.h"
#include "message_numbers.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "runtime_records.h"
#include "shared/dos_files.h"
#include "shared/strings.h"
#include "zip/errors.h"

namespace runtime {

namespace {

// The bytes free on a drive, -1 when it cannot be read.
std::int64_t free_bytes(char drive) {
    std::int32_t cluster = 0;
    std::int32_t total = 0;
    std::int32_t free = 0;
    if (!shared::GetDiskSpace(drive, cluster, total, free)) return -1;
    return free;
}

}  // namespace

std::string full_drive_text(std::uint16_t error) {
    if (error % 10000 != zip::kZipWriteError && error != platform::kDosWriteFault) return {};
    if (!platform::last_write_failed_for_space()) return {};
    const RunState& s = run_state();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    const std::string parent = s.info.ProgramParentDrive + s.info.ProgramParentDirectory;
    // The archive is written on its own drive; the engine's work files lie
    // there or in the tree. The fuller of the two is the one that ran out.
    char drive = archive.size() > 1 && archive[1] == ':' ? archive[0] : 0;
    std::int64_t free = drive != 0 ? free_bytes(drive) : -1;
    if (parent.size() > 1 && parent[1] == ':' && parent[0] != drive) {
        const std::int64_t parent_free = free_bytes(parent[0]);
        if (drive == 0 || (parent_free >= 0 && (free < 0 || parent_free < free))) {
            drive = parent[0];
            free = parent_free;
        }
    }
    if (drive == 0) return {};
    const std::string cr = "\r";
    std::string text = cr + cr + "Drive " + std::string(1, drive) + ": is full";
    if (free >= 0) {
        text += ": the archive needs more than the " +
                shared::TrimBlanks(format_number_picture(static_cast<std::int32_t>(free))) +
                " bytes free there";
    }
    text +=
        "." + cr + cr + "Nothing was lost: the program's files are still unpacked in " + parent +
        ", and " +
        (file_exists(archive) ? archive + " is as it was." : "no part of a new archive was left.") +
        " Please make room on drive " + std::string(1, drive) + ": and run the program again.";
    return text;
}

}  // namespace runtime
