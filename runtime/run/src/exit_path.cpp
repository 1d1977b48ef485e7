// The common exit path and the exit procedure that reports run-time errors.
//
// From the parent-directory check on, every end of a run goes through
// CleanupAndExit, directly or through AbortRun, which removes what this run
// created. A run-time error, a stop request (SIGTERM, SIGHUP, SIGINT, an
// output that is gone) and a used-up key script skip that path; the exit
// procedure then removes what the run holds all the same, so that no later
// user finds a slot, a packing or an unpacking signal of a run that is over.

#include "exit_path.h"

#include "directories.h"
#include "error_path.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "signal_files.h"

namespace runtime {

namespace {

// Deletes a file on the way out of a run-time error: attributes cleared
// first, failures ignored (a second run-time error must not start here).
void delete_quietly(const std::string& name) {
    if (name.empty() || release_signal_file(name)) return;
    (void)platform::set_attributes(name, 0);
    (void)platform::delete_file(name);
}

// Deletes a signal file of this run: one it holds is deleted and let go;
// any other, when present, is cleared of its attributes and deleted by name.
void delete_signal_file(const std::string& name) {
    if (!release_signal_file(name)) shared::DeleteFileIfPresent(name);
}

}  // namespace

bool file_exists(const std::string& dos_path) {
    if (dos_path.empty()) return false;
    std::uint8_t attr = 0;
    if (platform::get_attributes(dos_path, attr) != platform::kDosOk) return false;
    return (attr & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
}

void DeleteCompressionSignal() {
    RunState& s = run_state();
    if (network_mode(s)) delete_signal_file(s.paths.CompressionSignalName);
    note_pack_signal_gone();
}

void DeleteDecompressionSignal() {
    RunState& s = run_state();
    // A killed run's unpack not yet made good: the name stays, held until
    // this run ends, and then tells the next run what this one learnt.
    if (network_mode(s) && !unpack_signal_stays()) {
        delete_signal_file(s.paths.DecompressionSignalName);
    }
    note_unpack_signal_gone();
}

void DeleteDirectoryListing() {
    shared::DeleteFileIfPresent(run_state().paths.DirectoryListingName);
}

void RestoreVideoMode(std::uint16_t mode) {
    ResetScreen();
    platform::set_video_mode(static_cast<std::uint8_t>(mode));
}

void ReturnToStartDrive() {
    RunState& s = run_state();
    if (!s.paths.CurrentDrive.empty()) {
        if (platform::set_current_drive(s.paths.CurrentDrive[0]) != platform::kDosOk) {
            platform::run_time_error(platform::kDosInvalidDrive);
        }
        const std::int16_t error = platform::change_directory(s.paths.CurrentDrive + "\\");
        if (error != platform::kDosOk) platform::run_time_error(error);
    }
    shared::StopProgram(static_cast<std::uint16_t>(s.exit_code));
}

void CleanupAndExit(std::uint8_t exit_kind) {
    RunState& s = run_state();
    s.exit_path_taken = true;
    // A packing or unpacking signal this run still holds would stop every
    // later user: it goes with the run.
    release_phase_signals();
    if (network_mode(s)) {
        delete_signal_file(s.paths.InUseSlotName);
        delete_signal_file(s.paths.UserSlotName);
        // Only the run that made the selective signal removes it.
        if (exit_kind != kExitKeepSelective && s.selective_signal_created) {
            delete_signal_file(s.paths.SelectiveSignalName);
        }
    }
    shared::DeleteFileIfPresent(s.paths.ListingFileName);
    shared::DeleteFileIfPresent(s.paths.ExclusionListName);
    shared::DeleteFileIfPresent(s.paths.ExtractionListName);
    RestoreVideoMode(s.SavedVideoMode);
    ReturnToStartDrive();
}

void release_what_the_run_holds() {
    RunState& s = run_state();
    if (s.exit_path_taken) return;
    // Signal and slot names are set only in network mode, and each is
    // deleted only when this run made it.
    if (holding_unpack_signal()) {
        if (!unpack_signal_stays()) delete_quietly(s.paths.DecompressionSignalName);
        note_unpack_signal_gone();
    }
    if (holding_pack_signal()) {
        delete_quietly(s.paths.CompressionSignalName);
        note_pack_signal_gone();
    }
    delete_quietly(s.paths.InUseSlotName);
    delete_quietly(s.paths.UserSlotName);
    if (s.selective_signal_created) delete_quietly(s.paths.SelectiveSignalName);
    // The list, listing and batch files: every file the run reserved.
    delete_reserved_work_files();
}

void ReportRuntimeError() {
    release_what_the_run_holds();
    const int code = platform::run_time_error_code();
    if (code != 0) MapRuntimeErrorToMessage(code);
}

}  // namespace runtime
