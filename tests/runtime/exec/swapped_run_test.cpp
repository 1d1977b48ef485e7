// TUVKPRO end to end with the program swapped: the run on disk and in
// expanded memory, the prelog screen before it, no swap space, and a
// terminal run (tmux) of the prelog screen followed by a swapped program.

#include <unistd.h>

#include <chrono>
#include <thread>

#include "launcher_harness.h"
#include "test_helpers.h"
#include "waiting.h"

namespace launcher_test {
namespace {

bool has_swap_file(const ScratchDrive& d) {
    for (const std::string& name : d.files()) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".SWF") == 0) return true;
    }
    return false;
}

TEST(SwappedRun, ProgramRunsSwappedOnDiskAndInExpandedMemory) {
    ScratchDrive d;
    d.script(d.program_dir() / "DEMO.EXE", "ls -a " + d.home().string() + " | grep -c SWF >> " +
                                               d.log_path().string() + "\nexit 0");
    d.information({"ProgramSwap=YES"});
    RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.log, "1\n");  // the swap file was there while the program ran
    EXPECT_NE(r.errors.find("Swapping out..."), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("Swapping in..."), std::string::npos) << r.errors;
    EXPECT_FALSE(has_swap_file(d));

    r = d.run({"demo"}, {{"TUVK_EMS", "2048"}});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.log, "0\n");
    EXPECT_EQ(r.errors.find("Swapping"), std::string::npos) << r.errors;
}

// In a log (standard error no terminal) each notice is a whole line, so the
// error that follows starts a line of its own and grep finds it.
TEST(SwappedRun, NoticesAreWholeLinesInALog) {
    ScratchDrive d;
    d.program("DEMO.EXE", 3);
    d.information({"ProgramSwap=YES"});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.errors.find("Swapping out...\nSwapping in...\nError!: An exit code of 3 "),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.errors.find('\r'), std::string::npos) << r.errors;
}

TEST(SwappedRun, NoSwapSpaceEndsTheRunWithItsMessage) {
    // The home directory, where the swap file would go, is on a floppy drive.
    ScratchDrive d;
    d.program();
    d.information({"ProgramSwap=YES"});
    const RunResult r = d.run({"demo"}, {{"TUVK_DRIVES", "C=" + d.c().string() + ",floppy"}});
    EXPECT_EQ(r.exit_code, 2) << r.errors;
    EXPECT_EQ(r.log, "");
    EXPECT_NE(r.errors.find("-5"), std::string::npos) << r.errors;
    EXPECT_FALSE(has_swap_file(d));
}

TEST(SwappedRun, PrelogScreenShowsBeforeTheRun) {
    ScratchDrive d;
    d.settings({"NetworkMultitasker=NO", "PrelogType=PAUSE"});
    d.program();
    d.information({"Parameters=/LEVEL 3", "UseINCommands=NO", "INCommand=REC.EXE one"});
    const RunResult r = d.run({"demo"}, {}, "Enter\n");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_NE(r.screen.find("System Information"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Parameters.........: /LEVEL 3"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("IN [ 1]"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Press Any Key"), std::string::npos) << r.screen;
    EXPECT_NE(r.log.find("PROGRAM"), std::string::npos);
}

TEST(SwappedRun, PrelogAndASwappedProgramInATerminal) {
    if (!test_support::tmux_available()) {
        GTEST_SKIP() << "tmux is not installed: the prelog screen is not checked in a terminal";
    }
    ScratchDrive d;
    d.settings({"NetworkMultitasker=NO", "PrelogType=PAUSE"});
    d.script(d.program_dir() / "DEMO.EXE", "echo Hello from the swapped program\nsleep 0.3");
    d.information({"ProgramSwap=YES"});
    const std::string socket = "tuvk-prelog-" + std::to_string(getpid());
    auto tmux = [&](const std::string& args) { return test_support::tmux_on(socket, args); };
    auto pane_shows = [&](const std::string& text) {
        return test_support::wait_until(
            [&] { return tmux("capture-pane -p -t t").find(text) != std::string::npos; });
    };
    write_file(d.root() / "term.sh",
               "cd '" + d.root().string() + "' || exit 1\n" +
                   "env -u COMSPEC -u TUVK_UI TUVK_FAST=1 'TUVK_DRIVES=C=" + d.c().string() +
                   "' 'TUVKPRO=C:\\TUVKPRO' '" + std::string(TUVK_BINARY_DIR) +
                   "/runtime/TUVKPRO' demo\necho EXIT=$? > status.txt\necho DONE-MARK\n"
                   "sleep 60\n");
    tmux("new-session -d -x 80 -y 25 -s t 'sh " + (d.root() / "term.sh").string() + "'");
    ASSERT_TRUE(pane_shows("Press Any Key")) << tmux("capture-pane -p -t t");
    const std::string prelog = tmux("capture-pane -p -t t");
    EXPECT_NE(prelog.find("System Information"), std::string::npos) << prelog;
    EXPECT_NE(prelog.find("Compressed Filename: NONE"), std::string::npos) << prelog;
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << tmux("capture-pane -p -t t");
    const std::string after = tmux("capture-pane -p -t t");
    EXPECT_NE(after.find("Hello from the swapped program"), std::string::npos) << after;
    EXPECT_EQ(after.find("Swapping out..."), std::string::npos) << after;  // erased again
    EXPECT_EQ(read_file(d.root() / "status.txt"), "EXIT=0\n");
    EXPECT_FALSE(has_swap_file(d));
    tmux("kill-server");
}

}  // namespace
}  // namespace launcher_test
