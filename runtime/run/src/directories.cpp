// The parent-directory check, temporary names and the directory changes of a
// run.
//
// Temporary names keep their DOS form (eight hexadecimal digits and an
// extension) but come from the system's random source, and the list and batch
// files are created with create-new at the moment their name is chosen, so
// two users can never pick the same file and a planted link is never
// followed. The run keeps each reserved file open until it ends: the open
// handle marks the file as in use, so that only the files of a run that was
// killed look abandoned to the next run, which removes its swap files and
// listings from the home directory (RemoveAbandonedWorkFiles).

#include "directories.h"

#include <vector>

#include "archive_keeping.h"
#include "error_path.h"
#include "key_values.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "runtime_records.h"
#include "shared/dos_files.h"
#include "shared/strings.h"

namespace runtime {

namespace {

// The reserved files of this run, held open for as long as it lasts.
struct HeldWorkFile {
    std::string name;
    platform::DosFile file;
};
std::vector<HeldWorkFile>& held_work_files() {
    static std::vector<HeldWorkFile> files;
    return files;
}

// Chooses an unused name prefix + random + "." + extension. With reserve,
// the file is created (empty, private) in the same step, so the name is this
// run's.
std::string new_temporary_name(const std::string& prefix, const char* extension, bool reserve) {
    if (!reserve) {
        for (;;) {
            const std::string name = prefix + MakeRandomName() + "." + extension;
            std::uint8_t attr = 0;
            if (platform::get_attributes(name, attr) != platform::kDosOk) return name;
        }
    }
    std::string name;
    platform::DosFile file;
    const std::int16_t error = platform::create_work_file(prefix, extension, file, name, true);
    if (error != platform::kDosOk) platform::run_time_error(error);
    held_work_files().push_back(HeldWorkFile{name, std::move(file)});
    return name;
}

// Whether a change to path can go straight to the directory: the drive is a
// letter and a colon, mapped, and not a phantom floppy letter (which is never
// asked), and the path is short enough that the existence test would see it
// whole.
bool direct_change(const std::string& drive, const std::string& path) {
    return drive.size() == 2 && drive[1] == ':' && platform::drive_exists(drive[0]) &&
           !platform::is_phantom_drive(drive[0]) && path.size() <= 255;
}

// "KEY=value and KEY=value", as the information file's lines say them.
std::string key_pair(const char* drive_key, const std::string& drive, const char* directory_key,
                     const std::string& directory) {
    return std::string(drive_key) + "=" + drive + " and " + directory_key + "=" + directory;
}

void change_to(const std::string& drive, const std::string& directory, MessageNumber message) {
    const std::string path = drive + directory;
    // Mostly the directory is there: changing to it at once (on its own
    // drive, then selecting the drive) ends as the test below and the two
    // changes would, with the path resolved once instead of three times. A
    // failed change changes nothing, and the steps below then give the
    // answer they always gave.
    if (direct_change(drive, path) && platform::change_directory(path) == platform::kDosOk &&
        platform::set_current_drive(drive[0]) == platform::kDosOk) {
        return;
    }
    if (!shared::DirectoryExists(path)) {
        AbortRun(message, 0, kCleanupNone, kExitNormal, directory_detail(message));
    }
    if (!drive.empty() && platform::set_current_drive(drive[0]) != platform::kDosOk) {
        platform::run_time_error(platform::kDosInvalidDrive);
    }
    const std::int16_t error = platform::change_directory(path);
    if (error != platform::kDosOk) platform::run_time_error(error);
}

}  // namespace

void CheckParentDirectory() {
    RunState& s = run_state();
    RuntimeInformation& r = s.info;
    const char drive = r.ProgramParentDrive.empty() ? 0 : r.ProgramParentDrive[0];
    if (drive != 0 && platform::drive_class(drive) == platform::DriveClass::ram) {
        if (!EnterRamDriveMode(s)) AbortRun(9, 0, kCleanupNone, kExitKeepSelective);
    }
    if (!s.ram_disk && !shared::DirectoryExists(r.ProgramParentDrive + r.ProgramParentDirectory)) {
        AbortRun(48, 0, kCleanupNone, kExitKeepSelective, directory_detail(48));
    }
    if (r.ProgramParentDirectory == "\\") AbortRun(49, 0, kCleanupNone, kExitKeepSelective);
    if (r.ProgramParentDirectory == "\\TUVKPRO") AbortRun(55, 0, kCleanupNone, kExitKeepSelective);
    // Everything below the parent is packed and removed at the end of the
    // run, so the checks go by the folders the texts reach: "\TUVKPRO\",
    // "\GAMES\.." or "\." would pass a comparison of texts and pack away the
    // home directory or the whole drive.
    const std::string parent = r.ProgramParentDrive + r.ProgramParentDirectory;
    if (platform::folder_holds(parent, r.ProgramParentDrive + "\\")) {
        AbortRun(49, 0, kCleanupNone, kExitKeepSelective);
    }
    if (platform::folder_holds(parent, s.paths.TUVKPROPath)) {
        AbortRun(55, 0, kCleanupNone, kExitKeepSelective);
    }
}

std::string MakeRandomName() {
    return platform::fresh_work_name();
}

void delete_reserved_work_files() {
    for (const HeldWorkFile& held : held_work_files()) {
        if (!held.file.is_same_file_as(held.name)) continue;  // gone, or another file now
        // A file left behind is a dead run's work file, which a later run's
        // sweep removes.
        (void)platform::set_attributes(held.name, 0);
        (void)platform::delete_file(held.name);
    }
}

void RemoveAbandonedWorkFiles() {
    // Only a swap file and a listing are ever left by a killed run alone;
    // the list files go with the signal files (the editor's clean-up).
    const std::string home = run_state().paths.TUVKPROPath;
    for (const char* extension : {"SWF", "RND"}) {
        platform::remove_abandoned_work_files(home, extension);
    }
}

void NewExclusionListName() {
    RunState& s = run_state();
    s.paths.ExclusionListName = new_temporary_name(s.paths.TUVKPROPath, "SCF", true);
}

void NewExtractionListName() {
    RunState& s = run_state();
    s.paths.ExtractionListName = new_temporary_name(s.paths.TUVKPROPath, "SXF", true);
}

void NewListingFileName() {
    RunState& s = run_state();
    s.paths.ListingFileName = new_temporary_name(s.paths.TUVKPROPath, "RND", true);
}

std::string new_capture_file_name() {
    return new_temporary_name(run_state().paths.TUVKPROPath, "RND", true);
}

void NewSwapFileName() {
    // The swapping exec creates the swap file itself, with create-new.
    RunState& s = run_state();
    s.paths.SwapFileName = new_temporary_name(s.paths.TUVKPROPath, "SWF", false);
}

void NewBatchFileName() {
    RunState& s = run_state();
    // A program in the root gets one backslash, not two.
    const std::string directory =
        shared::AddBackslash(s.info.ProgramDrive + s.info.ProgramDirectory);
    s.paths.BatchFileName = new_temporary_name(directory, "BAT", true);
}

void ChangeToLaunchDir() {
    const RuntimeInformation& r = run_state().info;
    change_to(r.AlternateEXELaunchDrive, r.AlternateEXELaunchDirectory, 2);
}

void ChangeToArchiveDir() {
    const RuntimeInformation& r = run_state().info;
    change_to(r.CompressedFileDrive, r.CompressedFileDirectory, 5);
}

void ChangeToProgramDir() {
    const RuntimeInformation& r = run_state().info;
    change_to(r.ProgramDrive, r.ProgramDirectory, 46);
}

void ChangeToParentDir() {
    const RuntimeInformation& r = run_state().info;
    change_to(r.ProgramParentDrive, r.ProgramParentDirectory, 48);
}

std::string program_file_detail() {
    const RuntimeInformation& r = run_state().info;
    return "The file looked for is " + shared::AddBackslash(r.ProgramDrive + r.ProgramDirectory) +
           r.ProgramName + ", given by ProgramDrive=" + r.ProgramDrive +
           ", ProgramDirectory=" + r.ProgramDirectory + " and ProgramName=" + r.ProgramName + ".";
}

std::string directory_detail(int message) {
    const RunState& s = run_state();
    const RuntimeInformation& r = s.info;
    const std::string program =
        key_pair("ProgramDrive", r.ProgramDrive, "ProgramDirectory", r.ProgramDirectory);
    const char* const no_parent =
        ", since the information file does not set both ProgramParentDrive and "
        "ProgramParentDirectory";
    std::string path;
    std::string keys;
    switch (message) {
        case 2:
            path = r.AlternateEXELaunchDrive + r.AlternateEXELaunchDirectory;
            keys = key_pair("AlternateEXELaunchDrive", r.AlternateEXELaunchDrive,
                            "AlternateEXELaunchDirectory", r.AlternateEXELaunchDirectory);
            break;
        case 5:
            path = r.CompressedFileDrive + r.CompressedFileDirectory;
            if (!s.archive_from_parent) {
                keys = key_pair("CompressedFileDrive", r.CompressedFileDrive,
                                "CompressedFileDirectory", r.CompressedFileDirectory);
            } else {
                keys = (s.parent_from_program
                            ? program
                            : key_pair("ProgramParentDrive", r.ProgramParentDrive,
                                       "ProgramParentDirectory", r.ProgramParentDirectory)) +
                       ", since the information file does not set both CompressedFileDrive and "
                       "CompressedFileDirectory" +
                       (s.parent_from_program ? " nor both parent keys" : "");
            }
            break;
        case 46:
            path = r.ProgramDrive + r.ProgramDirectory;
            keys = program;
            break;
        default:
            path = r.ProgramParentDrive + r.ProgramParentDirectory;
            keys = s.parent_from_program
                       ? program + no_parent
                       : key_pair("ProgramParentDrive", r.ProgramParentDrive,
                                  "ProgramParentDirectory", r.ProgramParentDirectory);
            break;
    }
    return "The directory looked for is " + path + ", given by " + keys + ".";
}

std::string home_directory() {
    std::string home = platform::get_environment("TUVKPRO");
    home = home.empty() ? std::string("C:\\TUVKPRO\\") : upper(home);
    if (!shared::DirectoryExists(home)) home = platform::current_directory();
    return shared::AddBackslash(home);
}

}  // namespace runtime
