// File and directory routines on real temporary drives: sizes, deletion of
// read-only files, directory tests and creation that leave every current
// directory as it was, the phantom floppy, disk space and the exec hook.

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "../../platform/temp_drive.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "shared/dos_files.h"

namespace {

using namespace shared;

class DosFiles : public tuvk_test::TempDrives {
  protected:
    void SetUp() override {
        TempDrives::SetUp();
        std::filesystem::create_directories(host('C', "Games"));
        std::filesystem::create_directories(host('D', "Data/Deep"));
        write_host(host('C', "Games/game.exe"), "12345");
    }
    void TearDown() override {
        unsetenv("TUVK_PROBES");
        platform::reload_probes();
        TempDrives::TearDown();
    }
    // Current drive and the current directories of C: and D:.
    std::string state() {
        return std::string(1, platform::current_drive()) + "|" + platform::current_directory('C') +
               "|" + platform::current_directory('D');
    }
};

TEST_F(DosFiles, GetFileSize) {
    EXPECT_EQ(GetFileSize("C:\\GAMES\\GAME.EXE"), 5);
    EXPECT_EQ(GetFileSize("C:\\GAMES\\*.EXE"), 5);
    EXPECT_EQ(GetFileSize("C:\\GAMES\\MISSING.EXE"), 0);
    EXPECT_EQ(GetFileSize("C:\\GAMES"), 0);  // a directory
    EXPECT_EQ(GetFileSize("Q:\\X"), 0);
    ASSERT_EQ(platform::set_attributes("C:\\GAMES\\GAME.EXE", platform::kAttrReadOnly), 0);
    EXPECT_EQ(GetFileSize("C:\\GAMES\\GAME.EXE"), 5);
    if (platform::set_attributes("C:\\GAMES\\GAME.EXE", platform::kAttrHidden) == 0 &&
        getxattr(host('C', "Games/game.exe").c_str(), "user.dos.attrib", nullptr, 0) == 1) {
        EXPECT_EQ(GetFileSize("C:\\GAMES\\GAME.EXE"), 0);
    }
}

TEST_F(DosFiles, GetFileSizeOfAHugeFileIsClamped) {
    int fd = open(host('C', "huge.dat").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (std::int64_t(4) << 30) + 100), 0);  // sparse, just above 4 GiB
    close(fd);
    EXPECT_EQ(GetFileSize("C:\\HUGE.DAT"), 0x7FFFFFFF);
}

TEST_F(DosFiles, DeleteFileIfPresent) {
    DeleteFileIfPresent("");
    DeleteFileIfPresent("C:\\MISSING.TXT");
    DeleteFileIfPresent("C:\\GAMES");  // a directory stays
    EXPECT_TRUE(host_exists(host('C', "Games")));
    write_host(host('C', "ro.txt"), "x");
    ASSERT_EQ(
        platform::set_attributes(
            "C:\\RO.TXT", platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem),
        0);
    DeleteFileIfPresent("c:\\ro.txt");
    EXPECT_FALSE(host_exists(host('C', "ro.txt")));
}

TEST_F(DosFiles, DeleteThatFailsIsARunTimeError) {
    // A read-only file whose attributes cannot be cleared: a kernel file.
    map_drives("C=" + host('C') + ";P=/proc/self");
    EXPECT_EXIT(DeleteFileIfPresent("P:\\STATUS"), ::testing::ExitedWithCode(3), "Runtime error 5");
}

TEST_F(DosFiles, DirectoryExistsRestoresEverything) {
    ASSERT_EQ(platform::change_directory("C:\\GAMES"), 0);
    ASSERT_EQ(platform::change_directory("D:\\DATA"), 0);
    const std::string before = state();
    struct {
        const char* path;
        bool exists;
    } cases[] = {
        {"C:\\", true},        {"C:", true},        {"C:\\GAMES", true},
        {"C:\\GAMES\\", true}, {"c:\\games", true}, {"C:\\GAMES\\GAME.EXE", false},
        {"C:\\NOPE", false},   {"D:\\", true},      {"D:\\DATA\\DEEP\\", true},
        {"D:\\NOPE", false},   {"D:DEEP", true},    {"Q:\\", false},
        {"Q:\\X", false},      {"\\GAMES", true},   {"..", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryExists(c.path), c.exists) << c.path;
        EXPECT_EQ(state(), before) << c.path;
    }
}

TEST_F(DosFiles, DirectoryExistsNeverTouchesAPhantomFloppy) {
    std::filesystem::create_directories(host('A', "DATA"));
    map_drives("C=" + host('C') + ";A=" + host('A') + ",floppy;B=" + host('A') + ",floppy");
    ASSERT_TRUE(platform::is_phantom_drive('B'));
    EXPECT_FALSE(DirectoryExists("B:\\DATA"));
    EXPECT_TRUE(platform::is_phantom_drive('B'));  // the drive still answers to A:
    std::int32_t a = 1, b = 2, c = 3;
    EXPECT_FALSE(GetDiskSpace('b', a, b, c));
    EXPECT_EQ(a + b + c, 6);
    EXPECT_TRUE(DirectoryExists("A:\\DATA"));
    // Under DOS 3.0 there is no logical drive map to ask: B: is used.
    setenv("TUVK_PROBES", "dos=3.0", 1);
    platform::reload_probes();
    EXPECT_TRUE(DirectoryExists("B:\\DATA"));
    EXPECT_FALSE(platform::is_phantom_drive('B'));
}

TEST_F(DosFiles, MakeDirectoryPath) {
    ASSERT_EQ(platform::change_directory("C:\\GAMES"), 0);
    std::filesystem::create_directories(host('D', "A"));
    MakeDirectoryPath("D:\\A\\B\\C");
    EXPECT_TRUE(std::filesystem::is_directory(host('D', "A/B/C")));
    EXPECT_EQ(platform::current_drive(), 'C');
    EXPECT_EQ(platform::current_directory('C'), "C:\\Games");
    EXPECT_EQ(platform::current_directory('D'), "D:\\A\\B\\C");

    // An existing path creates nothing.
    auto count = [&] {
        int n = 0;
        for (auto& e : std::filesystem::recursive_directory_iterator(host('D')))
            n += e.is_directory();
        return n;
    };
    int before = count();
    MakeDirectoryPath("D:\\A\\B\\");
    EXPECT_EQ(count(), before);

    // Relative to the current directory; case of existing levels kept.
    MakeDirectoryPath("NEW\\SUB");
    EXPECT_TRUE(std::filesystem::is_directory(host('C', "Games/NEW/SUB")));
    EXPECT_EQ(platform::current_directory(), "C:\\Games");

    // A level blocked by a file: silent, partial, and the caller can tell.
    write_host(host('C', "blocker"), "");
    MakeDirectoryPath("C:\\BLOCKER\\X");
    EXPECT_FALSE(DirectoryExists("C:\\BLOCKER\\X"));
    EXPECT_EQ(platform::current_directory(), "C:\\Games");
}

// Another drive is left in the deepest level that could be entered, or as
// it was when none could; the current drive and directory never move.
TEST_F(DosFiles, MakeDirectoryPathLeavesAnotherDriveInTheDeepestLevel) {
    write_host(host('D', "Data/blocker"), "");
    struct Case {
        const char* path;
        const char* d_after;  // drive D's current directory afterwards
        const char* made;     // a host directory that must exist, or ""
    };
    const Case cases[] = {
        {"D:\\DATA\\NEW\\SUB", "D:\\Data\\NEW\\SUB", "Data/NEW/SUB"},
        {"D:\\DATA\\BLOCKER\\X", "D:\\Data", ""},    // blocked under an entered level
        {"D:\\DATA\\DEEP\\", "D:\\Data\\Deep", ""},  // nothing to make
    };
    for (const Case& c : cases) {
        ASSERT_EQ(platform::change_directory("D:\\DATA\\DEEP"), 0);
        ASSERT_EQ(platform::change_directory("C:\\GAMES"), 0);
        MakeDirectoryPath(c.path);
        EXPECT_EQ(platform::current_directory('D'), c.d_after) << c.path;
        EXPECT_EQ(platform::current_drive(), 'C') << c.path;
        EXPECT_EQ(platform::current_directory('C'), "C:\\Games") << c.path;
        if (*c.made) {
            EXPECT_TRUE(std::filesystem::is_directory(host('D', c.made))) << c.path;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(host('D', "Data/blocker/X")));
    // No level below the root can be entered: the drive stays where it was.
    write_host(host('D', "top"), "");
    ASSERT_EQ(platform::change_directory("D:\\DATA\\DEEP"), 0);
    MakeDirectoryPath("D:\\TOP\\X");
    EXPECT_EQ(platform::current_directory('D'), "D:\\Data\\Deep");
}

// Levels the path steps over with ".." are made too, as DOS enters each one;
// "/" inside a level's name is no separator to that walk.
TEST_F(DosFiles, MakeDirectoryPathThroughDotLevels) {
    const std::string before = state();
    MakeDirectoryPath("C:\\GAMES\\OVER\\..\\BESIDE\\.\\IN");
    EXPECT_TRUE(std::filesystem::is_directory(host('C', "Games/OVER")));
    EXPECT_TRUE(std::filesystem::is_directory(host('C', "Games/BESIDE/IN")));
    MakeDirectoryPath("C:\\GAMES\\SLASH/NOT\\X");  // "SLASH/NOT" is no level of a missing SLASH
    EXPECT_FALSE(std::filesystem::exists(host('C', "Games/SLASH")));
    EXPECT_EQ(state(), before);
}

TEST_F(DosFiles, MakeDirectoryPathOnAnInvalidDriveIsARunTimeError) {
    EXPECT_EXIT(MakeDirectoryPath("Q:\\A\\B"), ::testing::ExitedWithCode(3), "Runtime error 15");
}

TEST_F(DosFiles, GetDiskSpace) {
    std::int32_t per_cluster = -1, total = -1, free = -1;
    ASSERT_TRUE(GetDiskSpace('c', per_cluster, total, free));
    EXPECT_GT(per_cluster, 0);
    EXPECT_GT(total, 0);  // never wrapped to a negative figure
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    std::int32_t a = 7, b = 8, c = 9;
    EXPECT_FALSE(GetDiskSpace('Q', a, b, c));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 9);
}

TEST(ExecHook, RunWithMouseSavedCallsTheRoutine) {
    ExecRoutine = nullptr;
    EXPECT_EQ(RunWithMouseSaved("GAME.EXE", false, nullptr, "SWAP"), 1);
    std::string got_command, got_swap;
    bool got_flag = false;
    ExecRoutine = [&](const std::string& command, bool use_cp, const ExecStatusProc& status,
                      const std::string& swap) -> std::int16_t {
        got_command = command;
        got_flag = use_cp;
        got_swap = swap;
        if (status) status(0, 0);
        return -5;
    };
    int stages = 0;
    EXPECT_EQ(RunWithMouseSaved(
                  "C:\\GAME.EXE /X", true, [&](std::uint8_t, std::uint16_t) { ++stages; },
                  std::string(100, 'S')),
              -5);
    EXPECT_EQ(got_command, "C:\\GAME.EXE /X");
    EXPECT_TRUE(got_flag);
    // Whole: a swap-file name cut short would name another file.
    EXPECT_EQ(got_swap, std::string(100, 'S'));
    EXPECT_EQ(stages, 1);
    ExecRoutine = nullptr;
}

TEST(Keys, FlushKeyDropsOnlyAWaitingKey) {
    std::string tmpl = test_support::temp_dir() + "/tuvk-keys-XXXXXX";
    int fd = mkstemp(tmpl.data());
    ASSERT_GE(fd, 0);
    const char script[] = "Enter F1 F2\n";
    ASSERT_EQ(write(fd, script, sizeof script - 1), static_cast<ssize_t>(sizeof script - 1));
    close(fd);
    setenv("TUVK_UI", "headless", 1);
    setenv("TUVK_KEYS", tmpl.c_str(), 1);
    platform::reload_screen_settings();
    // Headless, a scripted key is typed only once the program waits for it, so a
    // lone flush finds nothing waiting, does not wait, and drops nothing.
    FlushKey();
    EXPECT_EQ(platform::read_key(), 0x1C0D);  // Enter
    // Once a key is waiting (the program has polled until it arrived), the
    // flush drops exactly that key.
    while (!platform::key_pressed()) {
    }
    FlushKey();
    EXPECT_EQ(platform::read_key(), 0x3C00);  // F2: the F1 was dropped
    unsetenv("TUVK_KEYS");
    unsetenv("TUVK_UI");
    platform::reload_screen_settings();
    unlink(tmpl.c_str());
}

}  // namespace
