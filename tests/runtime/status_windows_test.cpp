// The status layouts, the percent-complete bar, the scan activity indicator
// and the questions before packing and unpacking, read off the headless
// screen.
#include "status_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../kit/kit_harness.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "runtime_records.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;
using kit_test::run_child;

// The screen as the headless screen log records it: the program waits for a
// key (the script answers Esc), which logs the screen, and the test reads the
// last screen logged.
Frame logged_screen(const Headless& h) {
    (void)platform::read_key();
    const std::vector<Frame> frames = h.frames();
    EXPECT_FALSE(frames.empty());
    return frames.empty() ? Frame{} : frames.back();
}

// The lines of the message box (between its side edges), trimmed and joined
// by one blank, which undoes the box's wrapping at blanks.
std::string box_text(const Frame& f) {
    std::string all;
    for (int r = 6; r <= 25; ++r) {
        const std::string line = f.row(r);
        const std::size_t left = line.find('\xB3');
        const std::size_t right = line.rfind('\xB3');
        if (left == std::string::npos || right <= left) continue;
        std::string inner = line.substr(left + 1, right - left - 1);
        const std::size_t b = inner.find_first_not_of(' ');
        if (b == std::string::npos) continue;
        inner = inner.substr(b, inner.find_last_not_of(' ') - b + 1);
        all += (all.empty() ? "" : " ") + inner;
    }
    return all;
}

void console_window(int& l, int& t, int& r, int& b) {
    platform::console::get_window(l, t, r, b);
}

TEST(StatusLayouts, PlainStatusLeavesTheConsoleBelowTheTitleBox) {
    Headless h("");
    runtime::ShowStatus("Decompressing program using ARJ.  Please wait!");
    const Frame f = logged_screen(h);
    // The band over rows 1 to 5 in the kit's window text colours (grey on
    // black), the framed title box inside it (interior columns 3 to 76 of
    // row 3).
    EXPECT_EQ(f.at(1, 1), 0x07);
    EXPECT_EQ(f.ch(80, 5), ' ');
    EXPECT_EQ(f.ch(2, 2), 0xDA);
    EXPECT_EQ(f.ch(77, 4), 0xD9);
    EXPECT_EQ(f.at(3, 3), 0x1F);
    // 46 characters centred in 74 columns start at column 3 + 14.
    EXPECT_EQ(f.span(17, 3, 46), "Decompressing program using ARJ.  Please wait!");
    EXPECT_EQ(f.at(17, 3), 0x1E);
    EXPECT_EQ(f.at(16, 3), 0x1F);
    int l = 0, t = 0, r = 0, b = 0;
    console_window(l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{1, 1, 80, 25}));
    EXPECT_EQ(platform::console::attribute(), 0x07);
    EXPECT_EQ(platform::cursor_row(), 6);  // 0-based row 7
    EXPECT_EQ(platform::cursor_col(), 0);
}

TEST(StatusLayouts, WindowedStatusFramesTheOutputWindow) {
    Headless h("");
    runtime::ShowWindowedStatus("Compressing program using PKZIP.  Do NOT interrupt!");
    const Frame f = logged_screen(h);
    EXPECT_EQ(f.ch(1, 1), 176);
    EXPECT_EQ(f.ch(80, 25), 176);
    EXPECT_EQ(f.at(3, 3), 0x1F);
    EXPECT_TRUE(f.row(3).find("Compressing program using PKZIP.") != std::string::npos);
    // The title box has a shadow: black cells right of its frame.
    EXPECT_EQ(f.at(78, 3), 0x08);
    // Output window: frame around columns 3 to 76, rows 8 to 22, black on grey.
    EXPECT_EQ(f.ch(2, 7), 0xDA);
    EXPECT_EQ(f.ch(77, 23), 0xD9);
    EXPECT_EQ(f.at(3, 8), 0x70);
    EXPECT_EQ(f.at(76, 22), 0x70);
    EXPECT_EQ(f.ch(40, 15), ' ');
    EXPECT_EQ(platform::cursor_shape(), platform::kCursorHidden);
}

TEST(StatusLayouts, ProgressWindowWithAndWithoutThePercentBar) {
    {
        Headless h("");
        runtime::OpenProgressWindow("Compressing program using Internal ZIP.", true);
        const Frame f = logged_screen(h);
        // Percent window: interior columns 8 to 71, rows 8 to 9, black on red.
        EXPECT_EQ(f.at(8, 8), 0x40);
        EXPECT_EQ(f.span(11, 9, 2), "0%");
        EXPECT_EQ(f.at(11, 9), 0x4F);
        EXPECT_EQ(f.span(65, 9, 4), "100%");
        EXPECT_EQ(f.span(14, 9, 50), std::string(50, '\xB0'));
        EXPECT_EQ(f.at(14, 9), 0x08);
        // Outer output window from row 14, inner from row 15: the console's window.
        EXPECT_EQ(f.at(3, 14), 0x70);
        EXPECT_EQ(f.ch(2, 13), 0xDA);
        EXPECT_EQ(f.ch(4, 14), 0xDA);
        int l = 0, t = 0, r = 0, b = 0;
        console_window(l, t, r, b);
        EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{5, 15, 74, 21}));
        // What the engine writes lands in the inner window, black on grey.
        platform::console::write("Inflating: README.TXT");
        const Frame g = logged_screen(h);
        EXPECT_EQ(g.span(5, 15, 21), "Inflating: README.TXT");
        EXPECT_EQ(g.at(5, 15), 0x70);
    }
    {
        Headless h("");
        runtime::OpenProgressWindow("Moving files", false);
        const Frame f = logged_screen(h);
        EXPECT_EQ(f.ch(11, 9), ' ');
        EXPECT_EQ(f.ch(2, 7), 0xDA);  // outer window from row 8
        int l = 0, t = 0, r = 0, b = 0;
        console_window(l, t, r, b);
        EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{5, 9, 74, 21}));
    }
}

TEST(StatusLayouts, PercentCompleteFromTheCounters) {
    struct Case {
        std::uint8_t kind;
        std::int32_t done, entries, to_move;
        const char* figure;
        int cells;
    };
    const Case cases[] = {
        {runtime::kPercentExtraction, 1, 3, 0, " 33", 16},
        {runtime::kPercentCompression, 3, 3, 0, "100", 50},
        {runtime::kPercentExtraction, 0, 0, 0, "  0", 0},  // nothing counted yet
        {runtime::kPercentDeletion, 1, 3, 200, "  0", 0},  // the files to move count
        {runtime::kPercentDeletion, 150, 3, 200, " 75", 37},
        {runtime::kPercentCompression, 9, 3, 0, "100", 50},  // never past the bar
    };
    for (const Case& c : cases) {
        Headless h("");
        runtime::OpenProgressWindow("T", true);
        runtime::progress_counters() = {c.done, c.entries, c.to_move};
        runtime::ShowPercentComplete(c.kind);
        const Frame f = logged_screen(h);
        const std::string line = std::string("Percent Complete = ") + c.figure + "%";
        EXPECT_EQ(f.span(30, 8, static_cast<int>(line.size())), line) << c.done;
        EXPECT_EQ(f.at(30, 8), 0x4F);
        EXPECT_EQ(f.span(14, 9, 50),
                  std::string(c.cells, '\xFE') + std::string(50 - c.cells, '\xB0'))
            << c.done;
        if (c.cells > 0) {
            EXPECT_EQ(f.at(14, 9), 0x0E);
        }
        int l = 0, t = 0, r = 0, b = 0;
        console_window(l, t, r, b);
        EXPECT_EQ(t, 15);
    }
}

TEST(ScanIndicator, CountBarsAndNothing) {
    runtime::RunState& s = runtime::run_state();
    {
        Headless h("");
        s.settings.ScanActivityIndicator = runtime::kScanFileCount;
        runtime::ShowStatus("Scanning");
        runtime::StartScanIndicator();
        for (int i = 0; i < 12; ++i) runtime::AdvanceScanIndicator();
        const Frame f = logged_screen(h);
        EXPECT_EQ(f.span(6, 3, 9), "[     11]");
        EXPECT_EQ(f.span(67, 3, 9), "[     11]");
        EXPECT_EQ(f.at(12, 3), 0x1F);
        EXPECT_EQ(platform::console::attribute(), 0x07);
    }
    {
        Headless h("");
        s.settings.ScanActivityIndicator = runtime::kScanTwirlingBars;
        runtime::ShowStatus("Scanning");
        runtime::StartScanIndicator();
        std::string seen;
        for (int i = 0; i < 5; ++i) {
            runtime::AdvanceScanIndicator();
            const Frame f = logged_screen(h);
            EXPECT_EQ(f.ch(9, 3), f.ch(71, 3));
            seen += static_cast<char>(f.ch(9, 3));
        }
        EXPECT_EQ(seen, "|/\xC4\\|");
    }
    {
        Headless h("");
        s.settings.ScanActivityIndicator = runtime::kScanNone;
        runtime::ShowStatus("Scanning");
        const Frame before = logged_screen(h);
        runtime::StartScanIndicator();
        runtime::AdvanceScanIndicator();
        const Frame after = logged_screen(h);
        EXPECT_EQ(before.text, after.text);
        EXPECT_EQ(before.attr, after.attr);
    }
    s.settings.ScanActivityIndicator = runtime::kScanFileCount;
}

// The questions run in a child: any answer but Yes ends the process through
// the launcher's exit path.
class Questions : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tuvk-status-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "PROG");
        m_drives = "C=" + m_root.string();
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Sets the program up and runs the question; the exit code is 7 when the
    // question returned (Yes).
    kit_test::ChildRun ask(const std::string& keys, std::uint8_t type, bool update,
                           void (*question)(), bool selective = false) {
        return run_child(
            keys,
            [&] {
                runtime::InitializeRuntimeRecords();
                runtime::RunState& s = runtime::run_state();
                s.info.ProgramDrive = "C:";
                s.info.ProgramDirectory = "\\PROG";
                s.info.ProgramName = "GAME.EXE";
                s.info.CompressedFileDrive = "C:";
                s.info.CompressionType = type;
                s.info.UpdateOption = update ? 1 : 0;
                s.info.SelectiveExclusion = selective ? 1 : 0;
                s.paths.ArchivePath = "C:\\GAME";
                s.paths.CurrentDriveLetter = "C";
                s.paths.Banner = "Tuvik";
                question();
                return 7;
            },
            m_drives);
    }
    void put_archives() {
        for (const char* ext : {".ZIP", ".ARJ"}) {
            std::ofstream(m_root / (std::string("GAME") + ext)) << "x";
        }
    }
    bool exists(const char* name) const { return std::filesystem::exists(m_root / name); }

    std::filesystem::path m_root;
    std::string m_drives;
};

TEST_F(Questions, CompressionQueryTextNamesTheArchiveOfTheType) {
    struct Case {
        std::uint8_t type;
        const char* names;
    };
    const Case cases[] = {
        {runtime::kTypeArj, "C:\\GAME.ARJ if you answer"},
        {runtime::kTypeLha, "C:\\GAME.LZH if you answer"},
        {runtime::kTypeIntZip, "C:\\GAME.ZIP if you answer"},
        {runtime::kTypeNone, "C:\\GAMEif you answer"},
    };
    for (const Case& c : cases) {
        const kit_test::ChildRun run = ask("Enter", c.type, false, runtime::QueryForCompression);
        EXPECT_EQ(run.exit_code, 7);
        ASSERT_FALSE(run.frames.empty());
        const Frame& f = run.frames.front();
        EXPECT_TRUE(f.contains(" Query For Compression "));
        EXPECT_TRUE(f.contains("All files for the program C:\\PROG\\GAME.EXE will be"));
        EXPECT_NE(box_text(f).find(c.names), std::string::npos) << c.names;
        EXPECT_TRUE(f.contains("Do you wish to continue?"));
    }
}

// Without an unpack in this run nothing is removed, whatever the settings;
// the removal of the archive an unpack kept is checked end to end, through
// the launcher's own unpack.
TEST_F(Questions, CompressionQueryNoEndsTheRunAndKeepsArchivesNotUnpackedHere) {
    struct Case {
        std::uint8_t type;
        bool update;
        bool selective;
    };
    using namespace runtime;
    const Case cases[] = {
        {kTypeZip, true, false}, {kTypeIntZip, true, false}, {kTypeZip, false, false},
        {kTypeArj, true, false}, {kTypeLha, true, false},    {kTypeZip, true, true},
    };
    for (const Case& c : cases) {
        put_archives();
        // Tab moves to "&No"; Esc answers No too.
        for (const char* keys : {"Tab Enter", "Esc"}) {
            const kit_test::ChildRun run =
                ask(keys, c.type, c.update, runtime::QueryForCompression, c.selective);
            EXPECT_EQ(run.exit_code, 0) << int(c.type) << keys;
            EXPECT_TRUE(exists("GAME.ZIP")) << int(c.type) << c.update << c.selective;
            EXPECT_TRUE(exists("GAME.ARJ"));
        }
    }
    EXPECT_EQ(ask("Enter", runtime::kTypeZip, true, runtime::QueryForCompression).exit_code, 7);
    EXPECT_TRUE(exists("GAME.ZIP"));
}

TEST_F(Questions, DiskettePromptsReturnOnlyOnYes) {
    struct Case {
        void (*question)();
        const char* text;
    };
    const Case cases[] = {
        {runtime::PromptFirstDiskette, "Insert the first diskette in the archive set"},
        {runtime::PromptLastDiskette, "Insert the last diskette in the archive set"},
    };
    for (const Case& c : cases) {
        const kit_test::ChildRun yes = ask("Enter", runtime::kTypeZip, false, c.question);
        EXPECT_EQ(yes.exit_code, 7);
        ASSERT_FALSE(yes.frames.empty());
        EXPECT_TRUE(yes.frames.front().contains(" Insert Floppy Diskette "));
        EXPECT_TRUE(yes.frames.front().contains(c.text));
        for (const char* keys : {"Tab Enter", "Esc"}) {
            EXPECT_EQ(ask(keys, runtime::kTypeZip, false, c.question).exit_code, 0) << keys;
        }
    }
}

}  // namespace
