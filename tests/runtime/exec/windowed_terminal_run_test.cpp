// The windowed exec in a real terminal (a tmux pane of 80x25): a child that
// prints a few hundred lines with tabs and backspaces, drawn inside the
// output window while the screen around it stays. The test binary runs
// itself in the pane (the case WindowedScreen.InTheTerminal, which does
// nothing unless the pane's environment asks for it). Skipped where tmux is
// not installed.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen.h"
#include "test_helpers.h"
#include "waiting.h"
#include "windowed_exec.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowedScreen, InTheTerminal) {
    const char* root = std::getenv("TUVK_WINDOW_SHOW");
    if (root == nullptr) GTEST_SKIP() << "runs only inside the terminal test's pane";
    for (auto& cell : platform::screen_cells()) cell = {'#', 0x1E};
    platform::set_cursor(0, 0);
    // The terminal test that starts this one checks what the run left on the screen.
    (void)runtime::RunWindowedChild("C:\\SHOW.COM", false, 3, 8, 76, 22, 0x70);
    std::ofstream(std::string(root) + "/done") << "done";
}

TEST(WindowedScreen, ChildOutputStaysInItsWindow) {
    if (!test_support::tmux_available()) {
        GTEST_SKIP() << "tmux is not installed: the windowed exec is not checked in a terminal";
    }
    std::string pattern = test_support::temp_dir() + "/tuvk-wterm-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const std::string socket = "tuvk-window-" + std::to_string(getpid());
    auto tmux = [&](const std::string& args) { return test_support::tmux_on(socket, args); };

    // 300 numbered lines with a tab and two backspaces that take back " X",
    // then the child waits until the pane has been read.
    std::ofstream(root / "SHOW.COM")
        << "#!/bin/sh\n"
           "i=0; while [ $i -lt 300 ]; do i=$((i+1)); printf 'line\\t%d X\\b\\bdone\\n' $i; done\n"
           "printf 'tab\\tstop\\n'\n"
           "while [ ! -f '"
        << (root / "go").string() << "' ]; do sleep 0.05; done\n";
    std::ofstream(root / "pane.sh")
        << "env -u TUVK_UI 'TUVK_DRIVES=C=" << root.string() << "' TUVK_WINDOW_SHOW='"
        << root.string() << "' '" << fs::read_symlink("/proc/self/exe").string()
        << "' --gtest_filter=WindowedScreen.InTheTerminal 2>/dev/null\nsleep 60\n";
    tmux("new-session -d -x 80 -y 25 -s t 'sh " + (root / "pane.sh").string() + "'");

    std::string pane;
    test_support::wait_until([&] {
        pane = tmux("capture-pane -p -t t");
        return pane.find("tab     stop") != std::string::npos;
    });
    std::vector<std::string> rows;
    std::istringstream in(pane);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_GE(rows.size(), 25u) << pane;
    // Rows 8 to 22 hold the last lines, each starting at column 3; the last
    // line feed scrolled row 22 empty.
    EXPECT_EQ(rows[18].substr(0, 20), "##line    299done   ") << pane;
    EXPECT_EQ(rows[19].substr(0, 20), "##line    300done   ") << pane;
    EXPECT_EQ(rows[20].substr(0, 16), "##tab     stop  ") << pane;
    EXPECT_EQ(rows[21].substr(0, 80), "##" + std::string(74, ' ') + "####") << pane;
    EXPECT_EQ(rows[6].substr(0, 80), std::string(80, '#')) << pane;   // row 7 untouched
    EXPECT_EQ(rows[22].substr(0, 80), std::string(80, '#')) << pane;  // row 23 untouched
    EXPECT_EQ(rows[14].substr(76, 4), "####") << pane;                // right of column 76

    std::ofstream(root / "go") << "go";
    EXPECT_TRUE(test_support::wait_until([&] { return fs::exists(root / "done"); }));
    tmux("kill-server");
    fs::remove_all(root);
}

}  // namespace
