// The decompression phase: whether the program's tree must be unpacked at
// all, the guard against other users, the disk-space check and the unpack
// itself with ARJ, LHA, PKUNZIP, Crush or the internal ZIP engine.
//
// Other users. In network mode the unpacking signal (.DSF) is taken first,
// with create-new, and only then does the run look at the packing signal and
// at the other users' in-use files. Holding it while looking is what keeps
// two users that start together from both deciding that the other one
// unpacks, and keeps a user from running a tree another user is still
// unpacking. A run that holds the .DSF and finds other users goes on
// without unpacking only when the program file is in the program directory;
// otherwise the tree is not there (the other users have not unpacked it yet)
// and it unpacks all the same. A run that ends up not unpacking gives the
// signal back at once.
//
// The archive. An archive is deleted after the unpack only when every entry
// arrived: an archiver warning the user accepted, or an entry the user chose
// not to write over an existing file, keeps it. Internal-ZIP entries that
// fail end the run there, with the archive kept (zip_extract_glue.cpp).

#include "archive_keeping.h"
#include "child_launch.h"
#include "cycle.h"
#include "directories.h"
#include "disk_space.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "phase_questions.h"
#include "phase_shared.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/text_files.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/environment.h"
#include "shared/strings.h"
#include "signal_files.h"
#include "status_windows.h"
#include "zip_glue.h"

namespace runtime {

namespace {

bool program_file_present(const RuntimeInformation& r) {
    return file_exists(shared::AddBackslash(r.ProgramDrive + r.ProgramDirectory) + r.ProgramName);
}

// The network checks before an unpack. False when this run leaves the tree
// as it is (another user has it unpacked).
bool network_checks(RunState& s) {
    RuntimeInformation& r = s.info;
    if (signal_present(s.paths.SelectiveSignalName)) {
        AbortRun(50, 0, kCleanupNone, kExitKeepSelective);
    }
    const bool selective = r.SelectiveExtraction || r.SelectiveExclusion;
    if (r.CompressionType != kTypeNone) {
        if (!take_unpack_signal()) AbortRun(12, 0, kCleanupNone, kExitNormal);
        if (signal_present(s.paths.CompressionSignalName))
            AbortRun(7, 0, kCleanupNone, kExitNormal);
    }
    if (other_users_present()) {
        if (selective) {
            release_unpack_signal();
            AbortRun(6, 0, kCleanupNone, kExitKeepSelective);
        }
        const std::string archive = archive_file_name(s, r.CompressionType);
        const bool no_archive = archive.empty() || !file_exists(archive);
        if (no_archive) note_unpack_finished();  // nothing an unpack could mend
        // After a killed unpack the tree is unpacked again all the same.
        if ((program_file_present(r) && !killed_unpack_found()) || no_archive) {
            release_unpack_signal();
            return false;
        }
    }
    if (r.SelectiveExtraction || (r.SelectiveExclusion && r.CompressionType == kTypeZip)) {
        if (!create_signal_file(s.paths.SelectiveSignalName)) {
            release_unpack_signal();
            AbortRun(50, 0, kCleanupNone, kExitKeepSelective);
        }
        s.selective_signal_created = true;
    }
    return true;
}

// Deletes the archive after an unpack, attributes cleared first. The tree
// the unpack wrote (below the parent directory, which is current) is forced
// to the disk before: until then a power cut can leave its files empty or
// short and their names missing, and with the archive gone nothing else
// would hold them. A tree that cannot be forced keeps its archive.
void delete_archive(const std::string& archive) {
    if (platform::sync_drive_of(platform::current_directory()) != platform::kDosOk) return;
    shared::DeleteFileIfPresent(archive);
}

struct UnpackCommand {
    std::string line;
    const char* status = "";
};

UnpackCommand unpack_command(RunState& s) {
    RuntimeInformation& r = s.info;
    const std::string& a = s.paths.ArchivePath;
    UnpackCommand c;
    switch (r.CompressionType) {
        case kTypeArj:
            c.line = locate_or_abort(0, 3, kCleanupDecompression) + "ARJ.EXE x -r -jf -jyC " +
                     r.ARJExtractionSwitches + a + ".ARJ";
            c.status = "Decompressing program using ARJ.  Please wait!";
            break;
        case kTypeLha:
            c.line = locate_or_abort(2, 26, kCleanupDecompression) + "LHA.EXE x " +
                     r.LHAExtractionSwitches + a + ".LZH";
            c.status = "Decompressing program using LHA.  Please wait!";
            break;
        case kTypeZip: {
            const std::string pkunzip = locate_or_abort(4, 42, kCleanupDecompression);
            if (s.settings.ManualSubdirectoryCreationUnderOS2 && shared::OS2Present()) {
                CreateArchiveSubdirectories();
            }
            if (s.settings.SortedExtraction && !r.FloppyArchive) {
                r.PKUNZIPExtractionSwitches = "-en ";
            }
            if (r.SelectiveExtraction || r.SelectiveExclusion) {
                locate_or_abort(3, 44, kCleanupDecompression);
            }
            const bool with_lists = !r.CompressDecompressOnly && !r.FloppyArchive;
            c.line = pkunzip + "PKUNZIP.EXE -d " + r.PKUNZIPExtractionSwitches + a + ".ZIP" +
                     (with_lists ? selective_tail(s) : "");
            c.status = "Decompressing program using PKUNZIP.  Please wait!";
            break;
        }
        default:
            break;
    }
    return c;
}

// The parent directory of a ZIP program on a RAM disk may have gone with
// the RAM disk's contents: it is made again, one level.
void make_parent_on_ram_disk(const RunState& s) {
    const RuntimeInformation& r = s.info;
    const std::string parent = r.ProgramParentDrive + r.ProgramParentDirectory;
    if (shared::DirectoryExists(parent)) return;
    (void)platform::make_directory(parent);  // looked for again just below
    if (shared::DirectoryExists(parent)) return;
    show_message_box(" Error! ", "Cannot create directory on RAM Disk.");
    DeleteDecompressionSignal();
    CleanupAndExit(kExitNormal);
}

[[noreturn]] void end_after_unpack_only() {
    AbortRun(kNoMessage, 0, kCleanupDecompression, kExitNormal);
}

}  // namespace

void ExtractArchive() {
    RunState& s = run_state();
    RuntimeInformation& r = s.info;
    r.ARJExtractionSwitches.clear();
    r.LHAExtractionSwitches.clear();
    r.PKUNZIPExtractionSwitches.clear();
    const std::string archive = archive_file_name(s, r.CompressionType);
    if (file_exists(archive)) {
        const UnpackCommand command = unpack_command(s);
        if (r.CompressionType == kTypeZip && s.ram_disk) make_parent_on_ram_disk(s);
        ChangeToParentDir();
        if (r.CompressionType == kTypeZip) ClearFileAttributes(archive);
        bool left_out = false;
        if (r.CompressionType == kTypeIntZip) {
            // A tree left whole: the program file is there, so an earlier
            // run unpacked the tree (and was killed, or left it for other
            // users, or did not pack it), in any mode. Its files are whole
            // (the engine names a file only once it is whole and sound) and
            // as new as the archive's or newer: none is asked about.
            const bool tree_left_whole = program_file_present(r);
            left_out = ExtractWithInternalZip(s.cycle, archive, tree_left_whole);
            MakeFileReadOnly(archive);
        } else {
            // A tree beside its archive is what a killed unpack, run or pack
            // leaves. The adapters take its files that hold what the archive
            // holds as unpacked and keep every other one (newer than the
            // archive's copy), so the run goes on without a question; the
            // archive is then kept.
            const bool confirmable = r.CompressionType != kTypeLha;
            left_out = RunArchiver(command.line, s.settings.DecompressionSwap,
                                   s.settings.WindowedDecompression != 0, kDirectionDecompression,
                                   r.CompressionType, confirmable, command.status,
                                   kCleanupDecompression, kExitNormal, program_file_present(r));
        }
        note_unpack_finished();
        s.cycle.unpacked_whole = !left_out;
        if (s.cycle.unpacked_whole && !UnpackKeepsArchive(r)) delete_archive(archive);
        release_unpack_signal();
    } else {
        note_unpack_finished();  // nothing an unpack could mend
    }
    if (r.CompressDecompressOnly) end_after_unpack_only();
}

void ExtractWithCrush(std::uint8_t type) {
    const std::string archive = archive_file_name(run_state(), type);
    if (type == kTypeArj || type == kTypeLha || type == kTypeZip) RunUncrush(archive, type);
}

void RunUncrush(const std::string& archive, std::uint8_t type) {
    RunState& s = run_state();
    if (file_exists(archive)) {
        struct Needed {
            const char* program;
            MessageNumber message;
        };
        const Needed needed = type == kTypeArj   ? Needed{"ARJ.EXE", 4}
                              : type == kTypeLha ? Needed{"LHA.EXE", 27}
                                                 : Needed{"PKUNZIP.EXE", 43};
        if (!found_for_crush(needed.program)) {
            AbortRun(needed.message, 0, kCleanupDecompression, kExitNormal);
        }
        const std::string command = s.settings.CrushPath + "UNCRUSH.EXE " + archive;
        ChangeToParentDir();
        MakeFileReadOnly(archive);
        const bool left_out = RunArchiver(
            command, s.settings.DecompressionSwap, false, kDirectionDecompression, type, false,
            "Decompressing program using Crush.  Please wait!", kCleanupDecompression, kExitNormal);
        note_unpack_finished();
        s.cycle.unpacked_whole = !left_out;
        if (s.cycle.unpacked_whole && !UnpackKeepsArchive(s.info)) delete_archive(archive);
        release_unpack_signal();
    }
    if (s.info.CompressDecompressOnly) end_after_unpack_only();
}

void CreateArchiveSubdirectories() {
    RunState& s = run_state();
    const RuntimeInformation& r = s.info;
    ChangeToArchiveDir();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    if (file_exists(archive)) {
        const std::string pkunzip = locate_or_abort(4, 42, kCleanupNone);
        const std::string tail = r.CompressDecompressOnly ? "" : selective_tail(s);
        RunArchiver(
            pkunzip + "PKUNZIP.EXE " + archive + " -@" + s.paths.DirectoryListingName + tail,
            s.settings.DecompressionSwap, s.settings.WindowedDecompression != 0,
            kDirectionDecompression, kTypeZip, false, "Creating subdirectories.  Do NOT interrupt!",
            kCleanupDecompression, kExitNormal);
    }
    std::vector<std::string> lines;
    if (platform::read_text_lines(s.paths.DirectoryListingName, lines, kLongestName) ==
        platform::kDosOk) {
        for (std::string line : lines) {
            while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
            std::size_t first = 0;
            while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
            line.erase(0, first);
            if (line.empty() || line.back() != '/') continue;
            for (char& c : line) {
                if (c == '/') c = '\\';
            }
            shared::MakeDirectoryPath(line);
        }
    }
    DeleteDirectoryListing();
    ResetScreen();
}

void DecompressProgram() {
    RunState& s = run_state();
    RuntimeInformation& r = s.info;
    s.cycle.unpacked_whole = false;
    check_archivers_outside_tree(s);
    ResetScreen();
    if (r.FloppyArchive) PromptLastDiskette();
    if (network_mode(s) && !network_checks(s)) return;
    const std::string archive = archive_file_name(s, r.CompressionType);
    if (archive.empty() || !file_exists(archive)) {
        note_unpack_finished();  // nothing an unpack could mend
        release_unpack_signal();
        return;
    }
    CheckDiskSpace();
    ChangeToArchiveDir();
    // A stop asked for while the archive is unpacked waits for the unpack to
    // end (never a half-unpacked tree) and then ends the run before the
    // program starts.
    platform::hold_stop_requests();
    if (r.UseCrush && r.CompressionType != kTypeIntZip) {
        ExtractWithCrush(r.CompressionType);
    } else {
        ExtractArchive();
    }
    release_unpack_signal();
    platform::release_stop_requests();
    ResetScreen();
}

}  // namespace runtime
