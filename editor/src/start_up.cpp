// Start-up and shut-down of the editor: the home directory and the two fixed
// file paths, the help window, the desktop with its status line, the about
// box, the settings, the main menu, and the command line, which may open an
// information file at once or run the signal-file clean-up and end.

#include <algorithm>
#include <cstdio>

#include "editor/editor.h"
#include "editor_state.h"
#include "kit/screen_io.h"
#include "platform/clock.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/usage.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

constexpr const char* kUsageText =
    "TVFPRO: edits the information files (NAME.TVD) of Tuvik Pro and its settings file.\n"
    "\n"
    "Usage: TVFPRO [NAME | /CLEANUP]\n"
    "  NAME       open the information file NAME (.TVD is added when NAME has no\n"
    "             extension); a new file of that name when there is none\n"
    "  /CLEANUP   delete the signal files left in the home directory, after the\n"
    "             clean-up password when one is set\n"
    "  /?, /H, -h, --help   show this text\n";

constexpr const char* kDefaultStatusText = "TVF Editor Pro - information files for Tuvik Pro";

std::string trim_controls(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) <= 32) ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32) --b;
    return std::string(text.substr(a, b - a));
}

// The desktop's bottom frame row and the column where the status text starts.
int status_row() {
    return state().desktop->frame_y2();
}
int status_col() {
    return state().desktop->frame_x1() + 3;
}

}  // namespace

bool file_exists(std::string_view dos_path) {
    if (dos_path.empty()) return false;
    std::uint8_t attr = 0;
    if (platform::get_attributes(dos_path, attr) != platform::kDosOk) return false;
    return (attr & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
}

void split_path(std::string_view path, std::string& directory, std::string& name,
                std::string& extension) {
    const std::size_t cut = path.find_last_of("\\:");
    directory = cut == std::string_view::npos ? "" : std::string(path.substr(0, cut + 1));
    const std::string_view rest = cut == std::string_view::npos ? path : path.substr(cut + 1);
    const std::size_t dot = rest.rfind('.');
    name = std::string(rest.substr(0, dot));
    extension = dot == std::string_view::npos ? "" : std::string(rest.substr(dot));
}

void SetEditorPaths() {
    EditorState& s = state();
    std::string home = platform::get_environment("TUVKPRO");
    if (home.empty()) home = "C:\\TUVKPRO\\";
    if (!shared::DirectoryExists(home)) home = platform::current_directory();
    // A home directory ending in ":" gets its backslash too, as the launcher
    // gives it one, so that both programs use the same files.
    if (home.empty() || home.back() != '\\') home += '\\';
    s.HomeDirectory = home;
    s.SettingsFilePath = home + "TUVKPRO" + ".INI";
    s.HelpFilePath = home + "TVFPRO.HLP";
}

void ShowDesktop() {
    EditorState& s = state();
    s.desktop = std::make_unique<kit::RawWindow>();
    shared::CreateTitleBackground(*s.desktop, "Tuvik Professional  ", true);
    kit::RawWindow& d = *s.desktop;
    const std::uint8_t mono = shared::BackdropColors[7];
    const int bottom = d.frame_height() - 1;
    const int right = d.frame_width() - 1;
    d.add_frame_text(right - 14, bottom, " [  ] = Help ", kit::ColorPair{0x0F, mono});
    d.add_frame_text(right - 12, bottom, "F1", kit::ColorPair{0x0A, mono});
    d.draw_frame_texts();
    SetStatusText("");
}

void SetStatusText(std::string_view text) {
    EditorState& s = state();
    if (!s.desktop) return;
    const std::string shown = text.empty() ? std::string(kDefaultStatusText) : std::string(text);
    const std::uint8_t mono = shared::BackdropColors[7];
    const bool colour = !kit::monochrome_screen();
    // The line gives its cells back to the frame first, up to the help
    // notice: the old text, and whatever a list editor's memo wrote there
    // (its line and column figures), so nothing of either is left over.
    const std::uint8_t line_attr = colour ? shared::BackdropColors[shared::kDarkEdgeColor] : mono;
    const int help_col = s.desktop->frame_x2() - 14;
    for (int col = status_col(); col < help_col; ++col) {
        kit::put_char(col, status_row(), 0xC4, line_attr);
    }
    kit::put_text(status_col(), status_row(), shown, colour ? 0x07 : mono);
    s.status_text = shown;
}

void ShowEditorAboutBox() {
    shared::ShowAboutBox("TVF Editor Professional For DOS", kVersionText, 5);
}

std::string ReadEditorCommandLine(int argc, char** argv) {
    EditorState& s = state();
    if (argc < 2) return {};
    const std::string argument = platform::ascii_upper(trim_controls(argv[1]));
    if (argument.empty()) return {};
    if (argument == "/CLEANUP") {
        files::ReadSettingsFile(s.settings, s.HomeDirectory);
        // A refused clean-up (wrong password, or No to the warning) is not a success.
        shared::StopProgram(SignalFileCleanup() ? 0 : 1);
    }
    std::string name = platform::ascii_upper(platform::full_dos_path(argument));
    if (name.find('.') == std::string::npos) name += std::string(".") + "TVD";
    if (!file_exists(name)) {
        std::string directory, base, extension;
        split_path(name, directory, base, extension);
        name = s.HomeDirectory + base + extension;
    }
    return name;
}

void EditorMain(int argc, char** argv) {
    EditorState& s = state();
    // A request for the usage is answered before the screen or any file is
    // touched, so it never becomes the name of a new information file.
    if (argc > 1 && shared::AsksForUsage(argv[1])) {
        std::fputs(kUsageText, stdout);
        shared::StopProgram(1);
    }
    SetEditorPaths();
    CreateHelpWindow();
    ShowDesktop();
    if (!platform::fast_clock()) ShowEditorAboutBox();
    files::ReadSettingsFile(s.settings, s.HomeDirectory);
    CreateMainMenu();
    files::SetInformationDefaults(s.info, level());
    s.OpenFileName = ReadEditorCommandLine(argc, argv);
    if (!s.OpenFileName.empty()) {
        bool read = true;
        if (file_exists(s.OpenFileName)) {
            s.info.OpenFileName = s.OpenFileName;
            // A name that is no plain file was told in a box: the main menu follows.
            read = files::ReadInformationFile(s.info);
        } else {
            s.info.InformationFilePath = s.OpenFileName;
        }
        if (read) EditInformationFile();
    }
    RunMainMenu();
    DisposeHelpWindow();
    if (s.main_menu && s.main_menu->visible()) s.main_menu->erase();
    s.main_menu.reset();
    s.settings_menu.reset();
    shared::StopProgram(0);
}

}  // namespace editor
