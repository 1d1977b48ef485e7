// Forcing names and file systems to the disk: the folder that holds a name,
// a drive's root, a folder named itself, and the failures of paths that do
// not lead anywhere. (Whether the calls reach the disk in the order a power
// cut needs is what the strace replays of the launcher and the installer
// check.)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_errors.h"
#include "platform/files.h"
#include "temp_drive.h"

namespace {

class Forcing : public tuvk_test::TempDrives {};

TEST_F(Forcing, EachPathForcesItsFolderOrFailsAsAMissingPathDoes) {
    std::filesystem::create_directories(host('C', "GAMES/DEMO"));
    write_host(host('C', "GAMES/DEMO/DEMO.ZIP"), "archive");
    struct Case {
        const char* path;
        std::int16_t folder;  // sync_folder_of
        std::int16_t drive;   // sync_drive_of
    };
    const Case cases[] = {
        {"C:\\GAMES\\DEMO\\DEMO.ZIP", platform::kDosOk, platform::kDosOk},
        {"C:\\GAMES\\DEMO\\NEW.ZIP", platform::kDosOk, platform::kDosOk},  // a name to come
        {"C:\\GAMES\\DEMO", platform::kDosOk, platform::kDosOk},
        {"C:\\", platform::kDosOk, platform::kDosOk},
        {"C:\\NOWHERE\\DEMO.ZIP", platform::kDosPathNotFound, platform::kDosPathNotFound},
        {"Q:\\DEMO.ZIP", platform::kDosPathNotFound, platform::kDosPathNotFound},  // no such drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::sync_folder_of(c.path), c.folder);
        EXPECT_EQ(platform::sync_drive_of(c.path), c.drive);
    }
}

}  // namespace
