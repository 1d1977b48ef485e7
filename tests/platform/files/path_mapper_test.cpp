// The drive map, the per-drive current directories and the path mapper, on real
// temporary directories mapped through TUVK_DRIVES.

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "temp_drive.h"
#include "waiting.h"

namespace {

using platform::map_path;

class PathMapper : public tuvk_test::TempDrives {
  protected:
    void SetUp() override {
        TempDrives::SetUp();
        std::filesystem::create_directories(host('C', "Games/Doom"));
        write_host(host('C', "Games/Doom/doom.exe"), "x");
        write_host(host('C', "config.json"), "{}");
        std::filesystem::create_directories(host('D', "data"));
    }
};

TEST_F(PathMapper, DrivesFromTheEnvironment) {
    EXPECT_TRUE(platform::drive_exists('C'));
    EXPECT_TRUE(platform::drive_exists('d'));
    EXPECT_FALSE(platform::drive_exists('E'));
    EXPECT_FALSE(platform::drive_exists('A'));
    EXPECT_EQ(platform::current_drive(), 'C');
    EXPECT_EQ(platform::current_directory(), "C:\\");
    EXPECT_EQ(platform::drive_class('C'), platform::DriveClass::fixed);
}

TEST_F(PathMapper, ClassesAndBadEntries) {
    map_drives("C=" + host('C') + ",ram; D=" + host('D') + ",network;E=relative;F");
    EXPECT_EQ(platform::drive_class('C'), platform::DriveClass::ram);
    EXPECT_EQ(platform::drive_class('D'), platform::DriveClass::network);
    EXPECT_FALSE(platform::drive_exists('E'));
    EXPECT_FALSE(platform::drive_exists('F'));
}

TEST_F(PathMapper, StartDriveHoldsTheWorkingDirectory) {
    ASSERT_EQ(chdir(host('C', "Games/Doom").c_str()), 0);
    map_drives("D=" + host('D') + ";C=" + host('C'));
    EXPECT_EQ(platform::current_drive(), 'C');
    EXPECT_EQ(platform::current_directory(), "C:\\Games\\Doom");
    ASSERT_EQ(chdir("/"), 0);
    map_drives("D=" + host('D'));
    EXPECT_EQ(platform::current_drive(), 'D');  // no C: mapped: the first letter
}

struct MapCase {
    const char* dos;
    std::int16_t error;
    const char* full;  // expected DOS form ("" to skip)
    bool exists;
};

TEST_F(PathMapper, Table) {
    const MapCase cases[] = {
        {"C:\\GAMES\\DOOM\\DOOM.EXE", 0, "C:\\Games\\Doom\\doom.exe", true},
        {"c:/games/doom/Doom.Exe", 0, "C:\\Games\\Doom\\doom.exe", true},
        {"C:\\\\GAMES\\\\DOOM", 0, "C:\\Games\\Doom", true},
        {"C:\\GAMES\\.\\DOOM\\..\\..\\..\\..\\CONFIG.JSON", 0, "C:\\config.json", true},
        {"C:\\..", 0, "C:\\", true},
        {"C:\\", 0, "C:\\", true},
        {"C:\\GAMES\\NEW.TXT", 0, "C:\\Games\\NEW.TXT", false},
        {"C:\\GAMES\\new.txt", 0, "C:\\Games\\new.txt", false},
        {"C:\\MISSING\\NEW.TXT", 3, "", false},
        {"C:\\CONFIG.JSON\\X", 3, "", false},
        {"C:\\GAMES\\BAD?.TXT", 2, "", false},
        {"C:\\GAMES\\A*B", 2, "", false},
        {"C:\\BA|D\\X.TXT", 3, "", false},
        {"C:\\GA<ES\\X.TXT", 3, "", false},
        {"C:\\GAMES\\X:Y", 2, "", false},
        {"C:\\GAMES\\TAB\tNAME", 2, "", false},
        {"C:\\Long Name With Blanks+Plus,Comma;Semi=Eq[1].txt", 0,
         "C:\\Long Name With Blanks+Plus,Comma;Semi=Eq[1].txt", false},
        {"E:\\X", 15, "", false},
        {"1:\\X", 15, "", false},
        {"D:DATA", 0, "D:\\data", true},
        {"\\GAMES", 0, "C:\\Games", true},
        {"GAMES\\DOOM", 0, "C:\\Games\\Doom", true},
        {"CONFIG.JSON.", 0, "C:\\config.json", true},
        {"NEWFILE.", 0, "C:\\NEWFILE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        auto m = map_path(c.dos);
        EXPECT_EQ(m.error, c.error);
        if (*c.full) {
            EXPECT_EQ(m.dos, c.full);
        }
        EXPECT_EQ(m.exists, c.exists);
        EXPECT_EQ(m.host.empty(), c.error != 0);
    }
}

TEST_F(PathMapper, ExactMatchWinsOverCaseMatch) {
    write_host(host('C', "readme"), "lower");
    write_host(host('C', "README"), "upper");
    EXPECT_EQ(map_path("C:\\README").dos, "C:\\README");
    EXPECT_EQ(map_path("C:\\readme").dos, "C:\\readme");
    EXPECT_EQ(map_path("C:\\ReadMe").dos, "C:\\README");  // first in byte order
}

TEST_F(PathMapper, HostPathKeepsOnDiskCase) {
    auto m = map_path("C:\\GAMES\\DOOM\\DOOM.EXE");
    EXPECT_EQ(m.host, host('C', "Games/Doom/doom.exe"));
    auto n = map_path("C:\\GAMES\\NewDir");
    EXPECT_EQ(n.host, host('C', "Games/NewDir"));
}

TEST_F(PathMapper, RelativeToEachDrivesCurrentDirectory) {
    ASSERT_EQ(platform::change_directory("C:\\GAMES"), 0);
    ASSERT_EQ(platform::change_directory("D:\\DATA"), 0);
    EXPECT_EQ(platform::current_drive(), 'C');
    EXPECT_EQ(platform::current_directory('C'), "C:\\Games");
    EXPECT_EQ(platform::current_directory('D'), "D:\\data");
    EXPECT_EQ(map_path("DOOM\\DOOM.EXE").dos, "C:\\Games\\Doom\\doom.exe");
    EXPECT_EQ(map_path("..\\CONFIG.JSON").dos, "C:\\config.json");
    EXPECT_EQ(map_path("D:NEW.TXT").dos, "D:\\data\\NEW.TXT");
    EXPECT_EQ(map_path("D:..\\..\\..").dos, "D:\\");
    // The host working directory follows the current drive's directory.
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), std::filesystem::canonical(host('C', "Games")).string());
    EXPECT_EQ(platform::set_current_drive('D'), 0);
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), std::filesystem::canonical(host('D', "data")).string());
}

TEST_F(PathMapper, ChangeDirectoryErrors) {
    EXPECT_EQ(platform::change_directory("C:"), 0);
    EXPECT_EQ(platform::change_directory("E:"), platform::kDosInvalidDrive);
    EXPECT_EQ(platform::change_directory("E:\\X"), platform::kDosInvalidDrive);
    EXPECT_EQ(platform::change_directory("C:\\NOPE"), platform::kDosPathNotFound);
    EXPECT_EQ(platform::change_directory("C:\\CONFIG.JSON"), platform::kDosPathNotFound);
    EXPECT_EQ(platform::change_directory(""), platform::kDosPathNotFound);
    EXPECT_EQ(platform::set_current_drive('Q'), platform::kDosInvalidDrive);
    EXPECT_EQ(platform::current_drive(), 'C');
    EXPECT_EQ(platform::change_directory("c:\\games\\doom"), 0);
    EXPECT_EQ(platform::current_directory(), "C:\\Games\\Doom");
    EXPECT_EQ(platform::change_directory("\\"), 0);
    EXPECT_EQ(platform::current_directory(), "C:\\");
}

TEST_F(PathMapper, DosPathFromHost) {
    EXPECT_EQ(platform::dos_path_from_host(host('C', "Games/Doom")), "C:\\Games\\Doom");
    EXPECT_EQ(platform::dos_path_from_host(host('D')), "D:\\");
    EXPECT_EQ(platform::dos_path_from_host(host('C', "Games/../config.json")), "C:\\config.json");
    EXPECT_EQ(platform::dos_path_from_host("/usr/bin"), "");
}

TEST_F(PathMapper, UnsetMapGivesCUnderXdgDataHome) {
    std::string xdg = m_base + "/xdg";
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    unsetenv("TUVK_DRIVES");
    platform::reset_drive_map();
    EXPECT_TRUE(platform::drive_exists('C'));
    EXPECT_FALSE(platform::drive_exists('D'));
    EXPECT_TRUE(host_exists(xdg + "/tuvkpro/C"));
    EXPECT_EQ(platform::drive_host_root('C'),
              std::filesystem::canonical(xdg + "/tuvkpro/C").string());
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(PathMapper, PhantomFloppy) {
    std::filesystem::create_directory(host('A'));
    map_drives("C=" + host('C') + ";A=" + host('A') + ",floppy;B=" + host('A') + ",floppy");
    EXPECT_FALSE(platform::is_phantom_drive('A'));
    EXPECT_TRUE(platform::is_phantom_drive('B'));  // the drive answers to A: at start
    EXPECT_FALSE(platform::is_phantom_drive('C'));
    map_path("B:\\X");  // an access through B: takes the drive over
    EXPECT_TRUE(platform::is_phantom_drive('a'));
    EXPECT_FALSE(platform::is_phantom_drive('B'));
    // Two floppies on two directories are two physical drives.
    std::filesystem::create_directory(host('B'));
    map_drives("A=" + host('A') + ",floppy;B=" + host('B') + ",floppy");
    EXPECT_FALSE(platform::is_phantom_drive('A'));
    EXPECT_FALSE(platform::is_phantom_drive('B'));
}

}  // namespace

namespace {

// Names another process creates, renames or removes in a folder the mapper
// has already read are seen: the per-folder listings are only hints.
TEST_F(PathMapper, SeesWhatAnotherProcessChangesInAFolder) {
    namespace fs = std::filesystem;
    EXPECT_FALSE(map_path("C:\\GAMES\\LATE.TXT").exists);  // the folder is read
    write_host(host('C', "Games/late.txt"), "x");          // by someone else
    EXPECT_EQ(map_path("C:\\GAMES\\LATE.TXT").dos, "C:\\Games\\late.txt");
    fs::rename(host('C', "Games/late.txt"), host('C', "Games/Later.txt"));
    EXPECT_FALSE(map_path("C:\\GAMES\\LATE.TXT").exists);
    EXPECT_EQ(map_path("C:\\GAMES\\LATER.TXT").dos, "C:\\Games\\Later.txt");
    fs::remove(host('C', "Games/Later.txt"));
    EXPECT_FALSE(map_path("C:\\GAMES\\LATER.TXT").exists);
    // Same once the layer itself has changed the folder: what it changed is
    // seen at once, what another process changed beside it within a short
    // window.
    platform::DosFile file;
    ASSERT_EQ(platform::create_new_file("C:\\GAMES\\Mine.txt", file), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(map_path("C:\\GAMES\\MINE.TXT").dos, "C:\\Games\\Mine.txt");
    ASSERT_EQ(platform::rename_file("C:\\GAMES\\MINE.TXT", "C:\\GAMES\\Yours.txt"), 0);
    EXPECT_FALSE(map_path("C:\\GAMES\\MINE.TXT").exists);
    EXPECT_EQ(map_path("C:\\GAMES\\YOURS.TXT").dos, "C:\\Games\\Yours.txt");
    write_host(host('C', "Games/theirs.txt"), "x");
    EXPECT_TRUE(test_support::wait_until(
        [&] { return map_path("C:\\GAMES\\THEIRS.TXT").dos == "C:\\Games\\theirs.txt"; }));
    ASSERT_EQ(platform::delete_file("C:\\GAMES\\YOURS.TXT"), 0);
    EXPECT_FALSE(map_path("C:\\GAMES\\YOURS.TXT").exists);
}

// A process forked from one that keeps a folder's listing shares the
// kernel's queue of changes with it: the child must not take its parent's
// notices, or the parent never learns of a name made meanwhile.
TEST_F(PathMapper, AForkedChildLeavesItsParentsNoticesAlone) {
    EXPECT_FALSE(map_path("C:\\GAMES\\FORKED.TXT").exists);  // the folder is read
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write_host(host('C', "Games/forked.txt"), "x");
        // The child looks the name up in the same folder, as a parent would.
        const bool seen = map_path("C:\\GAMES\\FORKED.TXT").dos == "C:\\Games\\forked.txt";
        _exit(seen ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not see the name it made";
    EXPECT_EQ(map_path("C:\\GAMES\\FORKED.TXT").dos, "C:\\Games\\forked.txt");
}

// More changes than the kernel queues for one reader are lost to it; the
// folder is then read again, so no name made meanwhile is missed.
TEST_F(PathMapper, AFolderIsReadAgainWhenItsNoticesOverflow) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    if (!(limit_file >> limit) || limit <= 0 || limit > 100000) {
        GTEST_SKIP() << "the kernel's queue limit is unknown or too large to fill here";
    }
    std::filesystem::create_directories(host('C', "flood"));
    EXPECT_FALSE(map_path("C:\\FLOOD\\F0.TXT").exists);  // the folder is read
    const long files = limit + 100;
    for (long i = 0; i < files; ++i)
        write_host(host('C', "flood/f" + std::to_string(i) + ".txt"), "");
    EXPECT_EQ(map_path("C:\\FLOOD\\F0.TXT").dos, "C:\\flood\\f0.txt");
    const std::string last = "f" + std::to_string(files - 1) + ".txt";
    std::string upper = last;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(map_path("C:\\FLOOD\\" + upper).dos, "C:\\flood\\" + last);
}

// More folders than the layer keeps listings for, looked at in turn: each
// folder's names are still found under any case, those another process
// makes meanwhile too, whichever listings were let go in between.
TEST_F(PathMapper, FoldersLookedAtInTurnBeyondTheListingsKeptStayCurrent) {
    constexpr int kFolders = 300;
    auto folder = [](int i) { return "Fill/d" + std::to_string(i); };
    for (int i = 0; i < kFolders; ++i) {
        std::filesystem::create_directories(host('C', folder(i)));
        write_host(host('C', folder(i) + "/first.txt"), "x");
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kFolders; ++i) {
            const std::string dos = "C:\\FILL\\D" + std::to_string(i) + "\\";
            ASSERT_EQ(map_path(dos + "FIRST.TXT").dos,
                      "C:\\Fill\\d" + std::to_string(i) + "\\first.txt")
                << "round " << round;
            ASSERT_FALSE(map_path(dos + "LATE.TXT").exists) << "round " << round;
        }
        for (int i = 0; i < kFolders; i += 7) {
            write_host(host('C', folder(i) + "/late" + std::to_string(round) + ".txt"), "x");
        }
        for (int i = 0; i < kFolders; i += 7) {
            const std::string late = "late" + std::to_string(round) + ".txt";
            EXPECT_EQ(map_path("C:\\FILL\\D" + std::to_string(i) + "\\LATE" +
                               std::to_string(round) + ".TXT")
                          .dos,
                      "C:\\Fill\\d" + std::to_string(i) + "\\" + late);
        }
        for (int i = 0; i < kFolders; i += 7) {
            std::filesystem::remove(
                host('C', folder(i) + "/late" + std::to_string(round) + ".txt"));
        }
    }
}

// A folder removed and made again may get the same device and inode (ext4
// hands a freed inode to the next folder made). What the layer learnt of
// the old folder must not answer for the new one, even right after the
// layer changed the old one and with none of its folders kept open.
TEST_F(PathMapper, AFolderMadeAgainIsNotTakenForTheOldOne) {
    namespace fs = std::filesystem;
    const std::string spec = "C=" + host('C') + ";D=" + host('D');
    for (int round = 0; round < 20; ++round) {
        platform::DosFile file;
        ASSERT_EQ(platform::create_new_file("C:\\Mine.txt", file), 0);  // reads the folder
        ASSERT_EQ(file.close(), 0);
        map_drives(spec);  // no folder kept open
        fs::remove_all(host('C'));
        fs::create_directory(host('C'));
        write_host(host('C', "other.txt"), "x");
        map_drives(spec);
        ASSERT_EQ(map_path("C:\\OTHER.TXT").dos, "C:\\other.txt") << "round " << round;
        ASSERT_FALSE(map_path("C:\\MINE.TXT").exists) << "round " << round;
        fs::remove(host('C', "other.txt"));
    }
}

TEST_F(PathMapper, DeepPathsAreMadeAndFoundLevelByLevel) {
    // A path 300 levels deep, made in one call, its levels in mixed case.
    std::string dos = "C:";
    for (int i = 0; i < 300; ++i) dos += i % 2 ? "\\Level" : "\\level";
    ASSERT_EQ(platform::make_directories(dos), 0);
    std::string upper = dos;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto m = map_path(upper + "\\FILE.TXT");
    EXPECT_EQ(m.error, 0);
    EXPECT_EQ(m.dos, dos + "\\FILE.TXT");
    EXPECT_EQ(platform::make_directories(dos), 0);  // already there
    write_host(host('C', "plain"), "x");
    EXPECT_EQ(platform::make_directories("C:\\PLAIN\\SUB"), platform::kDosPathNotFound);
    EXPECT_EQ(platform::make_directories("C:\\PLAIN"), platform::kDosAccessDenied);
}

// The mapper keeps the folders it walked to; each use must see what became
// of the folder since: replaced, turned into a link, or shadowed by an exact
// name.
TEST_F(PathMapper, KeptFoldersAreCheckedBeforeEachUse) {
    namespace fs = std::filesystem;
    EXPECT_TRUE(map_path("C:\\Games\\Doom\\doom.exe").exists);
    EXPECT_FALSE(platform::passes_symbolic_link("Games\\Doom\\new.exe"));

    // Replaced by another folder of the same name.
    fs::rename(host('C', "Games/Doom"), host('C', "Games/Old"));
    fs::create_directory(host('C', "Games/Doom"));
    write_host(host('C', "Games/Doom/new.exe"), "x");
    EXPECT_FALSE(map_path("C:\\Games\\Doom\\doom.exe").exists);
    const auto fresh = map_path("C:\\Games\\Doom\\new.exe");
    EXPECT_TRUE(fresh.exists);
    EXPECT_EQ(fresh.host, host('C', "Games/Doom/new.exe"));

    // Turned into a link: the link check sees it, and a file made there
    // lands where the link leads, as a fresh walk would make it.
    fs::remove_all(host('C', "Games/Doom"));
    fs::create_directory_symlink(host('C', "Games/Old"), host('C', "Games/Doom"));
    EXPECT_TRUE(platform::passes_symbolic_link("Games\\Doom\\new.exe"));
    EXPECT_TRUE(map_path("C:\\Games\\Doom\\doom.exe").exists);

    // A folder reached by folding case gives way to an exact name that
    // appears later.
    fs::create_directories(host('C', "Apps/Bin"));
    EXPECT_EQ(map_path("C:\\APPS\\BIN\\TOOL.EXE").dos, "C:\\Apps\\Bin\\TOOL.EXE");
    fs::create_directories(host('C', "APPS/BIN"));
    write_host(host('C', "APPS/BIN/TOOL.EXE"), "x");
    const auto exact = map_path("C:\\APPS\\BIN\\TOOL.EXE");
    EXPECT_TRUE(exact.exists);
    EXPECT_EQ(exact.host, host('C', "APPS/BIN/TOOL.EXE"));

    // Files made, dated and removed relative to a kept folder.
    platform::DosFile file;
    ASSERT_EQ(platform::create_new_file("C:\\Apps\\Bin\\a.txt", file), 0);
    ASSERT_EQ(file.write("abc", 3), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(platform::create_new_file("C:\\Apps\\Bin\\A.TXT", file), platform::kDosFileExists);
    ASSERT_EQ(platform::set_file_date_time("C:\\Apps\\Bin\\a.txt", 0x5A21, 0x6000), 0);
    std::uint16_t date = 0, time = 0;
    ASSERT_EQ(platform::get_file_date_time("C:\\Apps\\Bin\\A.TXT", date, time), 0);
    EXPECT_EQ(date, 0x5A21);
    EXPECT_EQ(time, 0x6000);
    EXPECT_EQ(platform::entry_kind("C:\\Apps\\Bin\\a.txt"), platform::EntryKind::regular);
    ASSERT_EQ(platform::delete_file("C:\\Apps\\Bin\\a.txt"), 0);
    EXPECT_FALSE(fs::exists(host('C', "Apps/Bin/a.txt")));
    EXPECT_EQ(platform::entry_kind("C:\\Apps\\Bin\\a.txt"), platform::EntryKind::missing);
}

TEST_F(PathMapper, SymbolicLinksBelowTheCurrentDirectory) {
    namespace fs = std::filesystem;
    fs::create_directories(host('C', "real/inner"));
    fs::create_directory_symlink(host('C', "real"), host('C', "Games/link"));
    ASSERT_EQ(platform::change_directory("C:\\GAMES"), 0);
    EXPECT_TRUE(platform::passes_symbolic_link("LINK\\INNER\\X.TXT"));
    EXPECT_TRUE(platform::passes_symbolic_link("link"));
    EXPECT_FALSE(platform::passes_symbolic_link("DOOM\\DOOM.EXE"));
    EXPECT_FALSE(platform::passes_symbolic_link("NEW\\DEEPER\\X.TXT"));
    EXPECT_TRUE(platform::passes_symbolic_link("..\\GAMES\\DOOM"));
    EXPECT_TRUE(platform::passes_symbolic_link("\\GAMES\\DOOM"));
    // The current directory's own path may go through a link.
    ASSERT_EQ(platform::change_directory("C:\\GAMES\\LINK"), 0);
    EXPECT_FALSE(platform::passes_symbolic_link("INNER\\X.TXT"));
}

}  // namespace

namespace {

// Nesting goes by the folders the texts reach, never by the texts.
TEST_F(PathMapper, FolderNestingComparesWhatThePathsReach) {
    std::filesystem::create_directories(host('C', "Apps/Tuvk"));
    std::filesystem::create_directories(host('C', "Games/Doom/Deep"));
    std::filesystem::create_symlink(host('C', "Apps"), host('C', "Alias"));
    // D: is mapped to a folder inside C:.
    map_drives("C=" + host('C') + ";D=" + host('C', "Games"));
    struct Case {
        const char* outer;
        const char* inner;
        bool holds;
    } cases[] = {
        {"C:\\APPS\\TUVK", "C:\\APPS\\TUVK", true},
        {"C:\\APPS\\TUVK\\", "C:\\APPS\\TUVK", true},  // a trailing backslash
        {"C:\\APPS", "C:\\APPS\\TUVK", true},          // a parent of it
        {"C:\\GAMES\\..", "C:\\APPS\\TUVK", true},     // ".." up to the root
        {"C:\\.", "C:\\GAMES", true},
        {"C:\\ALIAS", "C:\\APPS\\TUVK", true},  // a link to a parent
        {"C:\\GAMES", "D:\\DOOM", true},        // another letter, the same folder
        {"D:\\", "C:\\GAMES\\DOOM\\DEEP", true},
        {"C:\\APPS\\TUVK", "C:\\APPS", false},  // below it, not holding it
        {"C:\\APP", "C:\\APPS\\TUVK", false},   // a name that starts alike
        {"C:\\GAMES", "C:\\APPS\\TUVK", false},
        {"C:\\GAMES\\NEW", "C:\\GAMES\\NEW\\LEVEL", true},  // not made yet
        {"C:\\GAMES\\NEW\\..", "C:\\GAMES\\DOOM", true},    // ".." after a missing level
        {"C:\\ALIAS\\NEW", "C:\\APPS\\NEW\\LEVEL", true},   // a link, then missing levels
        {"C:\\APPS\\NEW", "C:\\ALIAS\\NEWER", false},
        {"E:\\", "C:\\APPS", false},  // no such drive
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::folder_holds(c.outer, c.inner), c.holds) << c.outer << " " << c.inner;
    }
}

}  // namespace
