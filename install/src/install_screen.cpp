// The installer's program and its start screen: the title panel with the
// product header, the red Information panel whose help text follows the
// current field, and the routines that draw boxes and texts into them.

#include "install/install.h"

#include "installer.h"
#include "kit/controls.h"
#include "kit/screen_io.h"
#include "kit/wrap.h"
#include "platform/drives.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "shared/environment.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"
#include "shared/window_frames.h"

namespace install {

namespace {

// The notice lines of the title panel, rows 4 to 8.
constexpr std::string_view kNotice[5] = {
    "",
    "Keeps DOS programs packed in",
    "archives and runs them on demand,",
    "for one user or for many.",
    "",
};

}  // namespace

// The column counts from 1. In a window 25 columns wide, the 11 letters of "Information" start at
// (25 - 11) / 2 + 1 = 8, and an odd spare column falls to the right. Text as wide as the window or
// wider starts at column 1 and is passed on uncut. Nothing around the text is cleared, so a
// shorter text over a longer one needs the row blanked first.
void write_centred(kit::RawWindow& window, int row, std::string_view text, std::uint8_t attr) {
    const int length = static_cast<int>(text.size());
    const int col = length >= window.width() ? 1 : (window.width() - length) / 2 + 1;
    window.write_text(col, row, text, attr);
}

// All four bounds are inclusive. The inside is blanked first, so drawing a box also erases what it
// held; ClearCopyLines relies on this, with 0x77 for both colours so that the edges vanish into
// the grey.
void DrawPanelBox(kit::RawWindow& window, int left, int top, int right, int bottom,
                  std::uint8_t light, std::uint8_t dark) {
    for (int row = top; row <= bottom; ++row) {
        window.write_text(left, row, std::string(static_cast<std::size_t>(right - left + 1), ' '),
                          light);
    }
    // The view points at put's own parameter and is valid only until put returns.
    auto put = [&](int col, int row, char ch, std::uint8_t attr) {
        window.write_text(col, row, std::string_view(&ch, 1), attr);
    };
    for (int col = left + 1; col < right; ++col) {
        put(col, top, '\xC4', light);
        put(col, bottom, '\xC4', dark);
    }
    for (int row = top + 1; row < bottom; ++row) {
        put(left, row, '\xB3', light);
        put(right, row, '\xB3', dark);
    }
    // The edge loops leave the corners out. The right-hand corners are dark and the left-hand ones
    // light, which completes the raised look.
    put(right, top, '\xBF', dark);
    put(right, bottom, '\xD9', dark);
    put(left, top, '\xDA', light);
    put(left, bottom, '\xC0', light);
}

// At most the given number of lines is returned and text beyond them is dropped silently; empty
// text gives an empty list. The limit also ends the loop if a wrap takes nothing off the text.
std::vector<std::string> WrapTextToList(std::string_view text, int width, int lines) {
    std::vector<std::string> list;
    std::string rest(text);
    while (!rest.empty() && static_cast<int>(list.size()) < lines) {
        std::string line;
        std::string next;
        kit::WordWrap(rest, width, line, next);
        // Blanks left at a break would count as length and push the line off centre.
        list.push_back(shared::TrimBlanks(line));
        rest = std::move(next);
    }
    return list;
}

// Consumes HelpLines: the list is empty afterwards, so it must be filled before each call, and a
// call with an empty list just blanks the panel. Rows 5 to 10 lie inside the box's edges at 4 and
// 11, hence the limit of six lines.
void ShowHelpLines(InstallerState& state) {
    kit::RawWindow& panel = *state.InfoPanel;
    DrawPanelBox(panel, 2, 4, 24, 11, 0x4C, 0x40);
    for (std::size_t i = 0; i < state.HelpLines.size() && i < 6; ++i) {
        write_centred(panel, 5 + static_cast<int>(i), state.HelpLines[i], 0x4F);
    }
    state.HelpLines.clear();
}

// Must run before ShowInstallScreen and the copy phase, which use these windows without a null
// check.
void InitInstallWindows(InstallerState& state) {
    state.SourcePath = shared::AddBackslash(platform::current_directory());
    state.InstallDialogColors = shared::colors_with_edges(shared::MessageColors, 0x7A, 0x70, 0x7F);
    state.InstallTitleColors = shared::colors_with_edges(shared::MessageColors, 0x7A, 0x10, 0x19);
    state.InstallInfoColors = shared::colors_with_edges(shared::MessageColors, 0x7A, 0x40, 0x4C);
    state.TitlePanel = std::make_unique<kit::RawWindow>();
    state.InfoPanel = std::make_unique<kit::RawWindow>();
    state.ProgressWindow = std::make_unique<kit::RawWindow>();
    state.PathDialog = std::make_unique<kit::Dialog>();
    // Takes the same rectangle as the path dialog, and stays undrawn until ShowProgressFrame.
    shared::CreateRawWindow(*state.ProgressWindow, 4, 18, 75, 23, 0x70, true,
                            state.InstallDialogColors);
}

void ShowInstallScreen(InstallerState& state) {
    platform::console::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    platform::console::clear_window();
    kit::hide_cursor();
    shared::FillScreen(0xB0, 7, 0);

    kit::RawWindow& title = *state.TitlePanel;
    shared::CreateRawWindow(title, 4, 3, 44, 13, 0x1F, true, state.InstallTitleColors);
    // The separators enclose the five notice rows, 4 to 8; a longer notice needs the second one
    // moved down.
    shared::AddSeparatorLine(title, 3, state.InstallTitleColors);
    shared::AddSeparatorLine(title, 9, state.InstallTitleColors);
    title.draw();
    write_centred(title, 1, shared::TrimBlanks(state.InstallTitle), 0x1E);
    write_centred(title, 2, "- Installation Utility -", 0x1E);
    for (int i = 0; i < 5; ++i) write_centred(title, 4 + i, kNotice[i], 0x1F);

    kit::RawWindow& info = *state.InfoPanel;
    shared::CreateRawWindow(info, 51, 3, 75, 13, 0x4F, true, state.InstallInfoColors);
    info.draw();
    DrawPanelBox(info, 2, 1, 24, 3, 0x4C, 0x40);
    write_centred(info, 2, "Information", 0x4E);
    // The same box as in ShowHelpLines, which redraws it for each text; the two must keep equal
    // bounds.
    DrawPanelBox(info, 2, 4, 24, 11, 0x4C, 0x40);

    kit::Dialog& dialog = *state.PathDialog;
    shared::CreateDialogBox(dialog, 4, 18, 75, 23, state.InstallDialogColors, "", true, 5, false,
                            false);
    // The field edits the path in the state itself, so the copy phase later reads what was typed.
    auto source = std::make_unique<kit::StringField>(state.SourcePath, 127, '!');
    source->set_prompt("Enter the source drive and path........: ", 1, 2);
    source->place(1, 44, 28);
    dialog.add_control(std::move(source));
    auto destination = std::make_unique<kit::StringField>(state.DestinationPath, 127, '!');
    destination->set_prompt("Enter the destination drive and path...: ", 3, 2);
    destination->place(3, 44, 28);
    dialog.add_control(std::move(destination));
    dialog.protect(1, true);
    // 3 and 4 are the commands the buttons report, as in the Windows path dialog.
    dialog.add_control(std::make_unique<kit::PushButton>("O&k", 5, 26, 8, 3, true));
    dialog.add_control(std::make_unique<kit::PushButton>("&Cancel", 5, 37, 8, 4, false));
    // Both hooks hold a reference to the state, which must therefore stay where it is while the
    // dialog is in use.
    dialog.set_pre_edit([&state](kit::Dialog& d) { PathDialogPreEdit(state, d); });
    dialog.set_post_edit([&state](kit::Dialog& d) { PathDialogPostEdit(state, d); });
    if (dialog.status() != 0) {
        shared::SetColors(7, 0);
        shared::WriteAt(1, platform::console::where_row(),
                        "Init error: " + std::to_string(dialog.status()) + "\r\n");
        platform::terminate_program(1);
    }
    dialog.draw();
    platform::console::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
}

// The paths must be settled by the dialog before the copy starts. Only failed files change the
// exit code: files the user chose to skip still end in 0.
void InstallMain() {
    shared::DetectMultitaskers();
    InstallerState state;
    state.InstallTitle = "TORV Install v2.06 (08-29-94)";
    InitInstallWindows(state);
    ShowInstallScreen(state);
    RunPathDialog(state);
    CopyProgramFiles(state);
    shared::StopProgram(state.FailedFiles == 0 ? 0 : kExitFilesFailed);
}

}  // namespace install
