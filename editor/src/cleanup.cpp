// The signal-file clean-up and its password. The launcher counts concurrent
// users with small signal files in the home directory and leaves list and
// swap files there while it works; after a crash they can stay behind and
// block later runs. The clean-up deletes them all, after the clean-up
// password (when one is set) and a warning.
//
// Password fields echo "*" and never show the stored password: the edit
// field starts empty, and what is accepted there becomes the password. An
// empty field removes a password only when the user confirms it.

#include "editor_state.h"
#include "kit/screen_io.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/lifetime.h"
#include "shared/file_dialog.h"
#include "shared/message_boxes.h"
#include "shared/text_buffer.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

constexpr std::size_t kPasswordLength = 15;

// The password field and buttons of the three password dialogs.
void add_password_controls(kit::Dialog& d, std::uint16_t help, std::string& text) {
    const int field =
        add_string(d, "Enter &Password:", 2, 3, 2, 19, 15, kPasswordLength, '!', help, text);
    static_cast<kit::StringField*>(d.control(field))->set_password(true);
    add_button(d, "O&k", 5, 9, 8, 3, true, help);
    add_button(d, "&Cancel", 5, 20, 8, 4, false, help);
}

// The clean-up's password prompt; true when the right password was typed.
bool password_prompt() {
    std::string typed;
    kit::Dialog d;
    shared::CreateDialogBox(d, 23, 10, 57, 15, shared::MainColors, " Menu Item Is Protected! ",
                            true, 5, false, true);
    add_password_controls(d, 91, typed);
    check_dialog(d);
    const bool accepted = run_dialog(d);
    d.erase();
    if (!accepted) return false;
    if (typed == state().settings.CleanupPassword) return true;
    shared::ShowMessageBox(" Information ", "Incorrect Password Entered!");
    return false;
}

bool warning() {
    shared::TextBuffer text;
    shared::CopyStringToBuffer(
        "This procedure erases all Tuvik Professional signal files from the TUVKPRO "
        "sub-directory.  Use with caution!",
        text);
    shared::AppendToBuffer(text,
                           "\r\rIf you are running under a multitasker, such as DESQview, OS/2, "
                           "or Windows, make sure that all other windows that use Tuvik "
                           "Professional ",
                           text);
    shared::AppendToBuffer(text,
                           "have been closed.  Network supervisors must make sure that no other "
                           "users are accessing programs that utilize Tuvik Professional."
                           "\r\rDo you wish to continue?",
                           text);
    return shared::ShowTextBox(" Signal File Cleanup ", text.text(), shared::QuestionColors, 'L', 2,
                               true, 5, false, true) == shared::kTextBoxYes;
}

// Deletes every file the mask and the search attributes find; each deleted
// path goes to the list.
void DeleteFilesByMask(const std::string& mask, std::uint8_t attributes,
                       std::vector<std::string>& deleted) {
    const std::size_t cut = mask.find_last_of("\\:");
    std::string prefix = cut == std::string::npos ? "" : mask.substr(0, cut + 1);
    if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
    // The names are collected first, so deleting cannot disturb the search.
    std::vector<std::string> names;
    platform::DirectorySearch search;
    platform::SearchRecord found;
    for (std::int16_t err = search.find_first(mask, attributes, found); err == 0;
         err = search.find_next(found)) {
        if ((found.attr & platform::kAttrDirectory) == 0) names.push_back(found.name);
    }
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        (void)platform::set_attributes(path, 0);  // a failure shows in the delete
        if (platform::delete_file(path) == 0) {
            deleted.push_back(path);
        } else {
            shared::ShowMessageBox(" Error! ", "Could not delete the file " + path + ".");
        }
    }
}

void DeleteSignalFiles() {
    const std::string& home = state().HomeDirectory;
    kit::RawWindow wait;
    shared::CreateRawWindow(wait, 9, 9, 71, 11, 0x1F, true, shared::MainColors);
    wait.draw();
    kit::hide_cursor();
    const std::string text = "Please wait... Searching for and deleting signal files.";
    wait.write_text((wait.width() - static_cast<int>(text.size())) / 2 + 1, 2, text, 0x1E);

    std::vector<std::string> deleted;
    for (int n = 0; n <= 255; ++n) {
        const std::string hex = platform::hex_digits(static_cast<std::uint32_t>(n), 2);
        DeleteFilesByMask(home + "*.U" + hex, 0x20, deleted);
        DeleteFilesByMask(home + "*.P" + hex, 0x20, deleted);
    }
    for (const char* ext : {"CSF", "DIR", "DSF", "DFL", "NFL", "OFL"}) {
        DeleteFilesByMask(home + "*." + ext, 0x20, deleted);
    }
    for (const char* ext : {"SCF", "SXF", "SXT"})
        DeleteFilesByMask(home + "*." + ext, 0x02, deleted);
    DeleteFilesByMask(home + "*.SWF", 0x06, deleted);
    // Work files of saves that were killed before their rename: only those
    // the platform proves to be a dead writer's (marked, held by no one).
    const int work_files = platform::remove_abandoned_work_files(
        home.size() > 3 ? home.substr(0, home.size() - 1) : home, "$$$");
    if (work_files > 0) {
        deleted.push_back(home + "????????.$$$: " + std::to_string(work_files) +
                          " work file(s) of killed saves");
    }
    wait.erase();

    if (!deleted.empty()) {
        shared::ShowTextList(" Deleted Files ", deleted);
    } else {
        shared::ShowMessageBox(" Information ", "No Files Found To Process!");
    }
}

}  // namespace

bool SignalFileCleanup() {
    const EditorState& s = state();
    if (!s.settings.CleanupPassword.empty() && !password_prompt()) return false;
    if (!warning()) return false;
    const std::string directory = s.HomeDirectory.substr(0, s.HomeDirectory.size() - 1);
    const std::int16_t err = platform::change_directory(directory);
    if (err != 0) platform::run_time_error(err);
    DeleteSignalFiles();
    return true;
}

void EditCleanupPassword() {
    std::string typed;
    kit::Dialog d;
    shared::CreateDialogBox(d, 23, 10, 57, 15, shared::MainColors, " Edit /Cleanup Password ", true,
                            5, true, true);
    add_password_controls(d, 58, typed);
    check_dialog(d);
    EditorState& s = state();
    while (run_dialog(d)) {
        // The field starts empty, so Enter on it as it came up would remove
        // the password: an empty field keeps it unless the user says so.
        if (typed.empty() && !s.settings.CleanupPassword.empty() &&
            shared::AskChoice(" Edit /Cleanup Password ", "Remove the clean-up password?", "&Yes",
                              "&No") != shared::kChoiceFirst) {
            break;
        }
        files::SettingsRecord changed = s.settings;
        changed.CleanupPassword = typed;
        if (report_write(files::WriteSettingsFile(changed, s.SettingsFilePath),
                         s.SettingsFilePath)) {
            s.settings = changed;
            break;
        }
    }
    d.erase();
}

void ChangeCleanupPassword() {
    if (state().settings.CleanupPassword.empty()) {
        EditCleanupPassword();
        return;
    }
    std::string typed;
    EditorDialog d;
    init_editor_dialog(d, 23, 10, 57, 15, " Menu Item Is Protected! ");
    add_password_controls(d, 58, typed);
    check_dialog(d);
    const bool accepted = run_dialog(d);
    d.erase();
    if (!accepted) return;
    if (typed == state().settings.CleanupPassword) {
        EditCleanupPassword();
    } else {
        shared::ShowMessageBox(" Error! ", "Wrong password!");
    }
}

}  // namespace editor
