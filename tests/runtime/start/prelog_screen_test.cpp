// The prelog screen, headless: the layout with its figures as the screen log
// shows it at the key wait, the marks and their dimming, the countdown, the
// two ways the layout arrives, and the palette fades.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_steps.h"
#include "memory_services.h"
#include "message_numbers.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "test_helpers.h"

namespace runtime {

namespace {

namespace fs = std::filesystem;

class PrelogScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk-prelog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "c" / "TUVKPRO");
        setenv("TUVK_DRIVES", ("C=" + (m_root / "c").string()).c_str(), 1);
        setenv("TUVK_UI", "headless", 1);
        setenv("TUVK_FAST", "1", 1);
        setenv("TUVK_EMS", "1024", 1);
        std::ofstream(m_root / "keys") << "Enter\n";
        setenv("TUVK_KEYS", (m_root / "keys").c_str(), 1);
        setenv("TUVK_SCREEN_LOG", (m_root / "screen.log").c_str(), 1);
        setenv("TUVK_ATTR_LOG", (m_root / "attr.log").c_str(), 1);
        platform::reset_drive_map();
        platform::reset_memory_drivers();
        platform::reload_screen_settings();
        platform::reset_screen_state();
        InitializeRuntimeRecords();
        RunState& s = run_state();
        s = RunState{};
        s.paths.Banner = "Tuvik Professional For DOS v2.11";
        s.paths.TUVKPROPath = "C:\\TUVKPRO\\";
        s.paths.ArchivePath = "C:\\ARC\\GAME";
        s.info.ProgramDrive = "C:";
        s.info.ProgramDirectory = "\\GAMES\\GAME";
        s.info.ProgramName = "GAME.EXE";
        s.info.Parameters = "/FAST";
        s.info.CompressionType = kTypeZip;
        s.info.INCommand = {"ONE", "TWO", "THREE"};
        s.info.UseINCommands = 0;
        s.info.TSRPreProgramCommand = {"A"};
        s.info.TSRPostProgramCommand = {"B", "C"};
        s.info_numbers.ProgramUserLimit = 4;
        s.settings.PrelogType = kPrelogPause;
        s.settings.AccurateFileSizeCalculation = "LEVEL3";
        s.settings_numbers.ClusterSize = 4096;
    }
    void TearDown() override {
        for (const char* name : {"TUVK_EMS", "TUVK_KEYS", "TUVK_SCREEN_LOG", "TUVK_ATTR_LOG"}) {
            unsetenv(name);
        }
        platform::reset_memory_drivers();
        platform::reload_screen_settings();
        fs::remove_all(m_root);
    }
    // The first logged screen: 25 rows of text, or of attribute hex.
    std::vector<std::string> logged(const char* file) const {
        std::vector<std::string> rows;
        std::istringstream in(test_support::read_file(m_root / file));
        for (std::string row; rows.size() < 25 && std::getline(in, row);) rows.push_back(row);
        return rows;
    }
    // The attribute of a cell (1-based) on the logged screen.
    std::uint8_t attr(int col, int row) const {
        const std::string hex = logged("attr.log").at(row - 1).substr((col - 1) * 2, 2);
        return static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16));
    }
    // Text of a logged row from a 1-based column (CP437 bytes turned to UTF-8 in the log).
    std::string text(int row) const { return logged("screen.log").at(row - 1); }
    fs::path m_root;
};

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST_F(PrelogScreen, LayoutWithFiguresAtTheKeyWait) {
    ShowPrelogScreen();
    ASSERT_EQ(logged("screen.log").size(), 25u);
    EXPECT_TRUE(contains(text(3), "Tuvik Professional For DOS v2.11"));
    EXPECT_TRUE(contains(
        text(4), "Conventional...: " +
                     format_number_picture(static_cast<std::int32_t>(GetLauncherMemorySize()))));
    EXPECT_TRUE(contains(text(6), "EMS............: " + format_number_picture(1048576)));
    EXPECT_TRUE(contains(text(7), "Virtual....(C:):"));
    EXPECT_TRUE(contains(text(11), "Cluster Size...: " + format_number_picture(4096)));
    EXPECT_TRUE(contains(text(13), "Max Users:  5"));
    // IN counts its commands although they are not used; TSR adds both lists.
    EXPECT_TRUE(contains(text(13), "IN [ 3]   OUT[ 0]"));
    EXPECT_TRUE(contains(text(14), "SXT[ 0]   SXC[ 0]"));
    EXPECT_TRUE(contains(text(15), "TSR[ 3]"));
    EXPECT_TRUE(contains(text(18), "Press Any Key"));
    EXPECT_TRUE(contains(text(22), "Program Path/Name..: C:\\GAMES\\GAME\\GAME.EXE"));
    EXPECT_TRUE(contains(text(23), "Parameters.........: /FAST"));
    EXPECT_TRUE(contains(text(24), "Compressed Filename: C:\\ARC\\GAME.ZIP"));
    // The accuracy level lit over the grey digits.
    EXPECT_EQ(attr(36, 17), 0x0E);
    EXPECT_EQ(attr(35, 17), 0x08);
    // Direct writes: the stored image's darker background.
    EXPECT_TRUE(contains(text(1), "▓▓▓▓"));
    // Afterwards the screen is reset.
    EXPECT_EQ(platform::cell_at(10, 3).ch, ' ');
}

TEST_F(PrelogScreen, MarksAndTheirDimming) {
    struct Case {
        std::uint8_t type, query, update, selective;
        int col, row;
        std::uint8_t want;  // attribute of the mark; 0 for none
    } cases[] = {
        {kTypeZip, 1, 0, 1, 6, 13, 0x38},   // QRY dimmed for a selective ZIP program
        {kTypeZip, 1, 0, 0, 6, 13, 0x3E},   // QRY shown
        {kTypeArj, 0, 1, 0, 14, 13, 0x38},  // UPD dimmed for ARJ
        {kTypeIntZip, 0, 1, 0, 14, 13, 0x3E},
        {kTypeArj, 0, 0, 1, 14, 14, 0x38},  // SEL dimmed off ZIP
        {kTypeZip, 0, 0, 0, 6, 13, 0},
    };
    for (const Case& c : cases) {
        fs::remove(m_root / "attr.log");
        fs::remove(m_root / "screen.log");
        platform::reload_screen_settings();
        RunState& s = run_state();
        s.info.CompressionType = c.type;
        s.info.QueryOption = c.query;
        s.info.UpdateOption = c.update;
        s.info.SelectiveExtraction = c.selective;
        ShowPrelogScreen();
        const std::string row = text(c.row);
        if (c.want == 0) {
            EXPECT_FALSE(contains(row.substr(0, 20), "√")) << row;
        } else {
            EXPECT_EQ(attr(c.col, c.row), c.want) << int(c.type) << " " << c.col << "," << c.row;
        }
    }
}

TEST_F(PrelogScreen, UnreadableDriveNoneTypeAndDrawnLayout) {
    RunState& s = run_state();
    s.info.ProgramDrive = "Q:";
    s.info.CompressionType = kTypeNone;
    s.direct_writes = false;
    ShowPrelogScreen();
    EXPECT_TRUE(contains(text(10), "Free Space (Q:):         N/A"));
    EXPECT_TRUE(contains(text(11), "Cluster Size...:         N/A"));
    EXPECT_TRUE(contains(text(24), "Compressed Filename: NONE"));
    EXPECT_TRUE(contains(text(1), "░░░░"));  // drawn: the lighter background
    EXPECT_FALSE(contains(text(1), "▓"));
}

TEST_F(PrelogScreen, WhenItShows) {
    struct Case {
        std::uint8_t type;
        std::int16_t delay;
        bool shown, key_prompt;
    } cases[] = {
        {kPrelogNone, 5, false, false}, {kPrelogDelay, 0, false, false},
        {kPrelogDelay, 2, true, false}, {kPrelogBoth, 0, true, true},
        {kPrelogPause, 0, true, true},
    };
    for (const Case& c : cases) {
        fs::remove(m_root / "screen.log");
        platform::reload_screen_settings();
        platform::reset_screen_state();
        platform::cell_at(0, 0).ch = 'M';
        run_state().settings.PrelogType = c.type;
        run_state().settings_numbers.PrelogDelay = c.delay;
        ShowPrelogScreen();
        // Shown means the screen was reset after it; a key wait logs the screen.
        EXPECT_EQ(platform::cell_at(0, 0).ch == 'M', !c.shown) << int(c.type) << " " << c.delay;
        EXPECT_EQ(fs::exists(m_root / "screen.log"), c.key_prompt) << int(c.type);
        if (c.key_prompt && c.type == kPrelogBoth) {
            // The count reached 0 before the prompt replaced it.
            EXPECT_TRUE(contains(text(18), "Press Any Key"));
        }
    }
}

TEST_F(PrelogScreen, FadesDimThePaletteAndPutItBack) {
    platform::set_palette(1, 63, 30, 0);
    platform::set_palette(2, 10, 0, 63);
    PaletteFade fade = FadeOutPalette(25, 0);
    std::uint8_t r = 0, g = 0, b = 0;
    platform::get_palette(1, r, g, b);
    EXPECT_EQ(r, 38);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 0);
    platform::get_palette(2, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 38);
    FadeInPalette(fade, 3, 0);
    platform::get_palette(1, r, g, b);
    EXPECT_EQ(r, 63);  // the end puts the saved palette back whole
    EXPECT_EQ(g, 30);
    platform::get_palette(2, r, g, b);
    EXPECT_EQ(r, 10);
}

}  // namespace
}  // namespace runtime
