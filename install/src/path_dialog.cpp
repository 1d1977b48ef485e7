// The path dialog: the source and destination directories. Leaving the
// source field detects the product of that directory and, when it exists,
// releases the destination field with the product's default directory.

#include <cctype>

#include "installer.h"
#include "kit/controls.h"
#include "kit/screen_io.h"
#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/screen.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"

namespace install {

namespace {

constexpr int kSourceField = 0;
constexpr int kDestinationField = 1;
constexpr int kOkButton = 2;
constexpr int kCancelButton = 3;

// A destination the installer can name in a SET line and compare with the
// product's directory: a drive letter, a colon and a path from the root.
bool is_full_path(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
           path[1] == ':' && path[2] == '\\';
}

// The destination as DOS would take it: "." and ".." parts folded (never
// above the root), separators made single, upper case. A drive root keeps
// its backslash ("C:\"), so the SET line names the root and not the
// drive's current directory.
std::string normalised_destination(const std::string& typed) {
    if (!is_full_path(typed)) return typed;
    std::string path = platform::full_dos_path(typed);
    if (path.size() < 3) path = typed;
    platform::ascii_upper_in_place(path);
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

// The first part of a path that DOS would take for a character device
// (C:\AUX is the device AUX, never a folder), or "" when none is.
std::string device_part(const std::string& path) {
    std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    while (start < path.size()) {
        const std::size_t end = path.find('\\', start);
        const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        if (platform::is_dos_device_name(part)) return part;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// The paths as typed lose the blanks around them (a name does not end in a
// blank); the fields show what will be used.
void trim_paths(InstallerState& state, kit::Dialog& dialog) {
    state.SourcePath = shared::TrimBlanks(state.SourcePath);
    state.DestinationPath = shared::TrimBlanks(state.DestinationPath);
    static_cast<kit::StringField*>(dialog.control(kSourceField))->reload();
    static_cast<kit::StringField*>(dialog.control(kDestinationField))->reload();
}

// Creates every missing level of the destination; false when the directory
// is not there afterwards (a drive that does not exist, a level that cannot
// be made).
bool make_destination(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && !platform::drive_exists(path[0])) return false;
    shared::MakeDirectoryPath(path);
    return shared::DirectoryExists(path);
}

}  // namespace

void PathDialogPreEdit(InstallerState& state, kit::Dialog& dialog) {
    std::string_view text;
    switch (dialog.current_index()) {
        case kSourceField:
            text = "Type the drive and path where the program files are to be copied FROM.";
            break;
        case kDestinationField:
            text = "Type the drive and path where the program files should be installed TO.";
            break;
        case kOkButton:
            text = "Press OK to begin the installation process.";
            break;
        case kCancelButton:
            text = "Press Cancel to exit from the installation process.";
            break;
        default:
            return;
    }
    state.HelpLines = WrapTextToList(text, 19, 6);
    ShowHelpLines(state);
}

void PathDialogPostEdit(InstallerState& state, kit::Dialog& dialog) {
    if (dialog.current_index() == kSourceField) {
        DetectProduct(state);
        LoadProductTable(state);
        ShowProductHeader(state);
        if (shared::DirectoryExists(state.SourcePath)) {
            dialog.protect(kDestinationField, false);
            state.DestinationPath = state.DefaultDirectory;
            static_cast<kit::StringField*>(dialog.control(kDestinationField))->reload();
        }
    }
    dialog.redraw();
}

void RunPathDialog(InstallerState& state) {
    kit::Dialog& dialog = *state.PathDialog;
    platform::set_cursor_shape(kit::normal_cursor_shape());
    for (;;) {
        dialog.process();
        const std::uint16_t command = dialog.last_command();
        if (command == 4 || command == 5) {
            shared::ShowMessageBox(" Error! ", "Install process terminated!");
            shared::StopProgram(1);
        }
        if (command != 3) continue;
        trim_paths(state, dialog);
        if (!shared::DirectoryExists(state.SourcePath)) {
            shared::ShowMessageBox(" Error! ", "The source directory does not exist!");
            continue;
        }
        // A relative path would depend on the current directory of the
        // moment; the message asks for the full form.
        if (!is_full_path(state.DestinationPath)) {
            shared::ShowMessageBox(" Error! ", "The destination path must contain DRIVE:\\PATH.");
            continue;
        }
        state.DestinationPath = normalised_destination(state.DestinationPath);
        static_cast<kit::StringField*>(dialog.control(kDestinationField))->reload();
        if (const std::string device = device_part(state.DestinationPath); !device.empty()) {
            shared::ShowMessageBox(" Error! ", "The destination path names the DOS device " +
                                                   device + ".  Choose another directory.");
            continue;
        }
        if (!shared::DirectoryExists(state.DestinationPath)) {
            if (shared::AskChoice(" Warning! ",
                                  "The directory you specified does not exist.  Create it?", "&Yes",
                                  "&No") != shared::kChoiceFirst) {
                continue;
            }
            // A level that cannot be made is reported here; the copy would
            // otherwise fail file by file.
            if (!make_destination(state.DestinationPath)) {
                shared::ShowMessageBox(" Error! ", "The directory " + state.DestinationPath +
                                                       " could not be created.");
                continue;
            }
        }
        break;
    }
    kit::hide_cursor();
    state.SourcePath = shared::StripTrailingBackslash(state.SourcePath);
    // A drive root keeps its backslash: "C:" alone is the drive's current directory.
    if (state.DestinationPath.size() > 3) {
        state.DestinationPath = shared::StripTrailingBackslash(state.DestinationPath);
    }
    state.NotDefaultDirectory =
        state.product() != nullptr && state.DestinationPath != state.DefaultDirectory;
}

}  // namespace install
