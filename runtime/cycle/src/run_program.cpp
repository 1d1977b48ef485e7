// Running the program: its IN commands, the program itself (directly, through
// the command processor, or through a generated batch wrapper that puts the
// resident-program commands around it) and its OUT commands, each child with
// the swap decision of its kind. Every failing child ends the run through the
// error path before the next step; a run that gets through goes on to the
// packing phase.

#include "archive_keeping.h"
#include "child_launch.h"
#include "cycle.h"
#include "directories.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "phase_shared.h"
#include "platform/dos_errors.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "runtime_records.h"
#include "shared/dos_files.h"

namespace runtime {

namespace {

std::int32_t free_memory() {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(platform::largest_free_block(), INT32_MAX));
}

void run_child(const std::string& command, bool use_command_processor, std::uint8_t policy,
               std::int32_t trip_point, std::int32_t built_in) {
    RunState& s = run_state();
    if (runs_swapped(policy, trip_point, built_in, free_memory())) {
        ExecSwapped(command, use_command_processor, s.LastDosError, s.LastExitCode);
    } else {
        ExecPlain(command, use_command_processor, s.LastDosError, s.LastExitCode);
    }
}

void check_child(std::uint8_t operation) {
    const RunState& s = run_state();
    if (s.LastDosError != 0) {
        AbortRun(MapExitCodeToMessage(operation, kStartError, s.LastDosError), s.LastDosError,
                 kCleanupNone, kExitChildFailed);
    }
    if (s.LastExitCode != 0) {
        const auto code = static_cast<std::int16_t>(s.LastExitCode);
        AbortRun(MapExitCodeToMessage(operation, kExitCode, code), code, kCleanupNone,
                 kExitChildFailed);
    }
}

void run_command_list(EntryList& list, std::uint8_t policy, std::int32_t trip_point,
                      std::int32_t built_in, std::uint8_t operation) {
    for (const std::string& command : list) {
        run_child(command, true, policy, trip_point, built_in);
        check_child(operation);
    }
    list.clear();
}

void write_batch_wrapper(const std::vector<std::string>& lines) {
    const std::string& name = run_state().paths.BatchFileName;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    platform::DosFile file;
    std::int16_t error = platform::open_file(name, platform::OpenMode::write, file);
    if (error == platform::kDosOk) error = file.write(text.data(), text.size());
    if (error == platform::kDosOk) error = file.close();
    if (error != platform::kDosOk) platform::run_time_error(error);
    // The batch file is whole either way; the attributes only keep it out of the way.
    (void)platform::set_attributes(name, platform::kAttrReadOnly | platform::kAttrHidden);
}

}  // namespace

void RunProgram() {
    RunState& s = run_state();
    RuntimeInformation& r = s.info;
    const InformationNumbers& n = s.info_numbers;
    if (r.CompressDecompressOnly) {
        ChangeToParentDir();
        CompressProgram();
    }
    ChangeToProgramDir();
    if (!file_exists(r.ProgramName)) {
        // The archive update mode kept goes only when this run unpacked it
        // whole: a run that unpacked nothing (another user has the tree, a
        // stale slot file, a program that is never packed) may be looking
        // at the only copy of the program.
        const std::string kept_archive = s.paths.ArchivePath + ".ZIP";
        if (KeptArchiveGoes(r, s.cycle.unpacked_whole) && file_exists(kept_archive)) {
            shared::DeleteFileIfPresent(kept_archive);
        }
        AbortRun(47, 0, kCleanupNone, kExitNormal, program_file_detail());
    }
    if (r.UseINCommands && !r.INCommand.empty()) {
        run_command_list(r.INCommand, r.INFileSwap, n.INFileTripPoint, kInCommandTripPoint,
                         kOpInCommand);
    }
    if (r.UseAlternateEXELaunchDirectory) {
        ChangeToLaunchDir();
    } else {
        ChangeToProgramDir();
    }
    if (uses_batch_wrapper(r)) {
        NewBatchFileName();
        write_batch_wrapper(batch_wrapper_lines(r));
        r.TSRPreProgramCommand.clear();
        r.TSRPostProgramCommand.clear();
        run_child(s.paths.BatchFileName, true, r.ProgramSwap, n.ProgramTripPoint,
                  kProgramTripPoint);
        // The wrapper goes before the child's codes are looked at, so that
        // the error path never leaves it behind.
        shared::DeleteFileIfPresent(s.paths.BatchFileName);
    } else {
        if (r.ProgramName.find(".BTM") != std::string::npos ||
            r.ProgramName.find(".BAT") != std::string::npos) {
            r.UseCommandProcessorForProgram = 1;
        }
        run_child(program_command(r), r.UseCommandProcessorForProgram != 0, r.ProgramSwap,
                  n.ProgramTripPoint, kProgramTripPoint);
    }
    check_child(kOpProgram);
    ChangeToProgramDir();
    if (r.UseOUTCommands && !r.OUTCommand.empty()) {
        run_command_list(r.OUTCommand, r.OUTFileSwap, n.OUTFileTripPoint, kOutCommandTripPoint,
                         kOpOutCommand);
    }
    ChangeToParentDir();
    CompressProgram();
}

}  // namespace runtime
