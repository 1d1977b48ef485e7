// The copy phase: the files one at a time under a progress bar; in generic
// mode every plain file of the source directory, for a known product its
// file list, with a question before its settings file is replaced and the
// Windows directories asked for the files that go there.

#include <memory>

#include "installer.h"
#include "kit/controls.h"
#include "kit/screen_io.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/lifetime.h"
#include "shared/dos_files.h"
#include "shared/environment.h"
#include "shared/message_boxes.h"
#include "shared/window_frames.h"

namespace install {

namespace {

constexpr int kBarColumn = 11;
constexpr int kBarRow = 4;
constexpr int kBarCells = 50;

// The plain files of a directory (no hidden, system or directory entries)
// that generic mode installs: the installer's own program, run from the
// source, is not one of them (a DOS installer removes its INSTALL.EXE from
// the destination afterwards; this one is never copied).
std::vector<std::string> plain_files(const std::string& directory) {
    std::vector<std::string> names;
    platform::DirectorySearch search;
    platform::SearchRecord record;
    std::int16_t error = search.find_first(directory + "\\*.*", platform::kAttrArchive, record);
    while (error == platform::kDosOk) {
        if ((record.attr & (platform::kAttrDirectory | platform::kAttrHidden |
                            platform::kAttrSystem | platform::kAttrVolume)) == 0 &&
            !platform::is_running_program(directory + "\\" + record.name)) {
            names.push_back(record.name);
        }
        error = search.find_next(record);
    }
    return names;
}

// A file's path in a folder; a drive root ("C:\\") already ends in its backslash.
std::string in_folder(const std::string& folder, std::string_view name) {
    return folder + (!folder.empty() && folder.back() == '\\' ? "" : "\\") + std::string(name);
}

void show_help(InstallerState& state, std::string_view text) {
    state.HelpLines = WrapTextToList(text, 19, 6);
    ShowHelpLines(state);
}

// One file under the bar: its two lines, the copy, a message on failure,
// which the count of failed files keeps for the end.
void copy_with_progress(InstallerState& state, const std::string& source,
                        const std::string& destination) {
    ClearCopyLines(state);
    write_centred(*state.ProgressWindow, 1, "Copying file " + source, 0x71);
    write_centred(*state.ProgressWindow, 2, "To " + destination, 0x71);
    std::uint8_t status = kSameFileNone;
    const std::uint16_t result = CopyOneFile(source, destination, status);
    if (result != kCopied || status != kSameFileNone) {
        ReportCopyError(source, destination, result, status);
        ++state.FailedFiles;
    }
}

// Keeps the settings file that is about to be replaced under the first free
// backup name. False (after a message) when it could not be kept: the file
// is then not replaced.
bool back_up_settings_file(InstallerState& state, const std::string& settings) {
    const std::string backup = FreeBackupName(settings);
    if (backup.empty()) {
        shared::ShowMessageBox(
            " Error! ", "No name is free for a copy of " + settings + ", so it was not replaced.");
        return false;
    }
    std::uint8_t status = kSameFileNone;
    std::uint16_t result = CopyOneFile(settings, backup, status);
    // The backup's name reaches the disk before the new file takes the
    // settings file's name in the same folder: a file system that kept the
    // second rename and lost the first would lose the user's settings.
    if (result == kCopied && status == kSameFileNone &&
        platform::sync_folder_of(backup) != platform::kDosOk) {
        result = kWriteError;
    }
    if (result != kCopied || status != kSameFileNone) {
        ReportCopyError(settings, backup, result, status);
        return false;
    }
    state.SettingsBackups.push_back(backup);
    return true;
}

// The closing message: whether every file arrived, and where a replaced
// settings file was kept.
std::string closing_text(const InstallerState& state, std::int32_t count) {
    std::string text;
    const std::int32_t skipped = static_cast<std::int32_t>(state.SkippedFiles.size());
    if (state.FailedFiles == 0 && skipped == 0) {
        text = "The installation process is complete.";
    } else if (state.FailedFiles == 0) {
        text = "The installation is not complete: " + std::to_string(skipped) + " of " +
               std::to_string(count) + (count == 1 ? " file " : " files ") +
               (skipped == 1 ? "was" : "were") + " not copied, as you chose:";
    } else {
        text = "The installation is not complete: " + std::to_string(state.FailedFiles) + " of " +
               std::to_string(count) + (count == 1 ? " file" : " files") + " could not be copied.";
        if (skipped > 0) text += "  Not copied, as you chose:";
    }
    for (std::size_t i = 0; i < state.SkippedFiles.size(); ++i) {
        text += (i == 0 ? " " : ", ") + state.SkippedFiles[i];
    }
    if (skipped > 0) text += ".";
    for (const std::string& backup : state.SettingsBackups) {
        const std::string name = backup.substr(backup.find_last_of('\\') + 1);
        text += "  The old " + state.ProductSettingsFile + " file has been saved as " + name + ".";
    }
    return text + "  Select OK to exit.";
}

void change_to_destination(const InstallerState& state) {
    const std::string& path = state.DestinationPath;
    std::int16_t error = platform::kDosOk;
    if (path.size() >= 2 && path[1] == ':') error = platform::set_current_drive(path[0]);
    if (error == platform::kDosOk) error = platform::change_directory(path);
    if (error != platform::kDosOk) platform::run_time_error(error);
}

bool ask_windows_directory(InstallerState& state, std::string& path, std::string_view first_line,
                           std::string_view os2_default, std::string_view windows_default) {
    path = std::string(shared::OS2Present() ? os2_default : windows_default);
    kit::Dialog dialog;
    shared::CreateDialogBox(dialog, 20, 9, 61, 17, state.InstallDialogColors,
                            " Enter Windows Path ", true, 5, false, false);
    const std::string_view lines[3] = {first_line, "sub-directory, or press ENTER",
                                       "to accept the default directory."};
    for (int i = 0; i < 3; ++i) {
        const int length = static_cast<int>(lines[i].size());
        const int col = length >= dialog.width() ? 1 : (dialog.width() - length) / 2 + 1;
        dialog.add_control(std::make_unique<kit::StaticText>(2 + i, col, std::string(lines[i]),
                                                             dialog.static_text_colors()));
    }
    auto field = std::make_unique<kit::StringField>(path, 127, '!');
    field->set_prompt("Enter &Path:", 6, 3);
    field->place(6, 15, 26);
    dialog.add_control(std::move(field));
    dialog.add_control(std::make_unique<kit::PushButton>("O&k", 8, 12, 8, 3, true));
    dialog.add_control(std::make_unique<kit::PushButton>("&Cancel", 8, 23, 8, 4, false));
    bool cancelled = false;
    for (;;) {
        dialog.process();
        const std::uint16_t command = dialog.last_command();
        if (command == 4 || command == 5) {
            cancelled = true;
            break;
        }
        if (command != 3) continue;
        if (shared::DirectoryExists(path)) break;
        shared::ShowMessageBox(" Error! ", "Path does not exist!");
    }
    dialog.erase();
    return cancelled;
}

void copy_generic(InstallerState& state) {
    show_help(state,
              "INSTALL is copying the program files to the drive and path that you specified.");
    kit::hide_cursor();
    const std::int32_t count = static_cast<std::int32_t>(plain_files(state.SourcePath).size());
    remove_abandoned_temporaries(state.DestinationPath);
    ShowProgressFrame(state);
    std::int32_t number = 0;
    for (const std::string& name : plain_files(state.SourcePath)) {
        ++number;
        copy_with_progress(state, state.SourcePath + "\\" + name,
                           in_folder(state.DestinationPath, name));
        ShowCopyPercent(state, number, count);
    }
    state.ProgressWindow->erase();
    shared::DeleteFileIfPresent(in_folder(state.DestinationPath, "INSTALL.EXE"));
    change_to_destination(state);
    if (state.FailedFiles == 0) {
        show_help(state, "The installation of the program is complete.");
        return;
    }
    show_help(state, "The installation of the program is not complete.");
    shared::ShowMessageBox(" Error! ", closing_text(state, count));
}

void copy_product(InstallerState& state) {
    kit::hide_cursor();
    show_help(state, "INSTALL is copying the " + std::string(GetProductName(state)) +
                         " program files to the drive and path that you specified.");
    remove_abandoned_temporaries(state.DestinationPath);
    ShowProgressFrame(state);
    const std::int32_t count = static_cast<std::int32_t>(state.ProductFiles.size());
    std::int32_t number = 0;
    for (const ProductFile& file : state.ProductFiles) {
        ++number;
        const std::string name(file.name);
        const std::string source = state.SourcePath + "\\" + name;
        std::string destination = in_folder(state.DestinationPath, name);
        // The settings file is known by the entry's own name: the
        // destination's folders may hold the same text.
        if (!state.ProductSettingsFile.empty() &&
            name.find(state.ProductSettingsFile) != std::string::npos && file_exists(destination)) {
            const shared::TextBoxResult answer = shared::ShowTextBox(
                " Warning! ",
                "Overwrite existing " + state.ProductSettingsFile + " file?  (We recommend No.)",
                state.InstallDialogColors, 'C', 2, true, 5, false, true);
            if (answer != shared::kTextBoxYes) {
                state.SkippedFiles.push_back(name);
                continue;
            }
            // The user's settings stay at hand under a backup name; a file
            // that cannot be kept is not replaced.
            if (!back_up_settings_file(state, destination)) {
                ++state.FailedFiles;
                continue;
            }
            // The new file replaces the old one in one rename; the old one's
            // attributes go as a delete would take them.
            // A failure shows in the copy, which refuses a read-only target.
            (void)platform::set_attributes(destination, 0);
        } else if (file.placement != Placement::destination) {
            std::string directory;
            const bool cancelled = file.placement == Placement::windows_directory
                                       ? AskWindowsPath(state, directory)
                                       : AskWindowsSystemPath(state, directory);
            if (cancelled) {
                state.SkippedFiles.push_back(name);
                continue;
            }
            remove_abandoned_temporaries(directory);
            destination = directory + "\\" + name;
        }
        copy_with_progress(state, source, destination);
        ShowCopyPercent(state, number, count);
    }
    if (state.HasSetLine && state.NotDefaultDirectory) OfferSetLine(state);
    change_to_destination(state);
    state.HelpLines.clear();
    ShowHelpLines(state);
    const char* title = state.FailedFiles != 0        ? " Error! "
                        : !state.SkippedFiles.empty() ? " Warning! "
                                                      : " Done! ";
    shared::ShowMessageBox(title, closing_text(state, count));
}

}  // namespace

bool AskWindowsPath(InstallerState& state, std::string& path) {
    return ask_windows_directory(state, path, "Enter the path to your Windows",
                                 "C:\\OS2\\MDOS\\WINOS2", "C:\\WINDOWS");
}

bool AskWindowsSystemPath(InstallerState& state, std::string& path) {
    return ask_windows_directory(state, path, "Enter the path to your WINDOWS\\SYSTEM",
                                 "C:\\OS2\\MDOS\\WINOS2\\SYSTEM", "C:\\WINDOWS\\SYSTEM");
}

void ShowProgressFrame(InstallerState& state) {
    kit::hide_cursor();
    kit::RawWindow& window = *state.ProgressWindow;
    window.draw();
    DrawPanelBox(window, 9, 3, 62, 5, 0x70, 0x7F);
    window.write_text(kBarColumn, kBarRow, std::string(kBarCells, '\xB1'), 0x70);
    window.write_text(6, kBarRow, "0%", 0x70);
    window.write_text(64, kBarRow, "100%", 0x70);
}

void ShowCopyPercent(InstallerState& state, std::int32_t done, std::int32_t total) {
    if (total <= 0) return;
    const std::int32_t percent = done * 100 / total;
    kit::RawWindow& window = *state.ProgressWindow;
    window.write_text(kBarColumn, kBarRow,
                      std::string(static_cast<std::size_t>(percent / 2), '\xDB'), 0x7E);
    write_centred(window, 6, "Percent Complete = " + std::to_string(percent) + "%", 0x70);
}

void ClearCopyLines(InstallerState& state) {
    DrawPanelBox(*state.ProgressWindow, 1, 1, 72, 2, 0x77, 0x77);
}

void CopyProgramFiles(InstallerState& state) {
    if (state.product() == nullptr) {
        copy_generic(state);
    } else {
        copy_product(state);
    }
}

}  // namespace install
