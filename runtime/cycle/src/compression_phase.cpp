// The compression phase: the end of every run that got as far as the
// program. The last user packs the tree again with ARJ, LHA, PKZIP, Crush or
// the internal ZIP engine, the archive is tested when asked, and the run
// ends.
//
// Other users. In network mode the packing signal (.CSF) is taken first,
// with create-new, and only then does the run look for other users' in-use
// files. A user starting meanwhile either sees the .CSF and is refused, or
// made its in-use file before the look and is seen, so nobody runs while
// the tree is packed. A run that finds another user, or finds the .CSF
// already taken by a user still deciding, leaves the tree unpacked for the
// others and ends without a word, as a user who is not the last one does.
//
// The outside archivers' move commands delete what they pack; the adapters
// that stand for them pack into a temporary archive and test it before they
// remove anything. The internal engine's pack is read back entry by entry
// before the tree's files go (zip_pack_glue.cpp).

#include "child_launch.h"
#include "cycle.h"
#include "directories.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "phase_questions.h"
#include "phase_shared.h"
#include "platform/lifetime.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "signal_files.h"
#include "status_windows.h"
#include "update_mode.h"
#include "zip_glue.h"

namespace runtime {

namespace {

// The options in switch form, rewritten once per run.
void rewrite_options(RuntimeInformation& r) {
    const std::uint8_t type = r.CompressionType;
    if (!r.CompressionOptions.empty()) {
        if (type == kTypeLha) {
            r.CompressionOptions = "/" + r.CompressionOptions + " ";
        } else if (type == kTypeArj || type == kTypeZip) {
            r.CompressionOptions = "-" + r.CompressionOptions + " ";
        }
    }
    if (type == kTypeArj && !r.ARJCompressionOptions.empty()) {
        r.ARJCompressionOptions = "-" + r.ARJCompressionOptions + " ";
    }
    if (type == kTypeZip && !r.ZIPCompressionOptions.empty()) {
        r.ZIPCompressionOptions = "-" + r.ZIPCompressionOptions + " ";
    }
    if (type == kTypeLha && !r.LHACompressionOptions.empty()) {
        r.LHACompressionOptions = "/" + r.LHACompressionOptions + " ";
    }
}

// The span switch of a floppy ZIP archive and, with DOS verify, its "v".
void add_span_switch(RuntimeInformation& r) {
    static const char* const kSpan[] = {"-&w ", "-&f ", "-&u ", "-&fl ", "-&ul "};
    r.ZIPCompressionOptions += kSpan[r.FloppyFormat <= 4 ? r.FloppyFormat : 0];
    if (r.FloppyDosVerify) {
        std::string& o = r.ZIPCompressionOptions;
        const std::size_t first = o.find_first_not_of(' ');
        const std::size_t last = o.find_last_not_of(' ');
        o = first == std::string::npos ? std::string() : o.substr(first, last - first + 1);
        o += "v ";
    }
}

struct PackCommand {
    std::string line;
    const char* status = "";
};

PackCommand pack_command(const RunState& s, const std::string& p, const std::string& n) {
    const RuntimeInformation& r = s.info;
    PackCommand c;
    switch (r.CompressionType) {
        case kTypeArj:
            c.line = p + "ARJ.EXE m -r -jf -js " + (r.TestTemporaryArchive ? "-jt " : "") +
                     r.CompressionOptions + r.ARJCompressionOptions + n + " *.*";
            c.status = "Compressing program using ARJ.  Please wait!";
            break;
        case kTypeLha:
            c.line = p + "LHA.EXE m /r2x1z2 " + r.CompressionOptions + r.LHACompressionOptions + n +
                     " *.*";
            c.status = "Compressing program using LHA.  Please wait!";
            break;
        case kTypeZip:
            c.line =
                p + (s.settings.SubdirectoryDeletion ? "PKZIP.EXE -m -rp " : "PKZIP.EXE -m- -rp ") +
                r.CompressionOptions + r.ZIPCompressionOptions + n + " *.*";
            c.status = "Compressing program using PKZIP.  Please wait!";
            break;
        default:
            break;
    }
    return c;
}

[[noreturn]] void end_run() {
    DeleteCompressionSignal();
    CleanupAndExit(kExitNormal);
}

void test_archive(RunState& s, const std::string& n) {
    const RuntimeInformation& r = s.info;
    std::string p;
    if (r.CompressionType == kTypeZip) p = locate_or_abort(4, 42, kCleanupNone);
    ChangeToArchiveDir();
    std::string line;
    const char* status = "";
    switch (r.CompressionType) {
        case kTypeArj:
            line = s.settings.ARJPath + "ARJ.EXE t " + n;
            status = "Testing archive integrity using ARJ.  Please wait!";
            break;
        case kTypeLha:
            line = s.settings.LHAPath + "LHA.EXE t " + n;
            status = "Testing archive integrity using LHA.  Please wait!";
            break;
        case kTypeZip:
            line = p + "PKUNZIP.EXE -t " + n;
            status = "Testing archive integrity using PKUNZIP.  Please wait!";
            break;
        default:
            ShowBannerWindow();
            show_text_box(" Error! ",
                          "Internal ZIP does not currently support the \"Test Archive "
                          "Integrity\" feature.");
            ResetScreen();
            return;
    }
    RunArchiver(line, s.settings.DecompressionSwap, s.settings.WindowedDecompression != 0,
                kDirectionDecompression, r.CompressionType, false, status, kCleanupCompression,
                kExitNormal);
}

}  // namespace

void CreateCompressionSignal() {
    RunState& s = run_state();
    if (!network_mode(s) || holding_pack_signal()) return;
    if (signal_present(s.paths.CompressionSignalName)) AbortRun(7, 0, kCleanupNone, kExitNormal);
    if (!take_pack_signal()) AbortRun(7, 0, kCleanupNone, kExitNormal);
}

[[noreturn]] void CompressArchive() {
    RunState& s = run_state();
    RuntimeInformation& r = s.info;
    const std::uint8_t type = r.CompressionType;
    if (r.QueryOption) {
        if (type != kTypeZip || !(r.SelectiveExtraction || r.SelectiveExclusion)) {
            QueryForCompression();
        }
        if (type == kTypeZip && r.FloppyArchive) PromptFirstDiskette();
    }
    std::string p;
    if (type == kTypeArj) p = locate_or_abort(0, 3, kCleanupNone);
    if (type == kTypeLha) p = locate_or_abort(2, 26, kCleanupNone);
    if (type == kTypeZip) p = locate_or_abort(3, 44, kCleanupNone);
    const std::string n = archive_file_name(s, type);
    if ((type == kTypeArj || type == kTypeLha) && r.UpdateOption) {
        AbortRun(52, 0, kCleanupNone, kExitNormal);
    }
    CreateCompressionSignal();
    // From here on a stop waits for the run's end: the archive is written
    // whole and the packed files removed before the run ends by the signal.
    platform::hold_stop_requests();
    rewrite_options(r);
    if (type == kTypeIntZip || type == kTypeZip) ApplyUpdateMode(n);
    if (type == kTypeZip && r.FloppyArchive) add_span_switch(r);
    const PackCommand command = pack_command(s, p, n);
    ChangeToParentDir();
    if (type != kTypeZip || !r.FloppyArchive) ClearFileAttributes(n);
    if (type == kTypeIntZip) {
        CompressWithInternalZip(s.cycle, n);
        if (r.UpdateOption && !r.FloppyArchive) {
            ClearFileAttributes(n);
            UpdateWithInternalZip(s.cycle, n);
        }
    } else {
        RunArchiver(command.line, s.settings.CompressionSwap, s.settings.WindowedCompression != 0,
                    kDirectionCompression, type, false, command.status, kCleanupCompression,
                    kExitNormal);
    }
    if (r.TestArchiveIntegrity && !r.FloppyArchive) test_archive(s, n);
    end_run();
}

[[noreturn]] void CompressWithCrush(std::uint8_t type) {
    RunState& s = run_state();
    const RuntimeInformation& r = s.info;
    if (r.QueryOption) QueryForCompression();
    struct Needed {
        const char* program;
        MessageNumber message;
        const char* switch_text;
    };
    const Needed needed = type == kTypeArj   ? Needed{"ARJ.EXE", 4, "-j "}
                          : type == kTypeLha ? Needed{"LHA.EXE", 27, "-l "}
                                             : Needed{"PKZIP.EXE", 45, ""};
    if (!found_for_crush(needed.program)) AbortRun(needed.message, 0, kCleanupNone, kExitNormal);
    const std::string n = archive_file_name(s, type);
    if (r.UpdateOption) AbortRun(52, 0, kCleanupNone, kExitNormal);
    CreateCompressionSignal();
    platform::hold_stop_requests();  // as in CompressArchive
    const std::string command =
        s.settings.CrushPath + "CRUSH.EXE -m -r " + needed.switch_text + n + " *.*";
    ChangeToParentDir();
    ClearFileAttributes(n);
    RunArchiver(command, s.settings.CompressionSwap, false, kDirectionCompression, type, false,
                "Compressing program using Crush.  Please wait!", kCleanupCompression, kExitNormal);
    end_run();
}

void CompressProgram() {
    RunState& s = run_state();
    const RuntimeInformation& r = s.info;
    ResetScreen();
    if (network_mode(s)) {
        // The .CSF first, then the look for other users; a .CSF another user
        // holds means that user is still here.
        if (r.CompressionType != kTypeNone && !take_pack_signal()) CleanupAndExit(kExitNormal);
        if (other_users_present()) CleanupAndExit(kExitNormal);
    }
    if (r.CompressionType == kTypeNone) CleanupAndExit(kExitNormal);
    if (r.UseCrush && r.CompressionType != kTypeIntZip) CompressWithCrush(r.CompressionType);
    CompressArchive();
}

}  // namespace runtime
