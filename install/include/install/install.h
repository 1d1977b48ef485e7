#pragma once
// The installer: copies a product's files from a source directory to a
// destination directory and, where the product needs it, puts the line that
// sets its environment variable into C:\AUTOEXEC.BAT.

namespace install {

// The whole program: start screen, path dialog, copy phase, the AUTOEXEC.BAT
// edit. Ends the process: 0 when the installation ran, 1 when it was
// cancelled or a window could not be made.
[[noreturn]] void InstallMain();

}  // namespace install
