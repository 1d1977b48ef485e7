// The program picker and the start of the information-file editor.
//
// Started without a program name, the launcher shows one push button per
// information file of the home directory: a left press (or Enter) runs that
// program, a right press opens the editor on it, F2 opens the editor for a
// new file, Esc and the close box end the launcher quietly. After every
// editor run the picker is built anew from the directory, so files the editor
// created or deleted appear or disappear.
//
// The buttons hold at most 54 names (nine rows by six columns). A name the
// launcher could not hand on whole (one with a blank, a control or non-ASCII
// byte, or a character DOS refuses in names) gets no button: it would reach
// the information-file reader or the editor's command line as another name.
// Names are shown upper-cased, as DOS names are; two host files that differ
// only in case are one DOS name and get one button. A name wider than its
// button is cut on the button only; the whole name is what runs.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "key_values.h"
#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/window.h"
#include "launcher_steps.h"
#include "message_numbers.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "runtime_records.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_colors.h"
#include "shared/window_frames.h"

namespace runtime {

namespace {

constexpr std::size_t kMaxPickerNames = 54;
constexpr int kButtonWidth = 10;
constexpr int kFirstRow = 2;
constexpr int kLastRow = 18;
constexpr int kRowStep = 2;
constexpr int kFirstColumn = 2;
constexpr int kColumnStep = 12;

// Commands of the picker's own.
constexpr std::uint16_t kCommandRun = 200;
constexpr std::uint16_t kCommandEdit = 201;
constexpr std::uint16_t kCommandNew = 202;
constexpr std::uint16_t kKeyF2 = 0x3C00;

// The largest free block above which the editor runs without swapping.
constexpr std::uint32_t kEditorUnswappedMemory = 450000;

constexpr const char* kPickerHint =
    " Left mouse button = Run,   Right mouse button = Edit,   F2 = New ";
constexpr const char* kBackdropLine = " Choose a program ";

// True for a name the launcher can pass on as it stands: printable ASCII
// without blanks and without the characters DOS refuses in a file name.
bool dos_can_show(const std::string& name) {
    if (name.empty()) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) return false;
        if (std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) !=
            std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The picker's dialog and the names behind its buttons (one per control, in
// the order the buttons were added).
struct PickerDialog {
    std::unique_ptr<kit::Dialog> dialog;
    std::vector<std::string> names;
};

// A text with leading and trailing blanks and control characters removed.
std::string trim_name(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

// The frame texts of the backdrop: the fixed line on its bottom edge.
void make_backdrop(kit::RawWindow& backdrop) {
    shared::CreateTitleBackground(backdrop, "Tuvik Professional  ", false);
    const std::uint8_t mono = shared::BackdropColors[7];
    backdrop.add_frame_text(3, backdrop.frame_height() - 1, kBackdropLine,
                            kit::ColorPair{0x07, mono});
    backdrop.draw();
}

void restore_binding(kit::CommandProcessor& commands, std::uint16_t key, std::uint16_t command) {
    if (command == kit::kCmdNone) {
        commands.remove_command(key);
    } else {
        commands.add_command(key, command);
    }
}

// The names of the information files in the home directory, sorted: the
// first 54 the directory search finds.
std::vector<std::string> CollectInformationFiles() {
    const RunState& s = run_state();
    std::vector<std::string> names;
    platform::SearchRecord found;
    platform::DirectorySearch search;
    const std::uint8_t ordinary = platform::kAttrReadOnly | platform::kAttrArchive;
    for (std::int16_t result = search.find_first(s.paths.TUVKPROPath + "*.TVD", ordinary, found);
         result == 0 && names.size() < kMaxPickerNames; result = search.find_next(found)) {
        if ((found.attr & platform::kAttrDirectory) != 0) continue;
        const std::size_t dot = found.name.rfind('.');
        const std::string name = upper(found.name.substr(0, dot));
        if (!dos_can_show(name)) continue;
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at != names.end() && *at == name) continue;
        names.insert(at, name);
    }
    return names;
}

void AddPickerButton(kit::Dialog& dialog, const std::string& name, int& row, int& column) {
    // "&" marks a hot letter on a button; doubled it stands for itself.
    std::string label;
    for (const char ch : name.substr(0, kButtonWidth))
        label += ch == '&' ? "&&" : std::string(1, ch);
    auto button =
        std::make_unique<kit::PushButton>(label, row, column, kButtonWidth, kCommandRun, false);
    button->set_help_index(0);
    dialog.add_control(std::move(button));
    row += kRowStep;
    if (row > kLastRow) {
        row = kFirstRow;
        column += kColumnStep;
    }
}

// Builds the picker from the directory; false when there is no name to show.
bool OpenPickerDialog(PickerDialog& picker) {
    const RunState& s = run_state();
    std::vector<std::string> names = CollectInformationFiles();
    if (names.empty()) return false;
    picker.dialog = std::make_unique<kit::Dialog>();
    kit::Dialog& dialog = *picker.dialog;
    shared::CreateDialogBox(dialog, 4, 4, 77, 22, shared::MainColors, " " + s.paths.Banner + " ",
                            true, 3, false, true);
    const std::string hint = kPickerHint;
    dialog.add_frame_text((dialog.frame_width() - static_cast<int>(hint.size())) / 2,
                          dialog.frame_height() - 1, hint, dialog.frame_colors());
    int row = kFirstRow;
    int column = kFirstColumn;
    for (const std::string& name : names) AddPickerButton(dialog, name, row, column);
    picker.names = std::move(names);
    if (dialog.status() != 0) {
        shared::ShowMessageBox(" Error! ", "Could not initialize dialog box!");
        shared::StopProgram(1);
    }
    return true;
}

}  // namespace

void StartEditor(const std::string& argument) {
    RunState& s = run_state();
    s.paths.EditorPath = s.paths.TUVKPROPath + "TVFPRO.EXE";
    std::string command = s.paths.EditorPath;
    if (!argument.empty()) command += " " + argument;
    if (!file_exists(s.paths.EditorPath)) stop_with_message(53);
    if (platform::largest_free_block() > kEditorUnswappedMemory) {
        ExecPlain(command, false, s.LastDosError, s.LastExitCode);
    } else {
        ExecSwapped(command, false, s.LastDosError, s.LastExitCode);
    }
    if (s.LastDosError != 0) {
        AbortRun(MapExitCodeToMessage(kOpProgram, kStartError, s.LastDosError), s.LastDosError,
                 kCleanupNone, kExitChildFailed);
    }
    if (s.LastExitCode != 0) {
        const auto code = static_cast<std::int16_t>(s.LastExitCode);
        AbortRun(MapExitCodeToMessage(kOpProgram, kExitCode, code), code, kCleanupNone,
                 kExitChildFailed);
    }
}

std::string PickProgram() {
    std::string result;
    kit::RawWindow backdrop;
    make_backdrop(backdrop);

    PickerDialog picker;
    if (!OpenPickerDialog(picker)) {
        StartEditor("");
        if (!OpenPickerDialog(picker)) shared::StopProgram(0);
    }

    // The right button and F2 belong to the picker only: left bound, they
    // would answer the first button of every later box of the run (a right
    // press would say Yes to overwriting a file), so the kit's own bindings
    // come back when the picker ends.
    kit::CommandProcessor& commands = kit::dialog_commands();
    const std::uint16_t saved_right = commands.command_for(kit::kKeyRightPress);
    const std::uint16_t saved_f2 = commands.command_for(kKeyF2);
    commands.add_command(kit::kKeyRightPress, kCommandEdit);
    commands.add_command(kKeyF2, kCommandNew);

    // Closes the picker, runs the editor and shows the picker anew.
    const auto edit_and_reopen = [&](const std::string& argument) {
        picker.dialog->erase();
        picker.dialog.reset();
        backdrop.erase();
        StartEditor(argument);
        backdrop.draw();
        if (!OpenPickerDialog(picker)) shared::StopProgram(0);
    };

    for (bool done = false; !done;) {
        kit::Dialog& dialog = *picker.dialog;
        dialog.process();
        switch (dialog.last_command()) {
            case kCommandRun: {
                const int index = dialog.current_index();
                if (index >= 0 && index < static_cast<int>(picker.names.size())) {
                    result = trim_name(picker.names[static_cast<std::size_t>(index)]);
                }
                done = true;
                break;
            }
            case kCommandEdit:
                for (int index = 0; index < static_cast<int>(picker.names.size()); ++index) {
                    const kit::Control* control = dialog.control(index);
                    if (control == nullptr ||
                        !control->contains(dialog, dialog.mouse_col(), dialog.mouse_row())) {
                        continue;
                    }
                    edit_and_reopen(trim_name(picker.names[static_cast<std::size_t>(index)]));
                    break;
                }
                break;
            case kCommandNew:
                edit_and_reopen("");
                break;
            case kit::kCmdAccept:
            case kit::kCmdCancel:
            case kit::kCmdQuit:
                done = true;
                break;
            case kit::kCmdHotSpot:
                if (dialog.hot_spot_code() == shared::kHotSpotClose) {
                    shared::FlushKey();
                    done = true;
                }
                break;
            default:
                break;
        }
    }

    restore_binding(commands, kit::kKeyRightPress, saved_right);
    restore_binding(commands, kKeyF2, saved_f2);
    if (picker.dialog->visible()) picker.dialog->erase();
    picker.dialog.reset();
    ResetScreen();
    return result;
}

}  // namespace runtime
