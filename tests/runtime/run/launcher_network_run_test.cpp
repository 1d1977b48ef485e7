// Network mode end to end: this run's in-use and user slot files, the user
// limit, the busy checks, a slot lost to another user, and the exit path that
// removes this run's files and only those.

#include <memory>

#include "held_signal.h"
#include "launcher_harness.h"

namespace launcher_test {
namespace {

// A program that records which signal files of DEMO exist while it runs.
void signal_recording_program(ScratchDrive& d) {
    d.script(d.program_dir() / "DEMO.EXE", "cd " + d.home().string() +
                                               " && ls DEMO.* | grep -v TVD | tr '\\n' ' ' >> " +
                                               d.log_path().string());
}

std::set<std::string> home_files(const ScratchDrive& d) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(d.home())) out.insert(e.path().filename().string());
    return out;
}

TEST(LauncherNetwork, AutomaticDetectionTakesSlotsAndTheExitPathRemovesThem) {
    ScratchDrive d;
    signal_recording_program(d);
    d.settings({"PrelogType=NONE"});  // NetworkMultitasker AUTO: Linux is a time-slice host
    d.information({"ProgramConcurrentAccess=5"});
    write_file(d.home() / "DEMO.P03", "");  // left by a crashed run
    const std::set<std::string> before = home_files(d);
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.log, "DEMO.P00 DEMO.P03 DEMO.U00 ");
    EXPECT_EQ(home_files(d), before);
}

TEST(LauncherNetwork, PlainSignalFilesHoldTheirOwnName) {
    ScratchDrive d;
    d.script(d.program_dir() / "DEMO.EXE", "cat " + (d.home() / "DEMO.U00").string() + " >> " +
                                               d.log_path().string() + "\ntest -w " +
                                               (d.home() / "DEMO.U00").string() +
                                               " || echo read-only >> " + d.log_path().string());
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES", "UseAtomicLockFiles=NO"});
    d.information({});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    // Written through the DOS drive: the host sees the DOS name it holds.
    EXPECT_EQ(r.log.substr(0, 21), "C:\\TUVKPRO\\DEMO.U00\r\n");
    EXPECT_FALSE(fs::exists(d.home() / "DEMO.U00"));
}

TEST(LauncherNetwork, RefusalsKeepOtherUsersFilesAndRemoveThisRunsOwn) {
    struct Case {
        const char* what;
        std::vector<std::string> info;
        std::vector<std::string> present;
        std::string message;
    } cases[] = {
        {"user limit reached",
         {"ProgramConcurrentAccess=1"},
         {"DEMO.P00", "DEMO.SXT"},
         "Up to 1 user(s) may use this program at the same time."},
        {"no users allowed", {"ProgramConcurrentAccess=0"}, {}, "Up to 0 user(s) may use"},
        {"unpacking", {}, {"DEMO.DSF"}, "Another user is unpacking this program right now."},
        {"packing",
         {},
         {"DEMO.CSF", "DEMO.SXT"},
         "Another user is packing this program right now."},
        {"both: unpacking wins", {}, {"DEMO.CSF", "DEMO.DSF"}, "is unpacking this program"},
        {"selective run of another user",
         {"SelectiveExtraction=YES", "ExtractFile=*.DAT"},
         {"DEMO.SXT"},
         "Another user runs this program with only selected files unpacked"},
        {"selective while another user has it",
         {"SelectiveExtraction=YES", "ExtractFile=*.DAT", "ProgramConcurrentAccess=3"},
         {"DEMO.U07", "DEMO.P00"},
         "Another user has this program unpacked, and this program unpacks only selected files."},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
        d.information(c.info);
        // Other users who are still there: their files are held.
        std::vector<std::unique_ptr<HeldSignal>> users;
        for (const std::string& name : c.present)
            users.push_back(std::make_unique<HeldSignal>(d.home() / name));
        const std::set<std::string> before = home_files(d);
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << c.what;
        EXPECT_TRUE(shows(r, c.message)) << c.what << "\n" << screen_words(r.screen);
        EXPECT_EQ(home_files(d), before) << c.what;
        EXPECT_TRUE(r.log.empty()) << c.what;
    }
}

TEST(LauncherNetwork, ASecondUserBeyondTheLimitIsRefusedWhileTheFirstRuns) {
    ScratchDrive d;
    // The program starts a second launcher for the same program while it runs.
    d.script(d.program_dir() / "DEMO.EXE", "'" + std::string(TUVK_BINARY_DIR) +
                                               "/runtime/TUVKPRO' demo\n"
                                               "echo \"second $?\" >> " +
                                               d.log_path().string() +
                                               "\n"
                                               "cd " +
                                               d.home().string() +
                                               " && ls DEMO.* | grep -v TVD | tr '\\n' ' ' >> " +
                                               d.log_path().string());
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({"ProgramConcurrentAccess=1"});
    const std::set<std::string> before = home_files(d);
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    // The second run ended through the error path and took its in-use slot with it.
    EXPECT_EQ(r.log, "second 2\nDEMO.P00 DEMO.U00 ");
    EXPECT_TRUE(shows(r, "Up to 1 user(s) may use this program at the same time."));
    EXPECT_EQ(home_files(d), before);
}

TEST(LauncherNetwork, EveryInUseSlotTaken) {
    ScratchDrive d;
    d.program();
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({});
    std::vector<std::unique_ptr<HeldSignal>> users;
    for (int i = 0; i < 256; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DEMO.U%02X", i);
        users.push_back(std::make_unique<HeldSignal>(d.home() / name));
    }
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(shows(r, "All 256 in-use signal files of this program exist."));
    EXPECT_FALSE(fs::exists(d.home() / "DEMO.P00"));
}

TEST(LauncherNetwork, ASlotTakenBetweenTestAndCreationSendsTheRunToTheNextOne) {
    ScratchDrive d;
    signal_recording_program(d);
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({"ProgramConcurrentAccess=2"});
    // A name that does not test as a file but that create-new cannot take:
    // what another user's just-made slot looks like between the two steps.
    fs::create_symlink("nowhere", d.home() / "DEMO.P00");
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
    EXPECT_EQ(r.log, "DEMO.P00 DEMO.P01 DEMO.U00 ");
    EXPECT_TRUE(fs::is_symlink(d.home() / "DEMO.P00"));
    EXPECT_FALSE(fs::exists(d.home() / "nowhere"));
    EXPECT_FALSE(fs::exists(d.home() / "DEMO.P01"));
}

TEST(LauncherNetwork, SelectiveSignalBelongsToTheRunThatMadeIt) {
    ScratchDrive d;
    signal_recording_program(d);
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({"SelectiveExtraction=YES", "ExtractFile=*.DAT"});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.log, "DEMO.P00 DEMO.SXT DEMO.U00 ");
    EXPECT_FALSE(fs::exists(d.home() / "DEMO.SXT"));
}

// A failing OUT command or program in network mode: the error path still
// removes both of this run's slots, while the program held them, and leaves
// another user's alone.
TEST(LauncherNetwork, AFailingChildEndsTheRunAndItsSlotsGoWithIt) {
    for (const char* failing : {"ProgramName=FAIL.EXE", "OUTCommand=FAIL.EXE"}) {
        ScratchDrive d;
        d.script(d.program_dir() / "DEMO.EXE", "exit 0");
        d.script(d.program_dir() / "FAIL.EXE",
                 "cd " + d.home().string() + " && ls DEMO.* | grep -v TVD | tr '\\n' ' ' >> " +
                     d.log_path().string() + "\nexit 6");
        d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
        d.information({"ProgramConcurrentAccess=4", failing});
        const HeldSignal other(d.home() / "DEMO.U00");  // another user's
        const std::set<std::string> before = home_files(d);
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << failing;
        EXPECT_TRUE(shows(r, "An exit code of 6 was reported")) << failing << "\n" << r.screen;
        EXPECT_EQ(r.log, "DEMO.P00 DEMO.U00 DEMO.U01 ") << failing;
        EXPECT_EQ(home_files(d), before) << failing;
    }
}

}  // namespace
}  // namespace launcher_test
