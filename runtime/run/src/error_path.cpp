#include "error_path.h"

#include "exit_path.h"
#include "kit/window.h"
#include "message_library.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/screen_draw.h"
#include "shared/window_colors.h"
#include "shared/window_frames.h"

namespace runtime {

namespace {

// The banner window's second line, under the banner itself.
constexpr const char* kBannerSecondLine = "Compressed program launcher";

}  // namespace

void ShowBannerWindow() {
    // The window stays on the screen until the next screen reset clears it;
    // the previous one is dropped first so that nothing is put back over the
    // new backdrop.
    // It is never destroyed at exit, where putting back the screen under it
    // would overwrite the final screen.
    static kit::RawWindow* banner = nullptr;
    delete banner;
    banner = nullptr;
    platform::set_cursor_shape(platform::kCursorHidden);
    shared::FillScreen(176, 7, 0);
    banner = new kit::RawWindow();
    shared::CreateRawWindow(*banner, 3, 3, 76, 4, 0x1F, true, shared::MainColors);
    banner->draw();
    banner->write_text(30, 1, run_state().paths.Banner, 0x1F);
    banner->write_text(27, 2, kBannerSecondLine, 0x1F);
}

void ShowMessageNumber(MessageNumber number, std::int16_t code, const std::string& detail) {
    ShowBannerWindow();
    if (is_built_in_message(number)) {
        const RunState& s = run_state();
        BuiltInContext context;
        context.ArchivePath = s.paths.ArchivePath;
        context.InformationFilePath = s.paths.InformationFilePath;
        context.ProgramConcurrentAccess = s.info.ProgramConcurrentAccess;
        context.DiskSpaceNeeded = s.DiskSpaceNeeded;
        context.RefusedTailLength = s.RefusedTailLength;
        context.DiskSpaceAvailable = s.DiskSpaceAvailable;
        context.OutputReaderGone = platform::output_reader_gone();
        show_text_box(" Error! ", built_in_message_text(number, code, context));
    } else {
        ShowLibraryMessage(number, detail);
    }
    ResetScreen();
}

void MapRuntimeErrorToMessage(int runtime_error_code) {
    ShowMessageNumber(runtime_error_message_number(runtime_error_code), 0);
}

void AbortRun(MessageNumber number, std::int16_t code, std::uint8_t cleanup_kind,
              std::uint8_t exit_kind, const std::string& detail) {
    if (number == kNoMessage) {
        ResetScreen();
    } else {
        ShowMessageNumber(number, code, detail);
    }
    switch (cleanup_kind) {
        case kCleanupCompression:
            DeleteCompressionSignal();
            break;
        case kCleanupDecompression:
            DeleteDecompressionSignal();
            break;
        case kCleanupListing:
            DeleteDirectoryListing();
            break;
        default:
            break;
    }
    // The quiet end is the normal end of a packing-and-unpacking-only run.
    run_state().exit_code = number == kNoMessage ? 0 : 2;
    CleanupAndExit(exit_kind);
}

void stop_with_message(MessageNumber number) {
    ShowMessageNumber(number, 0);
    shared::StopProgram(1);
}

}  // namespace runtime
