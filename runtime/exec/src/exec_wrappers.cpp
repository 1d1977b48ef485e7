// The exec wrappers and the outside archivers' runs on top of them.
//
// Every child of the launcher starts through one of five wrappers (plain,
// swapped, windowed, redirected, redirected and swapped), which leave the
// child's DOS start error and its whole return code in the two places the
// caller passes (LastDosError and LastExitCode of the run).
//
// RunArchiver adds what an archiver run needs around them. It chooses how the
// archiver runs from the swap policy of the run's direction: NO runs it
// unswapped, YES swapped, AUTO unswapped only while the largest free block is
// above the trip point configured for the direction, DEFAULT unswapped only
// while it is above the archiver's built-in trip point. Unswapped runs are
// windowed when the caller asks for it; swapped runs never are, since the
// windowed exec keeps the launcher in memory. Then a start error or a
// non-zero exit code ends the run with the message the code maps to, except
// that on an unpack PKUNZIP's codes 1 and 11 and ARJ's code 2 usually only
// mean the user declined to overwrite an existing file: those are put to the
// user first, and a Yes goes on. A code whose high byte is set (Ctrl-C, a
// critical error) is never such a warning, whatever its low byte.

#include "exec_wrappers.h"

#include <algorithm>
#include <climits>

#include "child_exec.h"
#include "child_launch.h"
#include "directories.h"
#include "error_path.h"
#include "message_numbers.h"
#include "platform/environment.h"
#include "platform/screen.h"
#include "redirected_exec.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "status_windows.h"
#include "windowed_exec.h"

namespace runtime {

namespace {

// The output window of windowed archiver runs, inside the windowed status
// layout's lower frame.
constexpr std::uint8_t kOutputLeft = 3;
constexpr std::uint8_t kOutputTop = 8;
constexpr std::uint8_t kOutputRight = 76;
constexpr std::uint8_t kOutputBottom = 22;
constexpr std::uint8_t kOutputAttribute = 0x70;

// The operation code of MapExitCodeToMessage for an archiver type and
// direction; PKUNZIP and PKZIP share the ZIP type.
std::uint8_t operation_of(std::uint8_t archiver_type, std::uint8_t direction) {
    switch (archiver_type) {
        case kTypeArj:
            return kOpArj;
        case kTypeLha:
            return kOpLha;
        default:
            return direction == kDirectionCompression ? kOpPkzip : kOpPkunzip;
    }
}

// The program name of an archiver type and direction, as its output is
// labelled on standard error.
const char* archiver_name(std::uint8_t archiver_type, std::uint8_t direction) {
    switch (archiver_type) {
        case kTypeArj:
            return "ARJ.EXE";
        case kTypeLha:
            return "LHA.EXE";
        default:
            return direction == kDirectionCompression ? "PKZIP.EXE" : "PKUNZIP.EXE";
    }
}

// The first part of the warning question; empty when the code is no
// confirmable warning of this archiver.
std::string warning_question(std::uint8_t archiver_type, std::uint16_t exit_code) {
    if (archiver_type == kTypeZip && (exit_code == 1 || exit_code == 11)) {
        return "PKUNZIP.EXE has reported an error #1 or an error #11.\r\rThis NORMALLY indicates "
               "that one or more files existed in the sub-directory when the compressed file was "
               "extracted, and PKUNZIP prompted you whether or not to ";
    }
    if (archiver_type == kTypeArj && exit_code == 2) {
        return "ARJ.EXE has reported an error #2 (fatal error).\r\rThis NORMALLY indicates that "
               "one or more files existed in the sub-directory when the compressed file was "
               "extracted, and ARJ prompted you whether or not to ";
    }
    return {};
}

// The exit code by which an archiver's unpack says that it kept files that
// were there (the whole return code: an archiver stopped by Ctrl-C never
// gives it).
std::uint16_t files_kept_code(std::uint8_t archiver_type) {
    return archiver_type == kTypeArj ? 2 : 1;
}

}  // namespace

void ExecPlain(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
               std::uint16_t& exit_code) {
    dos_error = run_unswapped_child(command, use_command_processor);
    exit_code = last_child_return_code();
}

void ExecSwapped(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
                 std::uint16_t& exit_code) {
    RunState& s = run_state();
    NewSwapFileName();
    dos_error = shared::RunWithMouseSaved(command, use_command_processor, shared::ExecStatusProc{},
                                          s.paths.SwapFileName);
    exit_code = last_child_return_code();
    shared::DeleteFileIfPresent(s.paths.ListingFileName);
}

void ExecWindowed(const std::string& command, bool use_command_processor,
                  std::uint8_t archiver_type, std::int16_t& dos_error, std::uint16_t& exit_code,
                  std::string* transcript) {
    // Every archiver type has the same output window.
    (void)archiver_type;
    dos_error = RunWindowedChild(command, use_command_processor, kOutputLeft, kOutputTop,
                                 kOutputRight, kOutputBottom, kOutputAttribute, transcript);
    exit_code = last_child_return_code();
}

void ExecRedirected(const std::string& command, bool use_command_processor,
                    const std::string& output_file, std::int16_t& dos_error,
                    std::uint16_t& exit_code) {
    dos_error = RunRedirectedChild(command, use_command_processor, output_file);
    exit_code = last_child_return_code();
}

void ExecRedirectedSwapped(const std::string& command, bool use_command_processor,
                           const std::string& swap_file_name, const std::string& output_file,
                           std::int16_t& dos_error, std::uint16_t& exit_code) {
    // The swap file's name goes on whole, as every other file's does.
    dos_error =
        RunRedirectedSwappedChild(command, use_command_processor, swap_file_name, output_file);
    exit_code = last_child_return_code();
}

bool RunArchiver(const std::string& command, std::uint8_t swap_policy, bool windowed,
                 std::uint8_t direction, std::uint8_t archiver_type, bool warnings_confirmable,
                 const std::string& status_text, std::uint8_t cleanup_kind, std::uint8_t exit_kind,
                 bool files_kept_expected) {
    RunState& s = run_state();
    std::string transcript;
    const std::int32_t free_memory = static_cast<std::int32_t>(
        std::min<std::uint32_t>(platform::largest_free_block(), INT32_MAX));
    if (archiver_runs_swapped(swap_policy, direction, archiver_type, s.settings_numbers,
                              free_memory)) {
        ShowStatus(status_text);
        ExecSwapped(command, false, s.LastDosError, s.LastExitCode);
    } else if (windowed) {
        ShowWindowedStatus(status_text);
        ExecWindowed(command, false, archiver_type, s.LastDosError, s.LastExitCode, &transcript);
    } else {
        ShowStatus(status_text);
        ExecPlain(command, false, s.LastDosError, s.LastExitCode);
    }
    ResetScreen();
    // A windowed archiver's output is gone with its window, and a box that
    // follows may say that it names the file at fault: what it wrote goes
    // on standard error with the boxes.
    if (s.LastDosError != 0 || s.LastExitCode != 0) {
        platform::report_child_output(archiver_name(archiver_type, direction), transcript);
    }

    const std::uint8_t operation = operation_of(archiver_type, direction);
    if (s.LastDosError != 0) {
        AbortRun(MapExitCodeToMessage(operation, kStartError, s.LastDosError), s.LastDosError,
                 cleanup_kind, exit_kind);
    }
    if (s.LastExitCode == 0) return false;
    if (files_kept_expected && direction == kDirectionDecompression &&
        s.LastExitCode == files_kept_code(archiver_type)) {
        return true;
    }

    if (warnings_confirmable && direction == kDirectionDecompression) {
        const std::string question = warning_question(archiver_type, s.LastExitCode);
        if (!question.empty()) {
            ShowBannerWindow();
            const std::string text =
                question +
                "overwrite the existing file(s).  If this was the case, you may safely continue "
                "program execution.  Please note that any files that you chose not to extract "
                "from the compressed file will be lost.  (See the Troubleshooting section of the "
                "file TUVKPRO.DOC for more information.)  Do you want to continue program "
                "execution now?";
            if (show_text_box(" Error! ", text, 2) == shared::kTextBoxYes) {
                ResetScreen();
                return true;
            }
        }
    }
    AbortRun(MapExitCodeToMessage(operation, kExitCode, static_cast<std::int16_t>(s.LastExitCode)),
             static_cast<std::int16_t>(s.LastExitCode), cleanup_kind, exit_kind);
}

}  // namespace runtime
