// The headless back end end to end: the real screen program with a key script,
// its screen and attribute logs, its polling rule and how it ends when the
// script is used up or wrong.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;

using test_support::read_file;

std::vector<std::string> blocks_of(const std::string& log) {
    const std::string separator = std::string(80, '-') + "\n";
    std::vector<std::string> blocks;
    std::size_t start = 0, at;
    while ((at = log.find(separator, start)) != std::string::npos) {
        blocks.push_back(log.substr(start, at - start));
        start = at + separator.size();
    }
    return blocks;
}

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = test_support::temp_dir() + "/tuvk-headless-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs the screen program headless with the script; returns its exit code.
    int run(const std::string& script, const std::string& args) {
        std::ofstream(m_dir / "keys.txt", std::ios::binary) << script;
        const std::string command =
            "TUVK_UI=headless TUVK_FAST=1 TUVK_DRIVES='C=" + m_dir.string() + "' TUVK_KEYS='" +
            (m_dir / "keys.txt").string() + "' TUVK_SCREEN_LOG='" +
            (m_dir / "screen.log").string() + "' TUVK_ATTR_LOG='" + (m_dir / "attr.log").string() +
            "' '" TUVK_SCREEN_DEMO "' " + args + " > /dev/null 2> '" +
            (m_dir / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
    }
    std::string out() { return (m_dir / "out.txt").string(); }

    fs::path m_dir;
};

TEST_F(HeadlessTest, ScriptKeysArriveAndTheScreenIsLoggedAtEachWaitAndAtExit) {
    ASSERT_EQ(run("Enter \"a\" Alt+X\nF10 Click(3,4) BTab", "keys 5 " + out()), 0);
    EXPECT_EQ(read_file(out()), "1C0D\n1E61\n2D00\n4400\n0F00\n");  // the click is passed over

    const std::vector<std::string> screens = blocks_of(read_file(m_dir / "screen.log"));
    ASSERT_EQ(screens.size(), 6u);  // five waits and the end
    const std::string& first = screens[0];
    EXPECT_NE(first.find("\xe2\x94\x8c\xe2\x94\x80"),
              std::string::npos);  // the box's corner and edge
    EXPECT_NE(first.find("Press a key"), std::string::npos);
    EXPECT_NE(first.find("\xe2\x96\x91"), std::string::npos);  // the fill character 176
    std::istringstream lines(first);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) ++count;
    EXPECT_EQ(count, 25);
    // StopProgram left a blank screen, and that is what the log shows at the end.
    std::string blank;
    for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
    EXPECT_EQ(screens.back(), blank);

    const std::vector<std::string> attrs = blocks_of(read_file(m_dir / "attr.log"));
    ASSERT_EQ(attrs.size(), 6u);
    std::string fill_row;
    for (int c = 0; c < 80; ++c) fill_row += "17";
    EXPECT_EQ(attrs[0].substr(0, 161), fill_row + "\n");  // row 1: grey on blue
    // Row 8, column 20: the box's top-left corner in white on blue.
    EXPECT_EQ(attrs[0].substr(7 * 161 + 19 * 2, 2), "1F");
    // Row 17, columns 22 and 19: the shadow (black) and the fill (grey on blue).
    EXPECT_EQ(attrs[0].substr(16 * 161 + 21 * 2, 1), "0");
    EXPECT_EQ(attrs[0].substr(16 * 161 + 18 * 2, 2), "17");
}

TEST_F(HeadlessTest, UsedUpScriptAnswersEscThenEndsWithExitCode3) {
    EXPECT_EQ(run("Enter", "keys 100 " + out()), 3);
    std::string expected = "1C0D\n";
    for (int i = 0; i < 50; ++i) expected += "011B\n";
    EXPECT_EQ(read_file(out()), expected);
    EXPECT_NE(read_file(m_dir / "stderr.txt").find("key script is used up"), std::string::npos);
}

TEST_F(HeadlessTest, BadScriptsStopWithAMessageAndExitCode3) {
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"Enter Ender", "unknown key name \"Ender\""},
        {"Click(90,1)", "bad click"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script, "keys 1 " + out()), 3) << c.script;
        const std::string err = read_file(m_dir / "stderr.txt");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("keys.txt"), std::string::npos) << err;
        EXPECT_EQ(read_file(out()), "") << c.script;  // no key was delivered
    }
    const std::string command = "TUVK_UI=headless TUVK_KEYS=/nonexistent/keys '" TUVK_SCREEN_DEMO
                                "' keys 1 " +
                                out() + " >/dev/null 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
}

TEST_F(HeadlessTest, APollingWaitGetsItsKeyAfterAHundredPolls) {
    ASSERT_EQ(run("F1 Esc", "poll " + out()), 0);
    EXPECT_EQ(read_file(out()), "polls 100\n3B00\n");
    // The wait is logged once, when the key is released to the polls, plus the end.
    EXPECT_EQ(blocks_of(read_file(m_dir / "screen.log")).size(), 2u);
}

TEST_F(HeadlessTest, AChildProgramGoesOnWithTheSameScript) {
    // The parent reads Enter, its child reads the next two keys, the parent the last.
    const std::string child =
        "TUVK_SCREEN_LOG= '" TUVK_SCREEN_DEMO "' keys 2 " + (m_dir / "child.txt").string();
    ASSERT_EQ(run("Enter F1 F2 Tab", "child " + out() + " \"" + child + "\""), 0)
        << read_file(m_dir / "stderr.txt");
    EXPECT_EQ(read_file(m_dir / "child.txt"), "3B00\n3C00\n");
    EXPECT_EQ(read_file(out()), "1C0D\nchild 0 0\n0F09\n");
    // A child that reads no key leaves the position where it was.
    ASSERT_EQ(run("Enter Tab", "child " + out() + " 'true'"), 0);
    EXPECT_EQ(read_file(out()), "1C0D\nchild 0 0\n0F09\n");
}

}  // namespace
