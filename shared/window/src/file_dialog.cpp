// The file dialog: layout, creation, and how the name field, the two lists
// and the buttons work together.
#include "shared/file_dialog.h"

#include <algorithm>

#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/status.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace shared {

namespace {

std::string cut(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, n));
}

// Turns down an accept by clearing the command. FileDialogChanged tests for this 0 afterwards to
// tell a refused accept from one that still stands.
void stay(FileDialog& dialog) {
    dialog.set_last_command(0);
}

void redraw_field(FileDialog& dialog, int index) {
    if (auto* f = dynamic_cast<kit::StringField*>(dialog.control(index))) {
        // The field being edited is reloaded so that it takes up the changed variable. Drawing
        // waits until the dialog is visible, because names can also change before it is on screen.
        if (dialog.current_index() == index) f->reload();
        if (dialog.visible()) f->draw(dialog, dialog.current_index() == index);
    }
}

// A list reading its directory; a failure is told through the error procedure.
bool read_list(FileDialog& dialog, kit::DirectoryList& list, std::string_view path,
               std::uint8_t attr) {
    const std::uint16_t err = list.read(path, attr);
    if (err == 0) return true;
    dialog.report_error(err, "Cannot read the directory " + cut(path, kFileNameLength) + ".");
    return false;
}

void setup_list(kit::DirectoryList& list, const kit::WindowColorSet& window_colors,
                const kit::DialogColorSet& dialog_colors) {
    list.set_item_colors(kit::dialog_pair(dialog_colors, kit::kDlgListItem),
                         kit::dialog_pair(dialog_colors, kit::kDlgSelField),
                         kit::dialog_pair(dialog_colors, kit::kDlgField));
    list.add_scroll_bar(0, 2147483647, kit::window_pair(window_colors, kit::kWinScrollBar),
                        kit::window_pair(window_colors, kit::kWinSlider), false, 0xFE, 0xB0);
}

}  // namespace

FileDialog::~FileDialog() = default;

void FileDialog::after_edit() {
    FileDialogChanged(*this);
}

// Returns null on failure. From the creation of the file list on, each failure leaves its reason
// in kit::init_status, which BrowseForFile shows. The mask is expanded once and both lists are
// read from it, so they start with the same directory.
std::unique_ptr<FileDialog> CreateFileDialog(std::uint8_t x1, std::uint8_t y1,
                                             const kit::WindowColorSet& window_colors,
                                             std::uint32_t window_options,
                                             const kit::DialogColorSet& dialog_colors,
                                             std::uint8_t mode, std::string_view mask) {
    std::string m = cut(mask, kFileNameLength);
    if (m.empty()) m = "*.*";
    auto dialog = std::make_unique<FileDialog>();
    // The corners are inclusive, so the dialog is 47 columns by 15 rows. BrowseForFile's 17, 6
    // puts the opposite corner at 63, 20.
    if (!dialog->init(x1, y1, x1 + 46, y1 + 14, window_colors, dialog_colors, window_options)) {
        return nullptr;
    }
    auto fail_list = [](kit::DirectoryList& list) {
        // A status the kit has already set is kept, as it is more exact; out of memory is the
        // fallback.
        if (kit::init_status() == 0) kit::set_init_status(kit::kStatusOutOfMemory);
        (void)list;
        return nullptr;
    };
    // Each list is one column wider than asked, for its scroll bar.
    dialog->FileList = std::make_unique<kit::DirectoryList>();
    if (!dialog->FileList->init(x1 + 1, y1 + 6, x1 + 16, y1 + 14, window_colors, kit::kWinClear,
                                kMaxFileEntries, false, false)) {
        return fail_list(*dialog->FileList);
    }
    setup_list(*dialog->FileList, window_colors, dialog_colors);
    // Expanding the mask first gives DirectoryName the drive that MakeFullFileName later copies
    // from it.
    const std::string full = cut(platform::full_dos_path(m), kFileNameLength);
    dialog->DirectoryName = kit::path_directory_part(full);
    dialog->FileName = kit::path_name_part(full);
    if (std::uint16_t err = dialog->FileList->read(full, 0x20); err != 0) {
        kit::set_init_status(err);
        return nullptr;
    }
    dialog->DirectoryList = std::make_unique<kit::DirectoryList>();
    if (!dialog->DirectoryList->init(x1 + 19, y1 + 6, x1 + 34, y1 + 14, window_colors,
                                     kit::kWinClear, kMaxDirectoryEntries, true, true)) {
        return fail_list(*dialog->DirectoryList);
    }
    setup_list(*dialog->DirectoryList, window_colors, dialog_colors);
    if (std::uint16_t err = dialog->DirectoryList->read(full, 0x10); err != 0) {
        kit::set_init_status(err);
        return nullptr;
    }

    // The move procedures below keep this raw pointer. It stays good because the dialog owns the
    // lists that hold them, and returning the unique_ptr moves the ownership, not the object.
    FileDialog* d = dialog.get();
    // The controls have to be added in exactly this order, labels included: kNameField,
    // kFileListControl, kOkButton and the other constants are positions in it. Putting a control
    // in between would send FileDialogChanged to the wrong case.
    auto name = std::make_unique<kit::StringField>(d->FileName, kFileNameLength, 'X');
    name->set_prompt("File &name:", 2, 2);
    name->place(2, 13, 34);
    // The mask or the chosen name stands there to be typed over.
    name->set_clear_first_char(true);
    d->add_control(std::move(name));
    auto directory = std::make_unique<kit::StringField>(d->DirectoryName, kFileNameLength, 'X');
    directory->set_prompt("Directory:", 4, 2);
    directory->place(4, 13, 34);
    // The user cannot edit the directory here. It changes through the name field and the directory
    // list, which keep it in step with the lists' paths.
    directory->set_protected(true);
    d->add_control(std::move(directory));
    d->add_control(std::make_unique<kit::Label>(6, 2, "&Files", FileDialog::kFileListControl));
    d->add_control(std::make_unique<kit::ListControl>(*d->FileList));
    d->add_control(
        std::make_unique<kit::Label>(6, 20, "&Directories", FileDialog::kDirectoryListControl));
    d->add_control(std::make_unique<kit::ListControl>(*d->DirectoryList));
    d->add_control(std::make_unique<kit::PushButton>("O&K", 7, 38, 8, 3, true));
    d->add_control(std::make_unique<kit::PushButton>("&Cancel", 10, 38, 8, 4, false));
    auto help = std::make_unique<kit::PushButton>("Help", 13, 38, 8, 31, false);
    // The button is added in each mode and only its state differs: hidden for 0, protected for 1,
    // usable otherwise.
    if (mode == 0) help->set_hidden(true);
    if (mode == 1) help->set_protected(true);
    d->add_control(std::move(help));
    // Set after the controls are in place, because both procedures redraw fields by their index.
    d->FileList->set_move_proc([d](kit::PickList&) { FileListMoved(*d); });
    d->DirectoryList->set_move_proc([d](kit::PickList&) { DirectoryListMoved(*d); });
    // One check covers the whole run of add_control calls above.
    if (d->status() != 0) {
        kit::set_init_status(d->status());
        return nullptr;
    }
    return dialog;
}

bool HasWildcards(std::string_view name) {
    return cut(name, kFileNameLength).find_first_of("?*") != std::string::npos;
}

// Completes FileName from DirectoryName. With the directory "C:\DOCS", "A.TXT" becomes
// "C:\DOCS\A.TXT", "\A.TXT" becomes "C:\A.TXT", and "D:A.TXT" stays as typed. A name with a drive
// is left alone, so calling this again on a completed name changes nothing but the length limit.
void MakeFullFileName(FileDialog& dialog) {
    std::string& name = dialog.FileName;
    const bool has_drive = name.size() >= 2 && name[1] == ':';
    if (has_drive) {
        // stays as it is
    } else if (!name.empty() && name[0] == '\\') {
        name = dialog.DirectoryName.substr(0, 2) + name;
    } else {
        std::string directory = dialog.DirectoryName;
        // No separator is added after a root such as "C:\", nor after a bare "C:", where a
        // backslash would turn the drive's current directory into its root.
        if (!directory.empty() && directory.back() != ':' && directory.back() != '\\') {
            directory += '\\';
        }
        name = directory + name;
    }
    name = cut(name, kFileNameLength);
}

// Expects FileName to be complete already, with its mask; both callers see to that. If the files
// cannot be read, the names and positions stay as they were. In either case the accept is turned
// down, so a mask does not close the dialog.
void ApplyFileMask(FileDialog& dialog) {
    if (read_list(dialog, *dialog.FileList, dialog.FileName, 0x20)) {
        dialog.DirectoryName = kit::path_directory_part(dialog.FileList->path());
        if (kit::path_directory_part(dialog.FileList->path()) !=
            kit::path_directory_part(dialog.DirectoryList->path())) {
            // Needs the full FileName, so it has to come before the line that shortens it to the
            // name part. It is skipped when just the mask changed, because the directories are
            // then the same.
            read_list(dialog, *dialog.DirectoryList, dialog.FileName, 0x10);
        }
        // DirectoryListMoved takes differing paths as a sign that the user entered another
        // directory. Without this copy, a new mask alone would look like one at the next move.
        dialog.DirectoryList->set_path(dialog.FileList->path());
        dialog.FileName = kit::path_name_part(dialog.FileList->path());
        // Positions start at 1, so 0 matches no entry and the next highlight counts as new in both
        // lists.
        dialog.last_file_entry = 0;
        dialog.last_directory_entry = 0;
    }
    redraw_field(dialog, FileDialog::kNameField);
    redraw_field(dialog, FileDialog::kDirectoryField);
    stay(dialog);
}

// A directory name is turned into a mask by adding the file list's present one: "SUB" in "C:\DOCS"
// with "*.TXT" becomes "C:\DOCS\SUB\*.TXT", which is then listed. A name that is no directory,
// even a missing one, is just completed and the accept stands; BrowseForFile checks that the file
// exists.
void OpenNameOrDirectory(FileDialog& dialog) {
    MakeFullFileName(dialog);
    std::uint8_t attr = 0;
    if (platform::get_attributes(dialog.FileName, attr) == 0 && (attr & platform::kAttrDirectory)) {
        std::string directory = dialog.FileName;
        if (directory.back() != '\\') directory += '\\';
        dialog.FileName =
            cut(directory + kit::path_name_part(dialog.FileList->path()), kFileNameLength);
        ApplyFileMask(dialog);
    }
}

// Decides what an accept (command 3) means for the control it came from. Leaving 3 in place closes
// the dialog with FileName as the answer; a branch that refuses sets it to 0. Other commands pass
// through untouched.
void FileDialogChanged(FileDialog& dialog) {
    if (dialog.last_command() != 3) return;
    switch (dialog.current_index()) {
        case FileDialog::kNameField:
            if (dialog.FileName.empty()) {
                stay(dialog);
            } else if (HasWildcards(dialog.FileName)) {
                MakeFullFileName(dialog);
                ApplyFileMask(dialog);
            } else {
                OpenNameOrDirectory(dialog);
            }
            break;
        case FileDialog::kFileListControl: {
            kit::DirectoryList& list = *dialog.FileList;
            if (list.item_count() == 0) {
                stay(dialog);
            } else {
                // The path comes from the list itself, not from the name field, which may have
                // been typed over since the entry was highlighted.
                dialog.FileName = cut(platform::ascii_upper(kit::path_directory_part(list.path()) +
                                                            list.entry_name(list.current())),
                                      kFileNameLength);
            }
            break;
        }
        case FileDialog::kDirectoryListControl:
            // An accept in the directory list does not choose a file, so it does not close the
            // dialog.
            stay(dialog);
            break;
        case FileDialog::kOkButton:
            // A mask is refused here, while the same text accepted in the name field is applied to
            // the lists.
            if (dialog.FileName.empty() || HasWildcards(dialog.FileName)) {
                stay(dialog);
            } else {
                OpenNameOrDirectory(dialog);
            }
            // After a refusal, or after a directory was opened, the user is taken to the file list
            // to pick a name.
            if (dialog.last_command() == 0) dialog.set_next_field(FileDialog::kFileListControl);
            break;
        default:
            break;
    }
    // An accepted name leaves here with its directory, whichever branch it came through.
    if (dialog.last_command() == 3) MakeFullFileName(dialog);
}

void SetFileDialogName(std::string_view text, FileDialog& dialog) {
    dialog.FileName = cut(text, kFileNameLength);
    redraw_field(dialog, FileDialog::kNameField);
}

std::string GetFileDialogName(const FileDialog& dialog) {
    return platform::ascii_upper(dialog.FileName);
}

void FileListMoved(FileDialog& dialog) {
    kit::DirectoryList& list = *dialog.FileList;
    if (list.item_count() == 0) return;
    // Names are kept whole (up to the field's length): a long name cut to
    // twelve characters would name another file. The entry seen last is
    // taken again when the field holds something else (a press on it after
    // the name was typed over, or on the entry highlighted at the start).
    // The name as the list shows it: a lower-case copy could name another
    // file where names differ only in case.
    const std::string name = list.entry_name(list.current());
    if (list.current() == dialog.last_file_entry && dialog.FileName == name) return;
    SetFileDialogName(name, dialog);
    dialog.last_file_entry = list.current();
}

// Handles two events. If the paths differ, the directory list has entered another directory and
// the file list has to follow; if they agree, just the highlight has moved and its entry is
// offered in the name field.
void DirectoryListMoved(FileDialog& dialog) {
    kit::DirectoryList& directories = *dialog.DirectoryList;
    kit::DirectoryList& files = *dialog.FileList;
    if (directories.path() != files.path()) {
        const std::string path = directories.path();
        dialog.DirectoryName = kit::path_directory_part(path);
        read_list(dialog, files, path, 0x20);
        if (dialog.visible()) files.paint();
        // The mask goes back into the name field, since a file name from the old directory no
        // longer applies.
        dialog.FileName = cut(kit::path_name_part(path), kFileNameLength);
        dialog.last_file_entry = 0;
        // Records the present entry rather than 0, so that the highlight on arrival is not written
        // into the name field as a new choice.
        dialog.last_directory_entry = directories.current();
        redraw_field(dialog, FileDialog::kNameField);
        redraw_field(dialog, FileDialog::kDirectoryField);
        return;
    }
    if (directories.item_count() == 0 || directories.current() == dialog.last_directory_entry) {
        return;
    }
    const int i = directories.current();
    const std::string entry = directories.entry_name(i);
    // The entry goes in front of the mask: "SUB" gives "SUB\*.TXT" and drive "D" gives "D:*.TXT".
    // Accepting such text in the name field opens that place.
    const std::string prefix = directories.is_drive(i) ? entry + ":" : entry + "\\";
    // Taking the name part first removes the prefix of the entry highlighted before; otherwise the
    // prefixes would pile up as the user moves through the list.
    SetFileDialogName(prefix + kit::path_name_part(dialog.FileName), dialog);
    dialog.last_directory_entry = i;
}

}  // namespace shared
