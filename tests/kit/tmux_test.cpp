// The shared boxes in a real terminal: the demo program runs in a detached
// tmux pane of 80x25; the test reads the pane (text and colours) and types keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_helpers.h"
#include "waiting.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = TUVK_KIT_DEMO;
// CP437 frame characters as the terminal shows them.
const std::string kSingleTopLeft = "\xe2\x94\x8c", kSingleBottomRight = "\xe2\x94\x98",
                  kDoubleTopLeft = "\xe2\x95\x94", kDoubleHorizontal = "\xe2\x95\x90",
                  kDoubleBottomRight = "\xe2\x95\x9d", kSquare = "\xe2\x96\xa0",
                  kShade = "\xe2\x96\x91";

using test_support::read_file;

class KitTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::tmux_available()) {
            GTEST_SKIP() << "tmux is not installed: the boxes are not checked in a terminal";
        }
        m_dir = fs::path(test_support::temp_dir()) /
                ("tuvk-kit-tmux-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "C" / "DATA");
        m_socket = "tuvk-kit-" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (m_socket.empty()) return;
        tmux("kill-server");
        fs::remove_all(m_dir);
    }
    std::string tmux(const std::string& args) { return test_support::tmux_on(m_socket, args); }
    void start(const std::string& args) {
        std::ofstream(m_dir / "run.sh")
            << "cd '" << m_dir.string() << "' || exit 1\n"
            << "TUVK_DRIVES='C=" << (m_dir / "C").string() << "' TUVK_FAST=1 '" << kDemo << "' "
            << args << "\necho EXIT=$?\nsleep 60\n";
        tmux("new-session -d -x 80 -y 25 -s t 'sh " + (m_dir / "run.sh").string() + "'");
    }
    std::vector<std::string> lines(bool colours = false) {
        std::istringstream in(
            tmux(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t t"));
        std::vector<std::string> out;
        std::string l;
        while (std::getline(in, l)) out.push_back(l);
        return out;
    }
    bool shows(const std::string& text) {
        return test_support::wait_until([&] {
            for (const std::string& l : lines()) {
                if (l.find(text) != std::string::npos) return true;
            }
            return false;
        });
    }
    void send(const std::string& keys) { tmux("send-keys -t t " + keys); }

    fs::path m_dir;
    std::string m_socket;
};

// The colours of each shown character of a line captured with escapes:
// foreground, background and bold/reverse as tmux reports them.
struct CellColour {
    int fg = -1, bg = -1, bold = 0, reverse = 0;
    bool operator==(const CellColour&) const = default;
};

// `state` is the colour in force where the line starts (tmux does not repeat
// it at the start of each captured row) and is left at the line's end.
std::vector<std::pair<std::string, CellColour>> cells_of(const std::string& line,
                                                         CellColour& state) {
    std::vector<std::pair<std::string, CellColour>> out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            const std::size_t end = line.find('m', i);
            if (end == std::string::npos) break;
            std::vector<int> params;
            std::stringstream ps(line.substr(i + 2, end - i - 2));
            std::string p;
            while (std::getline(ps, p, ';')) params.push_back(p.empty() ? 0 : std::stoi(p));
            if (params.empty()) params.push_back(0);
            for (std::size_t k = 0; k < params.size(); ++k) {
                const int v = params[k];
                if (v == 0)
                    state = CellColour{};
                else if (v == 1)
                    state.bold = 1;
                else if (v == 22)
                    state.bold = 0;
                else if (v == 7)
                    state.reverse = 1;
                else if (v == 27)
                    state.reverse = 0;
                else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
                    (v == 38 ? state.fg : state.bg) = params[k + 2];
                    k += 2;
                } else if (v >= 30 && v <= 37)
                    state.fg = v - 30;
                else if (v >= 90 && v <= 97)
                    state.fg = v - 90 + 8;
                else if (v == 39)
                    state.fg = -1;
                else if (v >= 40 && v <= 47)
                    state.bg = v - 40;
                else if (v >= 100 && v <= 107)
                    state.bg = v - 100 + 8;
                else if (v == 49)
                    state.bg = -1;
            }
            i = end + 1;
            continue;
        }
        std::size_t len = 1;
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        out.emplace_back(line.substr(i, len), state);
        i += len;
    }
    return out;
}

// The colour of the character at a 1-based column of a captured row.
CellColour colour_at(const std::vector<std::string>& coloured, int row, int col) {
    CellColour state;
    for (int r = 1; r < row; ++r) cells_of(coloured.at(r - 1), state);
    const auto cells = cells_of(coloured.at(row - 1), state);
    return col - 1 < static_cast<int>(cells.size()) ? cells[col - 1].second : CellColour{};
}

TEST_F(KitTmux, MessageBoxHasADoubleFrameAndEndsOnEnter) {
    start("message");
    ASSERT_TRUE(shows("The archive was unpacked.")) << tmux("capture-pane -p -t t");
    const auto screen = lines();
    ASSERT_GE(screen.size(), 25u);
    // 34-column box: frame from column 23, row 10 (1-based).
    EXPECT_NE(screen[9].find(kDoubleTopLeft + kDoubleHorizontal + "[" + kSquare + "]"),
              std::string::npos)
        << screen[9];
    EXPECT_NE(screen[9].find(" Information "), std::string::npos);
    EXPECT_NE(screen[15].find(kDoubleBottomRight), std::string::npos);
    EXPECT_NE(screen[13].find("Ok"), std::string::npos);
    send("Enter");
    EXPECT_TRUE(shows("EXIT=0"));
}

TEST_F(KitTmux, QuestionBoxIsTwoToneWithHotLettersAndTakesKeys) {
    start("question answer.txt");
    ASSERT_TRUE(shows("Are you sure you want to exit?")) << tmux("capture-pane -p -t t");
    const auto screen = lines();
    const auto coloured = lines(true);
    ASSERT_GE(screen.size(), 25u);
    ASSERT_GE(coloured.size(), 25u);
    // 34-column box: frame columns 23-58, rows 10-16; single lines, two tones.
    EXPECT_NE(screen[9].find(kSingleTopLeft), std::string::npos) << screen[9];
    EXPECT_NE(screen[15].find(kSingleBottomRight), std::string::npos) << screen[15];
    // The frame has a colour of its own (not the terminal's default), so the
    // comparisons below compare real colours.
    EXPECT_FALSE(colour_at(coloured, 10, 23) == CellColour{});
    EXPECT_FALSE(colour_at(coloured, 10, 58) == CellColour{});
    EXPECT_EQ(colour_at(coloured, 10, 23), colour_at(coloured, 12, 23));  // light top, left
    EXPECT_EQ(colour_at(coloured, 10, 58), colour_at(coloured, 16, 40));  // dark right, bottom
    EXPECT_FALSE(colour_at(coloured, 10, 23) == colour_at(coloured, 10, 58));
    EXPECT_FALSE(colour_at(coloured, 10, 26) == colour_at(coloured, 10, 25));  // the green mark
    // Shadow right of the box.
    EXPECT_FALSE(colour_at(coloured, 12, 59) == colour_at(coloured, 12, 70));
    // The hot letters stand out from the rest of their labels: "  Yes   " at
    // column 31, "   No   " at column 43, row 14.
    EXPECT_EQ(screen[13].substr(30, 1), " ");
    EXPECT_FALSE(colour_at(coloured, 14, 33) == colour_at(coloured, 14, 34));
    EXPECT_FALSE(colour_at(coloured, 14, 46) == colour_at(coloured, 14, 47));
    send("Tab");
    send("Enter");
    ASSERT_TRUE(shows("EXIT=0"));
    EXPECT_EQ(read_file(m_dir / "answer.txt"), "2\n");
}

TEST_F(KitTmux, FileDialogListsFilesAndReturnsTheChoice) {
    std::ofstream(m_dir / "C" / "DATA" / "REPORT.TVD") << "x";
    std::ofstream(m_dir / "C" / "DATA" / "ALPHA.TVD") << "x";
    start("file 'C:\\DATA\\*.TVD' chosen.txt");
    ASSERT_TRUE(shows("REPORT.TVD")) << tmux("capture-pane -p -t t");
    const auto screen = lines();
    EXPECT_NE(screen[4].find(" Open TVF File "), std::string::npos) << screen[4];
    EXPECT_NE(screen[6].find("File name:"), std::string::npos);
    EXPECT_NE(screen[11].find("ALPHA.TVD"), std::string::npos);
    EXPECT_NE(screen[11].find(kSquare), std::string::npos);  // scroll bar slider
    EXPECT_NE(screen[12].find("[-C-]"), std::string::npos) << screen[12];
    EXPECT_NE(screen[14].find(kShade), std::string::npos);
    send("Tab");
    send("Down");
    send("Enter");
    ASSERT_TRUE(shows("EXIT=0"));
    EXPECT_EQ(read_file(m_dir / "chosen.txt"), "C:\\DATA\\REPORT.TVD\n");
}

}  // namespace
