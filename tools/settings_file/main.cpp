// settings_file OUT_DIR: writes the settings file the product ships with,
// OUT_DIR/TUVKPRO.INI, holding every setting at its default for the home
// directory C:\TUVKPRO (the installer's default destination).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/settings_file.h"
#include "platform/drives.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_file OUT_DIR\n");
        return 2;
    }
    // The writer takes DOS paths: C: stands for the output folder here.
    const std::string drives = std::string("C=") + argv[1];
    ::setenv("TUVK_DRIVES", drives.c_str(), 1);
    platform::reset_drive_map();
    files::SettingsRecord settings;
    files::SetSettingsDefaults(settings, "C:\\TUVKPRO\\");
    const std::int16_t error =
        files::WriteSettingsFile(settings, std::string("C:\\") + files::kSettingsFileName);
    if (error != 0) {
        std::fprintf(stderr, "settings_file: cannot write %s (DOS error %d)\n", argv[1], error);
        return 1;
    }
    return 0;
}
