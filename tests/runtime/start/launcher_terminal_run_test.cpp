// TUVKPRO in a real terminal (a tmux pane of 80x25): the usage box drawn with
// PC frames and closed by a key, a program run that hands the terminal over
// and takes it back, and the terminal's modes as they were afterwards. Skipped
// where tmux is not installed.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "launcher_harness.h"
#include "test_helpers.h"
#include "waiting.h"

namespace launcher_test {
namespace {

class LauncherTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::tmux_available()) {
            GTEST_SKIP() << "tmux is not installed: the launcher is not checked in a terminal";
        }
        m_socket = "tuvk-launcher-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!m_socket.empty()) tmux("kill-server");
    }

    std::string tmux(const std::string& args) { return test_support::tmux_on(m_socket, args); }
    // Runs TUVKPRO with arguments on the scratch drive in a fresh pane; the
    // shell then writes the exit code and whether the terminal modes came back.
    void start(const ScratchDrive& d, const std::string& args) {
        tmux("kill-session -t t");
        write_file(d.root() / "term.sh",
                   "cd '" + d.root().string() + "' || exit 1\nstty -g > before.txt\n" +
                       "env -u COMSPEC -u TUVK_UI TUVK_FAST=1 'TUVK_DRIVES=C=" + d.c().string() +
                       "' 'TUVKPRO=C:\\TUVKPRO' '" + std::string(TUVK_BINARY_DIR) +
                       "/runtime/TUVKPRO' " + args +
                       "\necho EXIT=$? > status.txt\nstty -g > after.txt\necho DONE-MARK\n"
                       "sleep 60\n");
        tmux("new-session -d -x 80 -y 25 -s t 'sh " + (d.root() / "term.sh").string() + "'");
    }
    std::string pane() { return tmux("capture-pane -p -t t"); }
    bool pane_shows(const std::string& text) {
        return test_support::wait_until([&] { return pane().find(text) != std::string::npos; });
    }

    std::string m_socket;
};

TEST_F(LauncherTerminal, UsageTextAndAProgramRunLeaveTheTerminalAsItWas) {
    ScratchDrive d;
    // The usage is message 14 of the library, drawn in its box; once a key
    // closed it, its text stays in the terminal.
    start(d, "/H");
    ASSERT_TRUE(pane_shows("Usage: TUVKPRO name [/TEST]")) << pane();
    EXPECT_NE(pane().find("Error!"), std::string::npos) << pane();
    EXPECT_NE(pane().find("\xe2\x94\x82"), std::string::npos) << pane();  // a frame's side
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_NE(pane().find("Usage: TUVKPRO name [/TEST]"), std::string::npos) << pane();
    EXPECT_EQ(read_file(d.root() / "status.txt"), "EXIT=1\n");
    EXPECT_EQ(read_file(d.root() / "after.txt"), read_file(d.root() / "before.txt"));

    // The program writes to the terminal it was handed and reads its modes.
    d.script(d.program_dir() / "DEMO.EXE", "echo \"PROGRAM $*\" >> " + d.log_path().string() +
                                               "\nstty -g > " + (d.root() / "child.txt").string() +
                                               "\necho Hello from the program");
    d.information({"Parameters=/X", "OUTCommand=REC.EXE out"});
    start(d, "demo");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(d.root() / "status.txt"), "EXIT=0\n");
    EXPECT_EQ(log_lines(read_file(d.log_path())),
              (std::vector<std::string>{"PROGRAM /X", "REC " + d.program_dir().string() + " out"}));
    EXPECT_EQ(read_file(d.root() / "child.txt"), read_file(d.root() / "before.txt"));
    EXPECT_EQ(read_file(d.root() / "after.txt"), read_file(d.root() / "before.txt"));
}

TEST_F(LauncherTerminal, AnInternalZipCycleAsksItsQuestionsInTheTerminal) {
    // The archive holds the program and save.dat; a save.dat on disk brings
    // the duplicate-file dialog, and the compression query comes before the
    // pack.
    ScratchDrive d;
    d.information({"CompressionType=INTZIP", "QueryOption=YES"});
    const fs::path work = d.root() / "work";
    write_file(work / "save.dat", "archive\n");
    write_file(work / "DEMO.EXE", "#!/bin/sh\necho ran > ran.txt\n");
    ASSERT_EQ(std::system(("cd '" + work.string() + "' && zip -q -X '" +
                           (d.program_dir() / "DEMO.ZIP").string() + "' save.dat DEMO.EXE")
                              .c_str()),
              0);
    write_file(d.program_dir() / "save.dat", "disk\n");
    start(d, "demo");
    ASSERT_TRUE(pane_shows("Duplicate File Detected")) << pane();
    EXPECT_NE(pane().find("File exists on disk.  Extract anyway?"), std::string::npos) << pane();
    EXPECT_NE(pane().find("Decompressing program using Internal ZIP."), std::string::npos)
        << pane();
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("Query For Compression")) << pane();
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(d.root() / "status.txt"), "EXIT=0\n");
    EXPECT_EQ(read_file(d.root() / "after.txt"), read_file(d.root() / "before.txt"));
    // The question's text stays in the terminal once its screen is given back.
    const std::string after = pane();
    EXPECT_NE(after.find("\nQuery For Compression: All files for the program"), std::string::npos)
        << after;
    // Packed again with what the program made, and the tree removed.
    EXPECT_FALSE(fs::exists(d.program_dir() / "ran.txt"));
    EXPECT_EQ(std::system(("unzip -p '" + (d.program_dir() / "DEMO.ZIP").string() +
                           "' ran.txt | grep -q ran")
                              .c_str()),
              0);
}

}  // namespace
}  // namespace launcher_test
