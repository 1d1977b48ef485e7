// The unpacking and packing phases around the program's run. A program of
// compression type NONE is never unpacked or packed: both phases only do
// their network bookkeeping. Unpacking and packing archives with the outside
// archivers or the internal ZIP engine are not built yet: a program whose
// archive exists is refused before anything is unpacked, and one that ran
// from its unpacked tree is left unpacked, so that no file is ever lost.

#include "error_path.h"
#include "launcher_exit.h"
#include "launcher_steps.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"

namespace runtime {

namespace {

std::string archive_file(const RunState& s) {
    switch (s.info.CompressionType) {
        case kTypeArj:
            return s.paths.ArchivePath + ".ARJ";
        case kTypeLha:
            return s.paths.ArchivePath + ".LZH";
        case kTypeZip:
        case kTypeIntZip:
            return s.paths.ArchivePath + ".ZIP";
        default:
            return {};
    }
}

[[noreturn]] void refuse_archive_type(const char* what) {
    RunState& s = run_state();
    ShowBannerWindow();
    show_text_box(" Error! ", std::string(what) +
                                  " archives of this program's compression type is not available "
                                  "in this version of Tuvik Pro.\r\rThe program's files were left "
                                  "as they are.");
    ResetScreen();
    s.exit_code = 2;
    CleanupAndExit(kExitNormal);
}

}  // namespace

void DecompressProgram() {
    RunState& s = run_state();
    ResetScreen();
    if (network_mode(s)) {
        if (file_exists(s.paths.SelectiveSignalName)) {
            AbortRun(50, 0, kCleanupNone, kExitKeepSelective);
        }
        const bool selective = s.info.SelectiveExtraction || s.info.SelectiveExclusion;
        if (other_users_present()) {
            if (!selective) return;  // another user has the tree unpacked
            AbortRun(6, 0, kCleanupNone, kExitKeepSelective);
        }
        if (s.info.SelectiveExtraction ||
            (s.info.SelectiveExclusion && s.info.CompressionType == kTypeZip)) {
            if (!create_signal_file(s.paths.SelectiveSignalName)) {
                AbortRun(50, 0, kCleanupNone, kExitKeepSelective);
            }
            s.selective_signal_created = true;
        }
    }
    const std::string archive = archive_file(s);
    if (archive.empty() || !file_exists(archive)) return;
    refuse_archive_type("Unpacking");
}

void CompressProgram() {
    RunState& s = run_state();
    ResetScreen();
    // The last user packs: while another user has the tree in use it stays.
    if (network_mode(s) && other_users_present()) CleanupAndExit(kExitNormal);
    if (s.info.CompressionType == kTypeNone) CleanupAndExit(kExitNormal);
    refuse_archive_type("Packing");
}

}  // namespace runtime
