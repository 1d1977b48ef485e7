#pragma once
// The installer: copies a product's files from a source directory to a
// destination directory and, where the product needs it, puts the line that
// sets its environment variable into C:\AUTOEXEC.BAT.

namespace install {

// The whole program: start screen, path dialog, copy phase, the AUTOEXEC.BAT
// edit. Ends the process: 0 when the installation ran, 1 when it was
// cancelled or a window could not be made.
[[noreturn]] void InstallMain();

// What "install /?" (or /H, -h, --help) prints.
inline constexpr const char* kUsageText =
    "install: copies a product's files from a source directory to the directory you\n"
    "choose and, for Tuvik Pro, offers the SET TUVKPRO= line for C:\\AUTOEXEC.BAT.\n"
    "\n"
    "Usage: install\n"
    "  Run it from the directory that holds the files to install; it asks for the\n"
    "  source and the destination.  It takes no arguments.\n"
    "  /?, /H, -h, --help   show this text\n";

}  // namespace install
