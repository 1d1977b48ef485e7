// The launcher's spine: the program entry and the run driver that calls the
// steps of one run in their fixed order.
//
// Before the run proper (reading the command line, the settings and the
// information file) no file of this run exists, so failures stop at once with
// exit code 1. From the parent-directory check on every end goes through the
// common exit path (exit_path.cpp).

#include "runtime/launcher.h"

#include "cycle.h"
#include "directories.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "launcher_steps.h"
#include "memory_services.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/environment.h"
#include "shared/screen_draw.h"
#include "signal_files.h"
#include "swapping_exec.h"
#include "zip/zip.h"

namespace runtime {

namespace {

constexpr const char* kBanner = "Tuvik Professional For DOS v2.11";

// The modules' start-up, in their fixed order. Exit procedures run last
// installed first, so the swap space is given back after the runtime's own
// exit procedure and before the screen goes. The windowed exec holds
// nothing between children and needs no start-up.
void StartModules() {
    zip::InitZipEngine();
    InitIpxProbe();
    shared::DetectMultitaskers();
    InitXmsDriver();
    InitSwapUnit();
}

[[noreturn]] void RunLauncher() {
    RunState& s = run_state();
    InitializeRuntimeRecords();
    s.paths.Banner = kBanner;
    ReadRuntimeCommandLine();
    LoadInformationFile();
    if (s.TestMode) CleanupAndExit(kExitKeepSelective);
    DetectNetworkMultitasker();
    ShowPrelogScreen();
    CheckParentDirectory();
    RemoveAbandonedWorkFiles();
    TakeInUseSlot();
    TakeProgramUserSlot();
    CheckArchiveBusy();
    DecompressProgram();
    ChangeToProgramDir();
    RunProgram();
}

}  // namespace

void LauncherMain(int argc, char** argv) {
    RunState& s = run_state();
    s.arguments.clear();
    for (int i = 1; i < argc; ++i) s.arguments.emplace_back(argv[i]);
    s.paths.Banner = kBanner;
    StartModules();
    platform::add_exit_procedure(ReportRuntimeError);
    shared::ExecRoutine = RunSwappedChild;
    RunLauncher();
}

}  // namespace runtime
