// The installer end to end: the real program, headless with key scripts, in
// a scratch machine; then the launcher it installed, running the demo.

#include <signal.h>

#include <algorithm>
#include <set>

#include "held_file.h"
#include "install_harness.h"

namespace install_test {
namespace {

using test_support::read_file;

// Names of the product row missing from a source directory.
int missing_product_files(const fs::path& dir) {
    int missing = 0;
    for (const install::ProductFile& f : install::ProductTable()[0].files) {
        missing += fs::exists(dir / std::string(f.name)) ? 0 : 1;
    }
    return missing;
}

std::string enters(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += " Enter";
    return out;
}

TEST(InstallRun, FreshInstallFromTheBuiltSourceRunsTheDemo) {
    InstallMachine m;
    m.use_built_source();
    // What the build makes in every configuration; the editor and the
    // archivers' programs come with their folders.
    for (const char* name :
         {"install", "INSTALL.REF", "TUVKPRO", "TUVKPRO.INI", "ERRORS.OPL", "tuvkcmd"}) {
        ASSERT_TRUE(fs::exists(m.source() / name)) << name << " is not in the laid-out source";
    }
    std::set<std::string> expected{"install", "INSTALL.REF"};
    for (const install::ProductFile& f : install::ProductTable()[0].files)
        expected.insert(std::string(f.name));
    for (const auto& e : fs::directory_iterator(m.source())) {
        EXPECT_TRUE(expected.count(e.path().filename())) << e.path() << " is not a product file";
    }

    // A file the build did not make is reported, the copy goes on, and the
    // installation ends as not complete.
    const int missing = missing_product_files(m.source());
    const InstallRun r = m.run(keys_for_destination("") + enters(missing) + " Enter");
    ASSERT_EQ(r.exit_code, missing == 0 ? 0 : install::kExitFilesFailed) << r.errors;
    EXPECT_TRUE(r.shows("Installing: Tuvik Pro"));
    EXPECT_TRUE(r.shows(missing == 0 ? "The installation process is complete."
                                     : "The installation is not complete:"));
    EXPECT_FALSE(r.shows("A SET statement")) << "the default directory needs no SET line";
    const fs::path home = m.c() / "TUVKPRO";
    for (const auto& e : fs::directory_iterator(m.source())) {
        const std::string name = e.path().filename();
        if (name == "install" || name == "INSTALL.REF") {
            EXPECT_FALSE(fs::exists(home / name)) << name;
            continue;
        }
        ASSERT_TRUE(fs::exists(home / name)) << name;
        EXPECT_EQ(read_file(home / name), read_file(e.path())) << name;
        EXPECT_EQ(fs::status(home / name).permissions() & fs::perms::owner_exec,
                  fs::status(e.path()).permissions() & fs::perms::owner_exec)
            << name;
    }

    // The installed launcher runs the demo program from its own directory.
    const fs::path demo = fs::path(TUVK_SOURCE_DIR) / "demo" / "drive";
    fs::copy(demo / "DEMO", m.c() / "DEMO", fs::copy_options::recursive);
    fs::copy_file(demo / "TUVKPRO" / "DEMO.TVD", home / "DEMO.TVD");
    write_file(m.c() / "keys.txt", "Enter Enter Enter\n");
    const fs::path output = m.c() / "out.txt";
    const std::string command =
        "cd '" + m.c().string() + "' && env -u COMSPEC 'TUVK_DRIVES=C=" + m.c().string() +
        "' 'TUVKPRO=C:\\TUVKPRO' TUVK_UI=headless TUVK_FAST=1 'TUVK_KEYS=" +
        (m.c() / "keys.txt").string() + "' '" + (home / "TUVKPRO").string() +
        "' DEMO </dev/null >'" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(output);
    EXPECT_NE(read_file(output).find("Hello from the demo program"), std::string::npos)
        << read_file(output);
}

TEST(InstallRun, SetLineGoesFirstAndEveryEarlierBackupStays) {
    InstallMachine m;
    m.use_small_source();
    const std::string old_autoexec =
        "@ECHO OFF\r\nset tuvkpro=c:\\old\r\nPATH C:\\DOS\r\nSET TUVKPRO=C:\\OLDER\r\n";
    write_file(m.c() / "AUTOEXEC.BAT", old_autoexec);
    write_file(m.c() / "AUTOEXEC.OLD", "an earlier backup");
    // Yes to the SET line, OK to its confirmation, OK to the closing box.
    const InstallRun r = m.run(keys_for_destination("D:\\APPS\\TUVK") + " Enter Enter Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(r.shows("SET TUVKPRO=D:\\APPS\\TUVK"));
    EXPECT_TRUE(r.shows("has been saved as AUTOEXEC.O01."));
    EXPECT_EQ(read_file(m.c() / "AUTOEXEC.BAT"),
              "SET TUVKPRO=D:\\APPS\\TUVK\r\n@ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(read_file(m.c() / "AUTOEXEC.OLD"), "an earlier backup");
    EXPECT_EQ(read_file(m.c() / "AUTOEXEC.O01"), old_autoexec);
    EXPECT_EQ(read_file(m.d() / "APPS" / "TUVK" / "TUVKPRO"), "new TUVKPRO\r\n");
}

TEST(InstallRun, AutoexecWithCrAloneKeepsEveryLineAndItsEnd) {
    InstallMachine m;
    m.use_small_source();
    const std::string old_autoexec = "@ECHO OFF\rSET TUVKPRO=C:\\OLD\rPATH C:\\DOS\rLH MOUSE\r";
    write_file(m.c() / "AUTOEXEC.BAT", old_autoexec);
    // Yes to the SET line, OK to its confirmation, OK to the closing box.
    const InstallRun r = m.run(keys_for_destination("D:\\TUVK") + " Enter Enter Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(read_file(m.c() / "AUTOEXEC.BAT"),
              "SET TUVKPRO=D:\\TUVK\r@ECHO OFF\rPATH C:\\DOS\rLH MOUSE\r");
    EXPECT_EQ(read_file(m.c() / "AUTOEXEC.OLD"), old_autoexec);
}

TEST(InstallRun, AutoexecThatCannotBeEditedIsLeftAloneWithTheLineToAdd) {
    struct Case {
        const char* what;
        std::string bytes;
        bool read_only;
        const char* reason;
    };
    const Case cases[] = {
        {"binary", "@ECHO OFF\r\n" + std::string("\0\0\xFF\xFE", 4) + "SET TUVKPRO=C:\\X\r\n",
         false, "is not a text file."},
        {"huge", std::string(200000, 'R') + "\r\nSET TUVKPRO=C:\\X\r\n", false,
         "is too large to be changed."},
        {"read-only", "@ECHO OFF\r\nSET TUVKPRO=C:\\X\r\n", true, "is read-only."},
    };
    for (const Case& k : cases) {
        InstallMachine m;
        m.use_small_source();
        write_file(m.c() / "AUTOEXEC.BAT", k.bytes);
        if (k.read_only) fs::permissions(m.c() / "AUTOEXEC.BAT", fs::perms::owner_read);
        // Yes to the SET line, OK to the box that explains, OK to the closing box.
        const InstallRun r = m.run(keys_for_destination("D:\\TUVK") + " Enter Enter Enter");
        EXPECT_EQ(r.exit_code, 0) << k.what << r.errors;
        EXPECT_TRUE(r.shows(k.reason)) << k.what;
        EXPECT_TRUE(
            r.shows("Add the following line to your AUTOEXEC.BAT file: SET TUVKPRO=D:\\TUVK"))
            << k.what;
        EXPECT_EQ(read_file(m.c() / "AUTOEXEC.BAT"), k.bytes) << k.what;
        EXPECT_FALSE(fs::exists(m.c() / "AUTOEXEC.OLD")) << k.what;
        EXPECT_EQ(read_file(m.d() / "TUVK" / "TVFPRO.EXE"), "new TVFPRO.EXE\r\n") << k.what;
    }
}

TEST(InstallRun, PathDialogRefusesBadPathsAndCreatesADeepDestination) {
    InstallMachine m;
    m.use_small_source();
    const std::string keys =
        // A source that does not exist: the message, the dialog again.
        "Ctrl+Y \"D:\\NOPE\" Enter Enter"
        // The real source; then a destination too short to be a path.
        " Ctrl+Y \"D:\\SOURCE\" Tab Ctrl+Y \"C:\" Enter Enter"
        // A drive that does not exist: Yes to creating it, the message.
        " Ctrl+Y \"Q:\\APPS\" Enter Enter Enter"
        // Three missing levels: No keeps the dialog, Yes creates them.
        " Ctrl+Y \"c:\\new\\deep\\dir\\\" Enter Esc Enter Enter"
        // No to the SET line, OK to the closing box.
        " Esc Enter";
    const InstallRun r = m.run(keys);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(r.shows("The source directory does not exist!"));
    EXPECT_TRUE(r.shows("The destination path must contain DRIVE:\\PATH."));
    EXPECT_TRUE(r.shows("The directory Q:\\APPS could not be created."));
    EXPECT_TRUE(r.shows("The directory you specified does not exist. Create it?"));
    // Typed in upper case, the trailing backslash gone.
    EXPECT_TRUE(r.shows("SET TUVKPRO=C:\\NEW\\DEEP\\DIR "));
    EXPECT_EQ(read_file(m.c() / "NEW" / "DEEP" / "DIR" / "ERRORS.OPL"), "new ERRORS.OPL\r\n");
    EXPECT_FALSE(fs::exists(m.c() / "AUTOEXEC.BAT"));
}

TEST(InstallRun, DestinationMustBeAFullPathAndLosesItsBlanks) {
    InstallMachine m;
    m.use_small_source();
    std::string keys = "Tab";
    // Each refused with the message, the dialog staying open.
    for (const char* relative : {"REL\\SUB", "\\NODRIVE", "C:REL", "C:/SLASH"}) {
        keys += " Ctrl+Y \"" + std::string(relative) + "\" Enter Enter";
    }
    // Blanks around the path are not part of it; Yes to creating it, No to
    // the SET line, OK to the closing box.
    keys += " Ctrl+Y \"  c:\\trail   \" Enter Enter Esc Enter";
    const InstallRun r = m.run(keys);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(r.shows("The destination path must contain DRIVE:\\PATH."));
    EXPECT_TRUE(r.shows("SET TUVKPRO=C:\\TRAIL "));
    EXPECT_EQ(read_file(m.c() / "TRAIL" / "ERRORS.OPL"), "new ERRORS.OPL\r\n");
    std::set<std::string> made;
    for (const fs::path& drive : {m.c(), m.d()}) {
        for (const auto& e : fs::recursive_directory_iterator(drive))
            if (e.is_directory()) made.insert(e.path().filename());
    }
    for (const char* name : {"TRAIL   ", "REL", "SUB", "NODRIVE", "SLASH"}) {
        EXPECT_EQ(made.count(name), 0u) << "a folder \"" << name << "\" was made";
    }
}

TEST(InstallRun, CancelEndsTheInstallationWithExitCodeOne) {
    InstallMachine m;
    m.use_small_source();
    const InstallRun r = m.run("Tab Esc Enter");
    EXPECT_EQ(r.exit_code, 1) << r.errors;
    EXPECT_TRUE(r.shows("Install process terminated!"));
    EXPECT_FALSE(fs::exists(m.c() / "TUVKPRO"));
}

TEST(InstallRun, FullDiskDuringTheCopyKeepsTheOldInstallationWhole) {
    InstallMachine m;
    m.use_small_source();
    write_file(m.source() / "TUVKPRO", test_support::garbage_bytes(9, 400000));
    const fs::path home = m.c() / "TUVKPRO";
    for (const install::ProductFile& f : install::ProductTable()[0].files) {
        write_file(home / std::string(f.name), "old " + std::string(f.name));
    }
    // The limit (in 512-byte blocks) stands in for a disk with 100 KiB free
    // per file. Keys: the error box, No to replacing the settings file, the
    // closing box.
    const InstallRun r = m.run("Tab Enter Enter Esc Enter", "trap '' XFSZ; ulimit -f 200;");
    ASSERT_EQ(r.exit_code, install::kExitFilesFailed) << r.errors;
    EXPECT_TRUE(r.shows("Error writing to the file C:\\TUVKPRO\\TUVKPRO. The disk may be full."));
    EXPECT_TRUE(r.shows("The installation is not complete: 1 of 12 files could not be copied."));
    EXPECT_FALSE(r.shows("The installation process is complete."));
    EXPECT_EQ(read_file(home / "TUVKPRO"), "old TUVKPRO");
    EXPECT_EQ(read_file(home / "TUVKPRO.INI"), "old TUVKPRO.INI");
    EXPECT_EQ(read_file(home / "ERRORS.OPL"), "new ERRORS.OPL\r\n");
    EXPECT_EQ(temporary_files_in(home), std::vector<std::string>{}) << "a partial copy was left";
}

TEST(InstallRun, FilesThatCouldNotBeCopiedEndTheInstallationAsIncomplete) {
    // A product source that lacks two files.
    InstallMachine m;
    m.use_small_source();
    fs::remove(m.source() / "TVFPRO.HLP");
    fs::remove(m.source() / "LHA.EXE");
    // The two error boxes, the closing box.
    InstallRun r = m.run(keys_for_destination("") + " Enter Enter Enter");
    EXPECT_EQ(r.exit_code, install::kExitFilesFailed) << r.errors;
    EXPECT_TRUE(r.shows("The file D:\\SOURCE\\TVFPRO.HLP does not exist!"));
    EXPECT_TRUE(r.shows("The installation is not complete: 2 of 12 files could not be copied."));
    EXPECT_FALSE(r.shows("The installation process is complete."));
    EXPECT_EQ(read_file(m.c() / "TUVKPRO" / "TUVKPRO"), "new TUVKPRO\r\n");

    // Generic mode: a file whose name is taken by a directory in C:\SHARE.
    InstallMachine g;
    fs::copy_file(built_source() / "install", g.source() / "install");
    write_file(g.source() / "GAME.EXE", "game");
    write_file(g.source() / "DATA.DAT", "data");
    fs::create_directories(g.c() / "SHARE" / "DATA.DAT");
    // The error box, the closing box.
    r = g.run("Tab Enter Enter Enter");
    EXPECT_EQ(r.exit_code, install::kExitFilesFailed) << r.errors;
    EXPECT_TRUE(r.shows("Unable to open the file C:\\SHARE\\DATA.DAT."));
    EXPECT_TRUE(r.shows("The installation is not complete: 1 of"));
    EXPECT_TRUE(r.shows("files could not be copied."));
    EXPECT_EQ(read_file(g.c() / "SHARE" / "GAME.EXE"), "game");
}

TEST(InstallRun, KilledWhileCopyingLeavesEveryInstalledFileWhole) {
    InstallMachine m;
    m.use_small_source();
    const std::string big_new(24 << 20, 'N');
    const std::string big_old(20 << 20, 'O');
    write_file(m.source() / "TUVKPRO", big_new);
    const fs::path home = m.c() / "TUVKPRO";
    for (int delay_ms : {0, 2, 5, 10, 20, 40, 80}) {
        fs::remove_all(home);
        write_file(home / "TUVKPRO", big_old);
        // No to the settings file (never reached when killed earlier).
        const pid_t pid = m.start("Tab Enter Esc Enter");
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now = read_file(home / "TUVKPRO");
        EXPECT_TRUE(now == big_old || now == big_new)
            << "after " << delay_ms << " ms: " << now.size() << " bytes, neither version";
    }
    // Which kills left a partial copy depends on the moment they hit; one
    // is left for certain as a kill leaves it: made and held by a process
    // that then died.
    const std::size_t left_by_the_loop = temporary_files_in(home).size();
    std::make_unique<HeldFile>((home / "5EEDF11E.IN$").string()).reset();
    ASSERT_TRUE(fs::exists(home / "5EEDF11E.IN$"));

    // The next installation removes what the killed ones left.
    const InstallRun r = m.run("Tab Enter Esc Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(read_file(home / "TUVKPRO"), big_new);
    EXPECT_EQ(temporary_files_in(home), std::vector<std::string>{})
        << "the kills had left " << left_by_the_loop << " more";
}

TEST(InstallRun, AutoexecEditRemovesOnlyAbandonedTemporaryFilesFromTheBootRoot) {
    InstallMachine m;
    m.use_small_source();
    write_file(m.c() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    write_file(m.c() / "0BADF00D.IN$", "left by a killed installer");
    ASSERT_TRUE(test_support::mark_as_work_file(m.c() / "0BADF00D.IN$"));
    write_file(m.c() / "0BADF00E.IN$", "a user's file of the installer's form");
    const HeldFile held((m.c() / "0C0FFEE0.IN$").string());
    write_file(m.c() / "0DEFACED.$$$", "another program's");
    // Yes to the SET line, OK to its confirmation, OK to the closing box.
    const InstallRun r = m.run(keys_for_destination("D:\\TUVK") + " Enter Enter Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(read_file(m.c() / "AUTOEXEC.BAT"), "SET TUVKPRO=D:\\TUVK\r\n@ECHO OFF\r\n");
    EXPECT_FALSE(fs::exists(m.c() / "0BADF00D.IN$"));
    EXPECT_EQ(read_file(m.c() / "0BADF00E.IN$"), "a user's file of the installer's form");
    EXPECT_EQ(read_file(m.c() / "0C0FFEE0.IN$"), "in use");
    EXPECT_EQ(read_file(m.c() / "0DEFACED.$$$"), "another program's");
    std::vector<std::string> left = temporary_files_in(m.c());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"0BADF00E.IN$", "0C0FFEE0.IN$"}));
}

TEST(InstallRun, WithoutReferenceFileEveryPlainFileIsCopied) {
    InstallMachine m;
    fs::copy_file(built_source() / "install", m.source() / "install");
    write_file(m.source() / "README.TXT", "read me");
    write_file(m.source() / "GAME.EXE", "game");
    write_file(m.source() / "INSTALL.EXE", "the DOS installer");
    // The destination proposed is C:\SHARE; Yes to creating it.
    const InstallRun r = m.run("Tab Enter Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(r.shows("Installing A New Shareware Program"));
    const fs::path share = m.c() / "SHARE";
    EXPECT_EQ(read_file(share / "README.TXT"), "read me");
    EXPECT_EQ(read_file(share / "GAME.EXE"), "game");
    EXPECT_FALSE(fs::exists(share / "INSTALL.EXE")) << "the installer is not left behind";
    EXPECT_FALSE(fs::exists(share / "install")) << "nor the installer that ran";
    // The installer's program under another name is still the installer.
    fs::create_hard_link(m.source() / "install", m.source() / "SETUP");
    fs::remove_all(share);
    const InstallRun again = m.run("Tab Enter Enter");
    ASSERT_EQ(again.exit_code, 0) << again.errors;
    EXPECT_FALSE(fs::exists(share / "SETUP"));
    EXPECT_FALSE(fs::exists(share / "install"));
    EXPECT_EQ(read_file(share / "GAME.EXE"), "game");
}

}  // namespace
}  // namespace install_test

namespace install_test {
namespace {

// A destination whose folders hold the settings file's name: only the
// settings file itself is asked about, and a No leaves it out, which the
// closing box says.
TEST(InstallRun, TheSettingsFileIsKnownByItsOwnNameAndASkipIsNotComplete) {
    InstallMachine m;
    m.use_small_source();
    const fs::path dest = m.c() / "TUVKPRO.INI" / "APP";
    fs::create_directories(dest);
    write_file(dest / "TUVKPRO.INI", "user settings");
    write_file(dest / "TUVKPRO", "old launcher");
    // No to the one question, No to the SET line, OK to the closing box.
    const InstallRun r = m.run("Tab Ctrl+Y \"C:\\TUVKPRO.INI\\APP\" Enter Esc Esc Enter");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(read_file(dest / "TUVKPRO.INI"), "user settings");
    EXPECT_EQ(read_file(dest / "TUVKPRO"), "new TUVKPRO\r\n");
    EXPECT_EQ(read_file(dest / "ERRORS.OPL"), "new ERRORS.OPL\r\n");
    EXPECT_FALSE(fs::exists(dest / "TUVKPRO.OLD"));
    EXPECT_FALSE(r.shows("The installation process is complete."));
    EXPECT_TRUE(r.shows("was not copied, as you chose: TUVKPRO.INI."));
    std::size_t questions = 0;
    for (std::size_t at = r.screen.find("Overwrite existing"); at != std::string::npos;
         at = r.screen.find("Overwrite existing", at + 1)) {
        ++questions;
    }
    EXPECT_GE(questions, 1u);
    // The question is one box: the screens that show it are the waits for
    // its answer, never one per file of the list.
    EXPECT_LE(questions, 3u) << r.screen;
}

// Destinations as DOS takes them: "." and ".." folded, a root with its
// backslash, device names refused.
TEST(InstallRun, OddDestinationsAreNormalisedAndDeviceNamesRefused) {
    InstallMachine m;
    m.use_small_source();
    std::string keys = "Tab";
    for (const char* device : {"C:\\AUX", "C:\\X\\LPT1.TXT\\Y", "C:\\con"}) {
        keys += " Ctrl+Y \"" + std::string(device) + "\" Enter Enter";
    }
    // Then a path that climbs above the root: Yes to creating C:\ESC, No to
    // the SET line, OK.
    keys += " Ctrl+Y \"C:\\A\\..\\..\\..\\ESC\" Enter Enter Esc Enter";
    InstallRun r = m.run(keys);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(r.shows("The destination path names the DOS device AUX."));
    EXPECT_TRUE(r.shows("The destination path names the DOS device LPT1.TXT."));
    EXPECT_TRUE(r.shows("The destination path names the DOS device CON."));
    EXPECT_TRUE(r.shows("SET TUVKPRO=C:\\ESC "));
    EXPECT_EQ(read_file(m.c() / "ESC" / "ERRORS.OPL"), "new ERRORS.OPL\r\n");
    for (const char* name : {"AUX", "X", "CON", "A"}) {
        EXPECT_FALSE(fs::exists(m.c() / name)) << name;
    }

    // The root of a drive keeps its backslash in the SET line.
    InstallMachine root;
    root.use_small_source();
    r = root.run("Tab Ctrl+Y \"C:\\\" Enter Esc Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(r.shows("SET TUVKPRO=C:\\ ")) << r.screen.substr(r.screen.size() - 4000);
    EXPECT_EQ(read_file(root.c() / "ERRORS.OPL"), "new ERRORS.OPL\r\n");
}

}  // namespace
}  // namespace install_test
