// A run-time error in the middle of a run, end to end: the launcher shows the
// run-time error box, ends with exit code 3 without running the program, and
// removes the slot files this run made (and only those), so that they do not
// count as users afterwards.
//
// A plain (non-atomic) slot file is created exclusively, like the atomic
// form: a name another user or anything else already holds sends the run on
// to the next slot. Before the run proper, a settings or information file
// that exists but cannot be read (a named pipe: opening one would wait for a
// writer for ever) ends with a run-time error, at once and without waiting.

#include <sys/stat.h>

#include "held_signal.h"
#include "launcher_harness.h"

namespace launcher_test {
namespace {

std::set<std::string> home_files(const ScratchDrive& d) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(d.home())) out.insert(e.path().filename().string());
    return out;
}

TEST(LauncherRuntimeError, APlainSlotRefusedByCreateNewSendsTheRunToTheNextSlot) {
    // A directory under a slot's name looks free to the existence test, and
    // the exclusive create refuses it: the run takes the next slot instead
    // of ending in a run-time error.
    struct Case {
        const char* what;
        const char* blocked;   // the slot name that is a directory
        const char* expected;  // the slots the program saw
    } cases[] = {
        {"in-use slot", "DEMO.U00", "DEMO.P00 DEMO.P02 DEMO.U00 DEMO.U01 DEMO.U05 "},
        {"user slot", "DEMO.P00", "DEMO.P00 DEMO.P01 DEMO.P02 DEMO.U00 DEMO.U05 "},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.script(d.program_dir() / "DEMO.EXE",
                 "cd " + d.home().string() + " && ls -d DEMO.* | grep -v TVD | tr '\\n' ' ' >> " +
                     d.log_path().string());
        d.settings({"PrelogType=NONE", "NetworkMultitasker=YES", "UseAtomicLockFiles=NO"});
        d.information({"ProgramConcurrentAccess=3"});
        fs::create_directory(d.home() / c.blocked);
        // Another user's, who is still there.
        const HeldSignal in_use(d.home() / "DEMO.U05", "C:\\TUVKPRO\\DEMO.U05\r\n");
        const HeldSignal user(d.home() / "DEMO.P02", "C:\\TUVKPRO\\DEMO.P02\r\n");
        const std::set<std::string> before = home_files(d);
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.errors;
        EXPECT_EQ(r.log, c.expected) << c.what;
        // This run's slots are gone again; the blocking directory and the
        // other user's files stay as they were.
        EXPECT_EQ(home_files(d), before) << c.what;
        EXPECT_TRUE(fs::is_directory(d.home() / c.blocked)) << c.what;
    }
}

TEST(LauncherRuntimeError, UnreadableSettingsOrInformationFileIsARunTimeError) {
    for (const char* name : {"DEMO.TVD", "TUVKPRO.INI"}) {
        ScratchDrive d;
        d.program();
        d.information({});
        fs::remove(d.home() / name);
        ASSERT_EQ(mkfifo((d.home() / name).c_str(), 0644), 0) << name;
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 3) << name << "\n" << r.errors;
        EXPECT_TRUE(shows(r, "Code = 5")) << name << "\n" << r.screen;
        EXPECT_NE(r.errors.find("Runtime error 5"), std::string::npos) << name << r.errors;
        EXPECT_EQ(r.log, "") << name;
    }
}

}  // namespace
}  // namespace launcher_test
