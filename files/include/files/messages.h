#pragma once
// The one-button message box through which the readers tell the user about a
// missing file: the shared window modules' ShowMessageBox unless another is
// installed (tests install one that records the boxes).

#include <functional>
#include <string>

namespace files {

using MessageBoxHook = std::function<void(const std::string& title, const std::string& text)>;

// Installs the box; an empty hook makes boxes show nothing.
void set_message_box_hook(MessageBoxHook hook);

// The writers' answer for a name that stands for anything but a plain file
// (a symbolic link, a pipe, a device): it is never replaced. Not a DOS code.
inline constexpr int kNotAPlainFile = 300;

// The text of the box that tells why a settings, information or batch file
// could not be written (a DOS error code from one of the writers).
std::string WriteFailureText(const std::string& dos_path, int dos_error);

}  // namespace files
