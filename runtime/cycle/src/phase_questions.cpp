// The questions before packing: the compression query and the diskette
// prompts of a floppy archive set. A No ends the run through the exit path.

#include "phase_questions.h"

#include "archive_keeping.h"
#include "error_path.h"
#include "exit_path.h"
#include "phase_shared.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"

namespace runtime {

namespace {

// The body of every question: banner, the text in the launcher's box with
// "&Yes" and "&No", then a cleared screen. True for Yes.
bool ask(const std::string& title, const std::string& text) {
    ShowBannerWindow();
    const std::uint8_t answer = show_text_box(title, text, 2);
    ResetScreen();
    return answer == shared::kTextBoxYes;
}

std::string program_path() {
    const RuntimeInformation& info = run_state().info;
    return info.ProgramDrive + info.ProgramDirectory + "\\" + info.ProgramName;
}

}  // namespace

void QueryForCompression() {
    RunState& s = run_state();
    std::string extension;
    switch (s.info.CompressionType) {
        case kTypeArj:
            extension = ".ARJ ";
            break;
        case kTypeZip:
        case kTypeIntZip:
            extension = ".ZIP ";
            break;
        case kTypeLha:
            extension = ".LZH ";
            break;
        default:
            break;
    }
    const std::string text =
        "All files for the program " + program_path() + " will be compressed to the file " +
        s.paths.ArchivePath + extension +
        "if you answer Y (Yes) to the question below.  If you answer N (No), Tuvik Professional "
        "will not compress this program.\r\rDo you wish to continue?";
    if (ask(" Query For Compression ", text)) return;
    // The archive kept from the unpack of an update-mode run would be stale
    // once the tree is left unpacked.
    if (KeptArchiveGoes(s.info, s.cycle.unpacked_whole)) {
        shared::DeleteFileIfPresent(s.paths.ArchivePath + ".ZIP");
    }
    CleanupAndExit(kExitNormal);
}

void PromptFirstDiskette() {
    const RuntimeInformation& info = run_state().info;
    const std::string text =
        "Insert the first diskette in the archive set that will be used to store the program " +
        program_path() + ".\r\rPlace this diskette in drive " + info.CompressedFileDrive +
        ".  The inserted diskette will be erased, and all existing data on the floppy disk will "
        "be lost.\r\rDo you wish to continue?";
    if (!ask(" Insert Floppy Diskette ", text)) CleanupAndExit(kExitNormal);
}

void PromptLastDiskette() {
    const RuntimeInformation& info = run_state().info;
    const std::string text =
        "Insert the last diskette in the archive set for the program " + program_path() +
        " in drive " + info.CompressedFileDrive +
        ".\r\rIf this is the first time you are executing this program using floppy compression, "
        "or if the program was left uncompressed the last time it was used, insert a BLANK, "
        "FORMATTED floppy diskette in the drive.\r\rDo you wish to continue?";
    if (!ask(" Insert Floppy Diskette ", text)) CleanupAndExit(kExitNormal);
}

}  // namespace runtime
