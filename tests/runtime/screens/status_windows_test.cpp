// The status layouts, the percent-complete bar and the scan activity
// indicator, read off the headless screen.
#include "status_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../kit/kit_harness.h"
#include "headless_screen.h"
#include "platform/screen.h"
#include "runtime_records.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;
using kit_test::run_child;

// The bounds count from 1, so the full screen is 1, 1, 80, 25, while the cursor calls used below
// count from 0.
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
    // The console keeps the full screen as its window, so it is the cursor's place on row 7, under
    // the band, that makes output start below the title.
    console_window(l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{1, 1, 80, 25}));
    EXPECT_EQ(platform::console::attribute(), 0x07);
    EXPECT_EQ(platform::cursor_row(), 6);  // 0-based row 7
    EXPECT_EQ(platform::cursor_col(), 0);
}

// Unlike the plain status, this layout fills the screen behind its boxes with character 176, seen
// here in two opposite corners, and hides the cursor.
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

// The percent window costs the output six rows: the console's window starts at row 15 with the bar
// and at row 9 without it, and ends at row 21 in both.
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
        // The bar has 50 cells, columns 14 to 63, so a cell stands for two percent.
        EXPECT_EQ(f.span(14, 9, 50), std::string(50, '\xB0'));
        EXPECT_EQ(f.at(14, 9), 0x08);
        // Outer output window from row 14, inner from row 15: the console's window.
        EXPECT_EQ(f.at(3, 14), 0x70);
        // The two frames are nested: the outer one has its corner at column 2, row 13, the inner
        // one at column 4, row 14, and the console writes inside the inner one from column 5, row
        // 15.
        EXPECT_EQ(f.ch(2, 13), 0xDA);
        EXPECT_EQ(f.ch(4, 14), 0xDA);
        int l = 0, t = 0, r = 0, b = 0;
        console_window(l, t, r, b);
        EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{5, 15, 74, 21}));
        // What the engine writes lands in the inner window, black on grey.
        platform::console::write("Inflating: README.TXT");
        // A second reading of the screen is needed, since the first was taken before the write.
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

// The figure is the count done over a total, cut to a whole number and padded to three characters.
// Extraction and compression divide by the entries, deletion by the files to move. Half cells are
// dropped: 150 of 200 gives 75 percent, which is 37 cells and not 38. A total of zero must give 0
// percent, and 9 of 3 stops at 100 and 50 cells.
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
        // ShowPercentComplete is passed the kind alone and takes its numbers from these shared
        // counters, so they must be set before the call.
        runtime::progress_counters() = {c.done, c.entries, c.to_move};
        runtime::ShowPercentComplete(c.kind);
        const Frame f = logged_screen(h);
        const std::string line = std::string("Percent Complete = ") + c.figure + "%";
        EXPECT_EQ(f.span(30, 8, static_cast<int>(line.size())), line) << c.done;
        EXPECT_EQ(f.at(30, 8), 0x4F);
        EXPECT_EQ(f.span(14, 9, 50),
                  std::string(c.cells, '\xFE') + std::string(50 - c.cells, '\xB0'))
            << c.done;
        // With no cell filled, column 14 still holds an empty cell in the empty colour, so the
        // filled colour is checked only from one cell up.
        if (c.cells > 0) {
            EXPECT_EQ(f.at(14, 9), 0x0E);
        }
        int l = 0, t = 0, r = 0, b = 0;
        console_window(l, t, r, b);
        // Drawing the figure and the bar happens outside the output window. The console must be
        // back in its inner window afterwards, or the next line of output would land elsewhere.
        EXPECT_EQ(t, 15);
    }
}

// The indicator is drawn twice on the title row, left and right of the text, and each mode is
// tried on a fresh screen. The order is fixed: the mode is set and the status box shown before the
// indicator is started and advanced.
TEST(ScanIndicator, CountBarsAndNothing) {
    runtime::RunState& s = runtime::run_state();
    {
        Headless h("");
        s.settings.ScanActivityIndicator = runtime::kScanFileCount;
        runtime::ShowStatus("Scanning");
        runtime::StartScanIndicator();
        for (int i = 0; i < 12; ++i) runtime::AdvanceScanIndicator();
        const Frame f = logged_screen(h);
        // The figure shown is one behind the calls: twelve advances show 11. It is padded to seven
        // characters between the brackets, so its digits here begin at column 12.
        EXPECT_EQ(f.span(6, 3, 9), "[     11]");
        EXPECT_EQ(f.span(67, 3, 9), "[     11]");
        EXPECT_EQ(f.at(12, 3), 0x1F);
        // The indicator writes in the title's colours, yet the console's own attribute must stay
        // as ShowStatus left it, or later output would change colour.
        EXPECT_EQ(platform::console::attribute(), 0x07);
    }
    {
        Headless h("");
        s.settings.ScanActivityIndicator = runtime::kScanTwirlingBars;
        runtime::ShowStatus("Scanning");
        runtime::StartScanIndicator();
        std::string seen;
        // The bar has four positions, so the fifth step is there to show that it starts over with
        // the upright one.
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
        // With the indicator off, neither starting nor advancing may touch the screen, so
        // characters and colours are both compared.
        const Frame before = logged_screen(h);
        runtime::StartScanIndicator();
        runtime::AdvanceScanIndicator();
        const Frame after = logged_screen(h);
        EXPECT_EQ(before.text, after.text);
        EXPECT_EQ(before.attr, after.attr);
    }
    // The run state is shared and outlives this test. Left at kScanNone, it would switch the
    // indicator off for later users in the same process.
    s.settings.ScanActivityIndicator = runtime::kScanFileCount;
}

}  // namespace
