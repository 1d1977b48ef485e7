// The readers' message box and the texts of the boxes for a file that could
// not be read or written.

#include <utility>

#include "file_support.h"
#include "files/messages.h"
#include "platform/dos_errors.h"
#include "shared/message_boxes.h"

namespace files {

namespace {
// The window kit's one-button box until a program or a test installs another.
MessageBoxHook& message_box_hook() {
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialisation. The reference handed out is to this one object, which lets the setter
    // replace it in place.
    static MessageBoxHook hook = [](const std::string& title, const std::string& text) {
        shared::ShowMessageBox(title, text);
    };
    return hook;
}
}  // namespace

// An empty hook is accepted and silences the boxes, because show_message_box tests it before
// calling.
void set_message_box_hook(MessageBoxHook hook) {
    message_box_hook() = std::move(hook);
}

// Meant for a failed write only: a code of 0 would fall to the default and read "DOS error 0."
std::string WriteFailureText(const std::string& dos_path, int dos_error) {
    std::string why;
    switch (dos_error) {
        case platform::kDosAccessDenied:
            why = "Access denied (the file is read-only, or the name is a directory).";
            break;
        case platform::kDosPathNotFound:
        case platform::kDosFileNotFound:
            why = "Path not found.";
            break;
        case platform::kDosWriteFault:
            why = "Write fault (the disk may be full).";
            break;
        // This value must stay distinct from the platform codes above, or the switch will not
        // compile.
        case kNotAPlainFile:
            why =
                "The name stands for a symbolic link, a pipe or a device, not a file of its own.  "
                "It was left as it is: save under another name, or edit the file it stands for.";
            break;
        default:
            why = "DOS error " + std::to_string(dos_error) + ".";
            break;
    }
    return "The file " + dos_path + " could not be written: " + why;
}

namespace detail {

// ReadInformationFile checks that the file exists before it reads, so a missing file normally gets
// that function's own "not found" text instead of a bare number from here.
std::string read_failure_text(const std::string& dos_path, std::int16_t dos_error) {
    std::string why;
    if (dos_error == platform::kDosAccessDenied) {
        why = "it is not a file of its own (a pipe, a device or a folder), or access is denied.";
    } else {
        why = "DOS error " + std::to_string(dos_error) + ".";
    }
    return "The file " + dos_path + " could not be read: " + why;
}

void show_message_box(const std::string& title, const std::string& text) {
    if (message_box_hook()) message_box_hook()(title, text);
}

}  // namespace detail
}  // namespace files
