// The SET line in C:\AUTOEXEC.BAT: a product installed outside its default
// directory finds its home through an environment variable, which the
// installer offers to set at boot.
//
// The edit keeps the user's file safe at every step. The old file is first
// copied to a backup name that is free (AUTOEXEC.OLD, else AUTOEXEC.O01 to
// AUTOEXEC.O99: an earlier backup is never replaced), and the new text goes
// to a temporary file renamed over AUTOEXEC.BAT, so a failure or a kill
// leaves the old file whole. A file that is read-only, binary or too large
// to be a boot file is left alone, and the user is told to add the line.

#include <cstdio>

#include "installer.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/files.h"
#include "shared/message_boxes.h"

namespace install {

namespace {

constexpr std::string_view kAutoexec = "C:\\AUTOEXEC.BAT";
// No DOS boot file comes near this; a larger one is not edited.
constexpr std::size_t kLargestAutoexec = 65536;

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() &&
               platform::ascii_upper(text[i + k]) == platform::ascii_upper(part[k])) {
            ++k;
        }
        if (k == part.size()) return true;
    }
    return false;
}

// The box for a file the installer does not change: why, and the line to add.
void show_manual_edit(const InstallerState& state, std::string_view reason,
                      const std::string& line) {
    shared::ShowTextBox(" Information ",
                        std::string(reason) +
                            "  You will have to modify your AUTOEXEC.BAT file manually.  Add the "
                            "following line to your AUTOEXEC.BAT file:" +
                            "\r\r" + line,
                        state.InstallDialogColors, 'N', 1, true, 5, false, true,
                        shared::TextOverflow::cut);
}

// Backs AUTOEXEC.BAT up and writes its new text. Empty on success with the
// backup's name in backup, else the reason the file was left alone.
std::string edit_autoexec(const InstallerState& state, const std::string& line,
                          std::string& backup) {
    const std::string name(kAutoexec);
    std::uint8_t attr = 0;
    if (platform::get_attributes(name, attr) == platform::kDosOk &&
        (attr & platform::kAttrReadOnly) != 0) {
        return "The file " + name + " is read-only.";
    }
    std::string bytes;
    const std::int16_t error = read_whole_file(name, kLargestAutoexec, bytes);
    if (error == kFileTooLarge) return "The file " + name + " is too large to be changed.";
    if (error != platform::kDosOk) return "The file " + name + " could not be read.";
    const AutoexecEdit edit = EditAutoexecLines(bytes, state.product()->set_text, line);
    if (!edit.ok) return edit.reason;
    // The backup and the new file are written beside the old one.
    remove_abandoned_temporaries(directory_part(kAutoexec));
    backup = FreeBackupName(kAutoexec);
    if (backup.empty()) {
        return "No name is free for a copy of " + name + " (AUTOEXEC.OLD to AUTOEXEC.O99).";
    }
    std::uint8_t status = kSameFileNone;
    std::uint16_t result = CopyOneFile(name, backup, status);
    // The backup's name on the disk before the new text takes the old name.
    if (result == kCopied && status == kSameFileNone &&
        platform::sync_folder_of(backup) != platform::kDosOk) {
        result = kWriteError;
    }
    if (result != kCopied || status != kSameFileNone) {
        ReportCopyError(name, backup, result, status);
        return "The file " + name + " could not be saved.";
    }
    if (replace_file_contents(name, edit.text) != platform::kDosOk) {
        return "The file " + name + " could not be written.";
    }
    return {};
}

}  // namespace

AutoexecEdit EditAutoexecLines(std::string_view old_bytes, std::string_view set_text,
                               std::string_view line) {
    AutoexecEdit edit;
    const std::string_view text = old_bytes.substr(0, old_bytes.find('\x1A'));
    if (text.find('\0') != std::string_view::npos) {
        edit.reason = "The file C:\\AUTOEXEC.BAT is not a text file.";
        return edit;
    }
    const std::vector<TextLine> old_lines = split_lines_keeping_ends(text);
    edit.text = std::string(line) + (old_lines.empty() || old_lines.front().end.empty()
                                         ? std::string("\r\n")
                                         : old_lines.front().end);
    for (const TextLine& old_line : old_lines) {
        if (!contains_ignoring_case(old_line.text, set_text)) {
            edit.text += old_line.text + old_line.end;
        }
    }
    edit.ok = true;
    return edit;
}

std::string FreeBackupName(std::string_view path) {
    const std::size_t name_start = path.find_last_of("\\:") + 1;  // 0 when none
    const std::size_t dot = path.find('.', name_start);
    const std::string base = std::string(path.substr(0, dot)) + ".";
    for (int number = 0; number <= 99; ++number) {
        char extension[4];
        if (number == 0) {
            std::snprintf(extension, sizeof extension, "OLD");
        } else {
            std::snprintf(extension, sizeof extension, "O%02d", number);
        }
        std::uint8_t attr = 0;
        const std::int16_t error = platform::get_attributes(base + extension, attr);
        if (error == platform::kDosFileNotFound) return base + extension;
        if (error != platform::kDosOk) return {};
    }
    return {};
}

void OfferSetLine(InstallerState& state) {
    const std::string name(GetProductName(state));
    state.HelpLines = WrapTextToList(
        "A SET statement must be placed in your AUTOEXEC.BAT file in "
        "order for " +
            name + " to run correctly.",
        19, 6);
    ShowHelpLines(state);
    const std::string line = std::string(state.product()->set_text) + state.DestinationPath;
    const shared::TextBoxResult answer = shared::ShowTextBox(
        " Information ",
        "The following statement must be added to your \rC:\\AUTOEXEC.BAT file:\r\r" + line +
            "\r\rDo you want me to make this change?",
        state.InstallDialogColors, 'N', 2, true, 5, false, true, shared::TextOverflow::cut);
    if (answer != shared::kTextBoxYes) return;
    if (!file_exists(kAutoexec)) {
        show_manual_edit(state, "The file C:\\AUTOEXEC.BAT could not be found.", line);
        return;
    }
    std::string backup;
    const std::string failure = edit_autoexec(state, line, backup);
    if (!failure.empty()) {
        show_manual_edit(state, failure, line);
        return;
    }
    const std::string backup_name = backup.substr(backup.find_last_of('\\') + 1);
    shared::ShowMessageBox(" Done! ",
                           "The modifications to your C:\\AUTOEXEC.BAT file have been completed.  "
                           "The old AUTOEXEC.BAT file has been saved as " +
                               backup_name +
                               ".  Reboot your computer before attempting to use this program to "
                               "ensure that these changes have taken effect.");
}

}  // namespace install
