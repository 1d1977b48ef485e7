// The terminal back end in a real terminal: the screen program runs in a
// detached tmux pane of 80x25, and the test reads the pane, types keys and
// checks that the terminal is handed back in the mode it had, after a normal
// end, after a crash, and to a child program in between.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "test_helpers.h"
#include "waiting.h"

namespace {

namespace fs = std::filesystem;

using test_support::read_file;

using test_support::tmux_available;

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_available())
            GTEST_SKIP() << "tmux is not installed: the terminal back end is not checked";
        std::string tmpl = test_support::temp_dir() + "/tuvk-terminal-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_socket = "tuvk-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        if (m_socket.empty()) return;
        tmux("kill-server");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs tmux on this test's own server; returns its standard output.
    std::string tmux(const std::string& args) { return test_support::tmux_on(m_socket, args); }

    // Starts a shell line in a detached 80x25 pane, in the test's directory.
    void start(const std::string& shell_line) {
        std::ofstream(m_dir / "run.sh") << "cd '" << m_dir.string() << "' || exit 1\n"
                                        << shell_line << "\necho DONE-MARK\nsleep 60\n";
        tmux("new-session -d -x 80 -y 25 -s " + m_session + " 'sh " + (m_dir / "run.sh").string() +
             "'");
    }

    std::string pane() { return tmux("capture-pane -p -t " + m_session); }
    void send(const std::string& keys) { tmux("send-keys -t " + m_session + " " + keys); }

    bool wait_for(const std::function<bool()>& ready) {
        return test_support::wait_until([&] { return ready(); });
    }
    bool pane_shows(const std::string& text) {
        return wait_for([&] { return pane().find(text) != std::string::npos; });
    }

    fs::path m_dir;
    std::string m_socket;
    std::string m_session = "t";  // the pane that start() made last
};

const std::string kDemo = TUVK_SCREEN_DEMO;
const std::string kTopLeft = "\xe2\x94\x8c", kTopRight = "\xe2\x94\x90",
                  kBottomLeft = "\xe2\x94\x94", kBottomRight = "\xe2\x94\x98",
                  kHorizontal = "\xe2\x94\x80", kVertical = "\xe2\x94\x82", kFill = "\xe2\x96\x91";

TEST_F(TerminalTest, ShowsFramesReadsKeysAndLeavesTheTerminalAsItWas) {
    start("stty -g > before.txt; '" + kDemo + "' keys 3 out.txt; stty -g > after.txt");
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    const std::string screen = pane();
    std::istringstream rows(screen);
    std::string row;
    std::vector<std::string> lines;
    while (std::getline(rows, row)) lines.push_back(row);
    ASSERT_GE(lines.size(), 25u) << screen;
    std::string top;
    for (int i = 0; i < 19; ++i) top += kFill;
    top += kTopLeft;
    for (int i = 0; i < 39; ++i) top += kHorizontal;
    top += kTopRight;
    EXPECT_EQ(lines[7].substr(0, top.size()), top);
    EXPECT_NE(lines[8].find(kVertical), std::string::npos);
    EXPECT_NE(lines[15].find(kBottomLeft), std::string::npos);
    EXPECT_NE(lines[15].find(kBottomRight), std::string::npos);
    std::string full_fill;
    for (int i = 0; i < 80; ++i) full_fill += kFill;
    EXPECT_EQ(lines[24], full_fill);  // the last row, last cell included, without a scroll
    EXPECT_EQ(lines[0], full_fill);

    // After the terminal shrank (cutting the picture) and grew again, every
    // cell is drawn anew at the top left.
    auto rows_of = [this] {
        std::vector<std::string> v;
        std::istringstream in(pane());
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    };
    tmux("resize-window -t " + m_session + " -x 40 -y 10");
    ASSERT_TRUE(wait_for([&] { return rows_of().size() == 10; }));
    tmux("resize-window -t " + m_session + " -x 90 -y 28");
    ASSERT_TRUE(wait_for([&] {
        const auto v = rows_of();
        return v.size() == 28 && v[24].substr(0, full_fill.size()) == full_fill &&
               v[7].substr(0, top.size()) == top;
    })) << pane();

    send("x");
    send("F1");
    send("M-x");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(m_dir / "out.txt"), "2D78\n3B00\n2D00\n");
    EXPECT_EQ(read_file(m_dir / "after.txt"), read_file(m_dir / "before.txt"));
    EXPECT_EQ(pane().find(kTopLeft), std::string::npos);  // the shell's own screen is back
}

// The DOS colour (foreground 0-15, background 0-7) of each character of a
// pane captured with its escape sequences, row by row (a colour set on one row
// holds on the next); bold lifts a dark foreground to its bright twin, as
// terminals with eight colours show it.
std::vector<std::vector<std::pair<int, int>>> pane_colours(const std::string& capture) {
    std::vector<std::vector<std::pair<int, int>>> out(1);
    static const int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = 7, bg = 0;
    bool bold = false;
    for (std::size_t i = 0; i < capture.size();) {
        if (capture[i] == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
            const std::size_t end = capture.find('m', i);
            if (end == std::string::npos) break;
            std::vector<int> params;
            std::istringstream in(capture.substr(i + 2, end - i - 2));
            for (std::string p; std::getline(in, p, ';');)
                params.push_back(p.empty() ? 0 : std::stoi(p));
            if (params.empty()) params.push_back(0);
            for (std::size_t k = 0; k < params.size(); ++k) {
                const int n = params[k];
                if (n == 0)
                    fg = 7, bg = 0, bold = false;
                else if (n == 1)
                    bold = true;
                else if (n == 22)
                    bold = false;
                else if (n >= 30 && n <= 37)
                    fg = kAnsiToDos[n - 30];
                else if (n == 39)
                    fg = 7;
                else if (n >= 40 && n <= 47)
                    bg = kAnsiToDos[n - 40];
                else if (n == 49)
                    bg = 0;
                else if (n >= 90 && n <= 97)
                    fg = kAnsiToDos[n - 90] + 8;
                else if ((n == 38 || n == 48) && k + 2 < params.size() && params[k + 1] == 5) {
                    const int c = params[k + 2];
                    const int dos = c < 16 ? kAnsiToDos[c & 7] + (c & 8) : -1;
                    (n == 38 ? fg : bg) = dos;
                    k += 2;
                }
            }
            i = end + 1;
            continue;
        }
        if (capture[i] == '\n') {
            out.emplace_back();
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(capture[i]);
        i += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        out.back().emplace_back(bold && fg < 8 ? fg + 8 : fg, bg);
    }
    return out;
}

TEST_F(TerminalTest, DosColoursReachTheTerminal) {
    // tmux's own terminal type, and two of 8 colours and 64 colour pairs,
    // which show the bright colours in bold.
    for (const std::string term : {"", "xterm", "screen"}) {
        SCOPED_TRACE("TERM=" + term);
        m_session = "t" + (term.empty() ? std::string("default") : term);
        start((term.empty() ? std::string() : "TERM=" + term + " ") + "'" + kDemo +
              "' keys 1 out.txt");
        ASSERT_TRUE(pane_shows("Press a key")) << pane();
        const auto rows = pane_colours(tmux("capture-pane -e -p -t " + m_session));
        ASSERT_GE(rows.size(), 11u);
        // Row 11: blue fill, the box's bright white left edge, yellow text on
        // blue, the dark grey right edge, blue fill again past the shadow.
        const auto& colours = rows[10];
        ASSERT_GE(colours.size(), 80u);
        const std::pair<int, int> grey_on_blue{7, 1}, white_on_blue{15, 1}, yellow_on_blue{14, 1},
            dark_grey_on_blue{8, 1};
        EXPECT_EQ(colours[0], grey_on_blue);
        EXPECT_EQ(colours[19], white_on_blue);
        EXPECT_EQ(colours[34], yellow_on_blue);  // the "S" of "Screen demo"
        EXPECT_EQ(colours[59], dark_grey_on_blue);
        EXPECT_EQ(colours[79], grey_on_blue);
        send("Enter");
        ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    }
}

TEST_F(TerminalTest, ADumbTerminalRunsHeadlessWithANotice) {
    start("TERM=dumb '" + kDemo + "' keys 1 out.txt 2> err.txt; echo status=$? > status.txt");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(m_dir / "status.txt"), "status=0\n");
    EXPECT_EQ(read_file(m_dir / "out.txt"), "011B\n");  // no key script: Esc
    EXPECT_EQ(read_file(m_dir / "err.txt"),
              "tuvk: the terminal cannot position the cursor (TERM=dumb); running without a "
              "screen\n");
    EXPECT_EQ(pane().find(kTopLeft), std::string::npos);
}

TEST_F(TerminalTest, ASmallTerminalAsksFor80x25AndDropsKeysUntilItGrows) {
    std::ofstream(m_dir / "run.sh") << "cd '" << m_dir.string() << "' || exit 1\n'" << kDemo
                                    << "' keys 1 out.txt\necho DONE-MARK\nsleep 60\n";
    tmux("new-session -d -x 40 -y 10 -s " + m_session + " 'sh " + (m_dir / "run.sh").string() +
         "'");
    ASSERT_TRUE(pane_shows("80x25")) << pane();
    EXPECT_EQ(pane().find("Press a key"), std::string::npos);
    send("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(read_file(m_dir / "out.txt"), "");  // the key went to the notice
    tmux("resize-window -t " + m_session + " -x 80 -y 25");
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    send("y");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(m_dir / "out.txt"), "1579\n");
}

TEST_F(TerminalTest, WhatAChildLeftSetIsResetAfterItAndAtTheEnd) {
    // The child turns on bold red and hides the cursor, and leaves them so.
    start("TUVK_DRIVES='C=" + m_dir.string() + "' '" + kDemo +
          "' child out.txt \"printf '\\033[1;31m\\033[?25l'; touch child.done\"; printf PROMPT");
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    send("Enter");
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_dir / "child.done"); }));
    ASSERT_TRUE(pane_shows("Press a key")) << pane();  // drawn again after the child
    const auto during = pane_colours(tmux("capture-pane -e -p -t " + m_session));
    ASSERT_GE(during.size(), 11u);
    ASSERT_GE(during[10].size(), 80u);
    EXPECT_EQ(during[10][0], (std::pair<int, int>{7, 1}));
    send("Tab");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    const std::string capture = tmux("capture-pane -e -p -t " + m_session);
    const auto rows = pane_colours(capture);
    std::istringstream plain(pane());
    std::size_t row = 0;
    for (std::string line; std::getline(plain, line); ++row) {
        const std::size_t at = line.find("PROMPT");
        if (at == std::string::npos) continue;
        ASSERT_LT(row, rows.size());
        ASSERT_GT(rows[row].size(), at);
        EXPECT_EQ(rows[row][at], (std::pair<int, int>{7, 0})) << capture;
        break;
    }
    EXPECT_EQ(tmux("display -p -t " + m_session + " '#{cursor_flag}'"), "1\n");
}

TEST_F(TerminalTest, EveryOtherWayOutRestoresTheTerminal) {
    struct Case {
        const char* args;
        bool stop_with_sigterm;  // else a key leads to the ending
        const char* exit_status;
    } cases[] = {
        {"crash out.txt", false, "status=139"},  // SIGSEGV, raised again after the restore
        {"rte out.txt", false, "status=3"},      // run-time error
        {"keys 5 out.txt", true, "status=143"},  // SIGTERM while waiting for a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        m_session = "t" + std::to_string(&c - cases);
        std::error_code ec;
        fs::remove(m_dir / "out.txt", ec);
        start("stty -g > before.txt; '" + kDemo + "' " + c.args +
              "; echo status=$? > status.txt; stty -g > after.txt");
        ASSERT_TRUE(pane_shows("Press a key")) << pane();
        if (c.stop_with_sigterm) {
            const int pid = std::stoi(read_file(m_dir / "out.txt.pid"));
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        } else {
            send("Enter");
        }
        ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
        EXPECT_EQ(read_file(m_dir / "status.txt"), std::string(c.exit_status) + "\n");
        EXPECT_EQ(read_file(m_dir / "after.txt"), read_file(m_dir / "before.txt"));
        EXPECT_EQ(pane().find(kTopLeft), std::string::npos);
    }
}

TEST_F(TerminalTest, AChildGetsTheTerminalInItsNormalModeAndTheScreenComesBack) {
    start("stty -g > before.txt; TUVK_DRIVES='C=" + m_dir.string() + "' '" + kDemo +
          "' child out.txt 'stty -g > child.txt; echo CHILD-RAN; "
          "while [ ! -f go ]; do sleep 0.05; done'; stty -g > after.txt");
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    send("Enter");
    ASSERT_TRUE(pane_shows("CHILD-RAN")) << pane();
    EXPECT_EQ(pane().find(kTopLeft), std::string::npos);  // the child has the normal screen
    std::ofstream(m_dir / "go").close();  // the child, still running until now, ends
    ASSERT_TRUE(pane_shows("Press a key")) << pane();     // redrawn after the child
    EXPECT_EQ(read_file(m_dir / "child.txt"), read_file(m_dir / "before.txt"));
    send("Tab");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(m_dir / "out.txt"), "1C0D\nchild 0 0\n0F09\n");
    EXPECT_EQ(read_file(m_dir / "after.txt"), read_file(m_dir / "before.txt"));
}

TEST_F(TerminalTest, MouseReportsBecomeEventsAtOneBasedCells) {
    start("'" + kDemo + "' events 3 out.txt");
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    // The terminal's mouse reports for a left press and release at column 5,
    // row 3 (each coordinate plus 33), typed into the pane as they would arrive.
    send("-l '\x1b[M %#'");
    send("-l '\x1b[M#%#'");
    send("Up");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(m_dir / "out.txt"), "D 5 3 1\nU 5 3 1\n4800\n");
}

TEST_F(TerminalTest, AChildThatLeavesTheTerminalRawLeavesItSoNeitherForTheNextNorAfterTheEnd) {
    // The first child leaves the terminal raw, without echo and with Enter as
    // a carriage return; the second child and the shell after the program
    // find the settings of the start, with the screen held and headless.
    std::ofstream(m_dir / "keys.txt") << "Enter\n";
    for (const char* ui : {"terminal", "headless"}) {
        SCOPED_TRACE(ui);
        m_session = ui;
        for (const char* f : {"child2.txt", "after.txt", "before.txt"}) fs::remove(m_dir / f);
        start("stty -g > before.txt; TUVK_DRIVES='C=" + m_dir.string() +
              "' TUVK_UI=" + std::string(ui) + " TUVK_KEYS=keys.txt '" + kDemo +
              "' children out.txt 'stty raw -echo -icrnl' 'stty -g > child2.txt'; " +
              "stty -g > after.txt");
        if (std::string(ui) == "terminal") {
            ASSERT_TRUE(pane_shows("Press a key")) << pane();
            send("Enter");
        }
        ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
        EXPECT_EQ(read_file(m_dir / "out.txt"), "1C0D\nchild 0 0\nchild 0 0\n");
        EXPECT_EQ(read_file(m_dir / "child2.txt"), read_file(m_dir / "before.txt"));
        EXPECT_EQ(read_file(m_dir / "after.txt"), read_file(m_dir / "before.txt"));
    }
}

TEST_F(TerminalTest, AChildWhoseOutputIsPipedOntoTheScreenCanAskAQuestionOfItsOwn) {
    // While the program keeps the screen in its own raw mode, the piped child
    // reads its answer from a terminal with echo and Enter as a new line.
    std::ofstream(m_dir / "ask.sh") << "#!/bin/sh\nstty -a > child.txt\nprintf 'Overwrite? '\n"
                                    << "read answer\necho \"$answer\" > answer.txt\n";
    start("stty -g > before.txt; TUVK_DRIVES='C=" + m_dir.string() + "' '" + kDemo +
          "' piped out.txt 'C:\\ASK.SH'; stty -g > after.txt");
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    send("Enter");
    ASSERT_TRUE(pane_shows("Overwrite?")) << pane();
    send("yes Enter");
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_dir / "answer.txt"); })) << pane();
    EXPECT_EQ(read_file(m_dir / "answer.txt"), "yes\n");
    const std::string modes = read_file(m_dir / "child.txt");
    for (const char* mode : {" icrnl", " icanon", " echo "}) {
        EXPECT_NE(modes.find(mode), std::string::npos) << mode << "\n" << modes;
    }
    ASSERT_TRUE(pane_shows("Press a key")) << pane();
    send("Tab");  // the program reads keys raw again
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(read_file(m_dir / "out.txt"), "1C0D\npiped 0 0\n0F09\n");
    EXPECT_EQ(read_file(m_dir / "after.txt"), read_file(m_dir / "before.txt"));
}

}  // namespace
