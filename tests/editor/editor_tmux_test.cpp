// TVFPRO in a real terminal: the editor runs in a detached tmux pane of
// 80x25 and is driven with the mouse (X10 mouse reports typed into the
// pane): menu and submenu items, a radio button, a check box, dragging a
// dialog by its top edge, its close box, and push buttons.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "editor_harness.h"
#include "waiting.h"

namespace editor_test {
namespace {

class EditorTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::tmux_available()) {
            GTEST_SKIP() << "tmux is not installed: the editor is not checked in a terminal";
        }
        m_socket = "tuvk-editor-" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (!m_socket.empty()) tmux("kill-server");
    }
    std::string tmux(const std::string& args) { return test_support::tmux_on(m_socket, args); }
    void start(const std::string& argument = "") {
        const fs::path script = m_drive.root() / "run.sh";
        write_file(script, "cd '" + m_drive.root().string() + "' || exit 1\nTUVK_DRIVES='C=" +
                               m_drive.c().string() + "' TUVKPRO='C:\\TUVKPRO' TUVK_FAST=1 '" +
                               std::string(TUVK_BINARY_DIR) + "/editor/TVFPRO' " + argument +
                               "\necho EXIT=$?\nsleep 60\n");
        tmux("new-session -d -x 80 -y 25 -s t 'sh " + script.string() + "'");
    }
    std::vector<std::string> lines() {
        std::istringstream in(tmux("capture-pane -p -t t"));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Waits until the row (1-based; 0 for any) shows the text.
    bool shows(const std::string& text, int row = 0) {
        return test_support::wait_until([&] {
            const std::vector<std::string> ls = lines();
            for (int r = 0; r < static_cast<int>(ls.size()); ++r) {
                if ((row == 0 || row == r + 1) && ls[r].find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }
    // One X10 mouse report: the event byte, then column and row (1-based) + 32.
    void report(char event, int col, int row) {
        std::string bytes = "\x1b[M";
        bytes += event;
        bytes += static_cast<char>(32 + col);
        bytes += static_cast<char>(32 + row);
        std::string quoted;  // for the shell: a quote closes, is escaped, reopens
        for (char c : bytes) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        tmux("send-keys -t t -l '" + quoted + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void click(int col, int row) {
        report(' ', col, row);  // left button down
        report('#', col, row);  // released
    }
    void drag(int col, int row, int to_col, int to_row) {
        report(' ', col, row);
        report('@', to_col, to_row);  // moved with the left button held
        report('#', to_col, to_row);
    }

    EditorDrive m_drive;
    std::string m_socket;
};

TEST_F(EditorTmux, MenusButtonsClustersCloseBoxAndDraggingWorkWithTheMouse) {
    start();
    ASSERT_TRUE(shows("Create A New File", 7));
    click(22, 7);  // the menu item
    ASSERT_TRUE(shows("Edit TVF File", 3));
    click(25, 16);  // the ARJ radio button
    EXPECT_TRUE(shows("(\u2022) ARJ", 16));
    click(25, 20);  // the Test Integrity check box
    EXPECT_TRUE(shows("[X] Test Integrity", 20));
    drag(30, 3, 30, 5);  // the dialog by its top edge
    EXPECT_TRUE(shows("Edit TVF File", 5));
    EXPECT_TRUE(shows("[X] Test Integrity", 22));
    click(5, 5);  // the close box, where the dialog now is
    ASSERT_TRUE(shows("Create A New File", 7));
    for (const std::string& l : lines()) EXPECT_EQ(l.find("Edit TVF File"), std::string::npos);

    click(22, 13);  // Tuvik Pro Settings opens its submenu
    ASSERT_TRUE(shows("Swapping", 18));
    click(47, 17);  // Delays
    ASSERT_TRUE(shows(" Delays ", 7));
    click(28, 9);  // the Pause box
    EXPECT_TRUE(shows("[X] Pause During Prelog", 9));
    click(42, 15);  // Cancel
    ASSERT_TRUE(shows("Exit TVF Editor", 19));
    // Cancelled: the file still says what it said.
    EXPECT_NE(m_drive.read(m_drive.home() / "TUVKPRO.INI").find("PrelogType=NONE"),
              std::string::npos);

    click(22, 19);  // Exit TVF Editor
    ASSERT_TRUE(shows("Are you sure you want to exit?"));
    int yes_col = 0, yes_row = 0;
    const std::vector<std::string> ls = lines();
    for (int r = 0; r < static_cast<int>(ls.size()) && yes_row == 0; ++r) {
        const std::size_t at = ls[r].find(" Yes ");
        if (at != std::string::npos) {
            // Columns count characters, not the bytes of the frame's UTF-8.
            std::string before = ls[r].substr(0, at + 1);
            int col = 0;
            for (unsigned char c : before) col += (c & 0xC0) != 0x80;
            yes_col = col + 1;
            yes_row = r + 1;
        }
    }
    ASSERT_NE(yes_row, 0);
    click(yes_col, yes_row);
    EXPECT_TRUE(shows("EXIT=0"));
}

// What a box said can still be read in the terminal once the program has
// ended: the line is printed after the screen is given back, not while the
// screen is up.
TEST_F(EditorTmux, ABoxsTextStaysInTheTerminalAfterTheEnd) {
    fs::remove(m_drive.home() / "TVFPRO.HLP");
    start();
    ASSERT_TRUE(shows("Unable to locate file C:\\TUVKPRO\\TVFPRO.HLP"));
    bool in_the_box = false;  // the text inside the frame, not yet a line of its own
    for (const std::string& l : lines()) {
        in_the_box = in_the_box || l.find("Information: Unable") != std::string::npos;
    }
    EXPECT_FALSE(in_the_box);
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(shows("EXIT=1"));
    const std::vector<std::string> ls = lines();
    std::size_t box = ls.size(), exit = ls.size();
    for (std::size_t r = 0; r < ls.size(); ++r) {
        if (ls[r].rfind("Information: Unable to locate file C:\\TUVKPRO\\TVFPRO.HLP", 0) == 0) {
            box = r;
        }
        if (ls[r] == "EXIT=1") exit = r;
    }
    EXPECT_LT(box, exit) << tmux("capture-pane -p -t t");
}

TEST_F(EditorTmux, HelpIndexEntryAndReferenceChosenWithTheMouse) {
    start();
    ASSERT_TRUE(shows("Create A New File", 7));
    click(22, 7);
    ASSERT_TRUE(shows("Edit TVF File", 3));
    tmux("send-keys -t t F1");
    ASSERT_TRUE(shows(" TVF Filename ", 3));
    tmux("send-keys -t t F1");  // the topic index: one name a row from row 4
    ASSERT_TRUE(shows(" Topic Index ", 3));
    ASSERT_TRUE(shows("Advanced Options", 6));
    click(20, 6);
    ASSERT_TRUE(shows("Settings for network and multitasker use", 4));
    // Its reference to Network/Multitasker Execution, clicked on its text.
    int col = 0, row = 0;
    const std::vector<std::string> ls = lines();
    for (int r = 0; r < static_cast<int>(ls.size()) && row == 0; ++r) {
        const std::size_t at = ls[r].find("Network/Multitasker");
        if (at == std::string::npos) continue;
        int c = 0;
        for (unsigned char ch : ls[r].substr(0, at)) c += (ch & 0xC0) != 0x80;
        col = c + 2;
        row = r + 1;
    }
    ASSERT_NE(row, 0);
    click(col, row);
    EXPECT_TRUE(shows("Yes counts the users of each program", 4));
}

// Two editors on one file: the second one saves while the first is open;
// the first one's save keeps that change and adds its own, after it said so.
TEST_F(EditorTmux, ASecondEditorsSaveIsKeptWhenTheFirstSaves) {
    write_file(m_drive.home() / "EDIT.TVD",
               dos_lines({"ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=EDIT.EXE",
                          "Parameters=-a", "CompressedFileName=EDIT", "CompressionType=ZIP",
                          "CompressionOptions=en", "ProgramConcurrentAccess=1"}));
    start("EDIT");
    ASSERT_TRUE(shows("Edit TVF File"));
    ASSERT_TRUE(shows("Parameters.........: -a"));

    // B appends to the parameters and saves (Yes to overwriting).
    const EditorRun b =
        m_drive.editor({"EDIT"}, "Alt+P End \" -b\" Tab Alt+S Enter" + std::string(kExitKeys));
    ASSERT_EQ(b.exit_code, 0) << b.errors;
    ASSERT_NE(m_drive.read(m_drive.home() / "EDIT.TVD").find("Parameters=-a -b\r\n"),
              std::string::npos);

    // A changes only the maximum users and saves: Yes to overwriting, then
    // the warning, whose Yes merges.
    tmux("send-keys -t t Tab Tab Tab BSpace 7 Tab Enter");
    ASSERT_TRUE(shows("already exists.  Overwrite?"));
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(shows("was changed by another user"));
    EXPECT_TRUE(shows("ProgramConcurrentAccess"));
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(shows("Create A New File"));
    const std::string text = m_drive.read(m_drive.home() / "EDIT.TVD");
    EXPECT_NE(text.find("Parameters=-a -b\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ProgramConcurrentAccess=7\r\n"), std::string::npos) << text;
    const auto launcher = m_drive.launcher_test("EDIT");
    EXPECT_EQ(launcher.at("Parameters").front(), "-a -b");
    EXPECT_EQ(launcher.at("ProgramConcurrentAccess").front(), "7");
}

}  // namespace
}  // namespace editor_test
