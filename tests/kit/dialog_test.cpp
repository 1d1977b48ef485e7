// Dialog run loops driven by scripted keys and clicks.
#include "kit/dialog.h"

#include <gtest/gtest.h>

#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/status.h"
#include "kit_harness.h"
#include "turkish_locale.h"

namespace {

using kit_test::Headless;

struct TestDialog {
    kit::Dialog dialog;
    explicit TestDialog(int x1 = 10, int y1 = 5, int x2 = 60, int y2 = 15) {
        EXPECT_TRUE(dialog.init(x1, y1, x2, y2, kit::default_window_colors(),
                                kit::default_dialog_colors(),
                                kit::kDefaultWindowOptions | kit::kWinFramed));
    }
    int button(const char* label, int row, int col, std::uint16_t command, bool def = false) {
        return dialog.add_control(
            std::make_unique<kit::PushButton>(label, row, col, 8, command, def));
    }
    int string_field(std::string& var, int row, int width, std::size_t length, char picture) {
        auto f = std::make_unique<kit::StringField>(var, length, picture);
        f->place(row, 10, width);
        f->set_prompt("&Name:", row, 2);
        return dialog.add_control(std::move(f));
    }
};

TEST(Dialog, EnterPressesTheDefaultButtonAndEscCancels) {
    {
        Headless h("Enter");
        TestDialog t;
        t.button("&Yes", 5, 2, 201, true);
        t.button("&No", 5, 14, 202);
        t.dialog.process();
        EXPECT_EQ(t.dialog.last_command(), 201);
    }
    {
        Headless h("Esc");
        TestDialog t;
        t.button("&Yes", 5, 2, 201, true);
        t.dialog.process();
        EXPECT_EQ(t.dialog.last_command(), kit::kCmdCancel);
    }
    {
        // Without a default button Enter gives accept.
        Headless h("Enter");
        TestDialog t;
        t.button("&Yes", 5, 2, 201);
        std::string name;
        t.string_field(name, 2, 10, 20, 'X');
        t.dialog.set_next_field(1);
        t.dialog.process();
        EXPECT_EQ(t.dialog.last_command(), kit::kCmdAccept);
    }
}

TEST(Dialog, HotKeysTabAndClicksReachButtons) {
    struct Case {
        const char* keys;
        std::uint16_t command;
    };
    const Case cases[] = {
        {"Alt+N", 202},          // hot letter with Alt
        {"\"n\"", 202},          // plain hot letter while a button is current
        {"Tab Enter", 202},      // Tab moves to the next button
        {"Tab Tab Enter", 201},  // and wraps
        {"BTab Enter", 202},     // Shift+Tab backwards
        {"Right Enter", 201},    // unknown keys do nothing to a button
        {"Ctrl+Enter", 5},       // the kit's key for command 5
        {"Click(25,9)", 202},    // dialog column 14 is screen column 23, row 5 is row 9
    };
    for (const Case& c : cases) {
        Headless h(c.keys);
        TestDialog t(10, 5, 60, 15);
        t.button("&Yes", 5, 2, 201, true);
        t.button("&No", 5, 14, 202);
        t.dialog.process();
        EXPECT_EQ(t.dialog.last_command(), c.command) << c.keys;
    }
}

TEST(Dialog, TabSkipsProtectedAndHiddenControls) {
    Headless h("Tab Enter");
    TestDialog t;
    t.button("&A", 5, 2, 201);
    const int b = t.button("&B", 5, 12, 202);
    const int c = t.button("&C", 5, 22, 203);
    t.button("&D", 5, 32, 204);
    t.dialog.protect(b, true);
    t.dialog.control(c)->set_hidden(true);
    t.dialog.process();
    EXPECT_EQ(t.dialog.last_command(), 204);
}

TEST(Dialog, StringFieldPicturesAndScrolling) {
    {
        Headless h("\"abc def\" Home Del Enter");
        TestDialog t;
        std::string name = "old";
        t.string_field(name, 2, 5, 20, '!');
        t.dialog.process();
        // What is typed is upper-cased; the old text stays as it was.
        EXPECT_EQ(name, "ldABC DEF");
    }
    {
        // Width 5, length 8: typing past the length is dropped; the field
        // scrolls so the cursor stays inside it.
        Headless h("\"0123456789\" Enter");
        TestDialog t;
        std::string name;
        t.string_field(name, 2, 5, 8, 'X');
        t.dialog.process();
        EXPECT_EQ(name, "01234567");
        const auto frames = h.frames();
        ASSERT_FALSE(frames.empty());
        // The field starts at dialog column 10 (screen column 19), row 2 (screen row 6).
        EXPECT_EQ(frames.back().span(19, 6, 5), "4567 ");
        EXPECT_EQ(frames.back().span(11, 6, 5), "Name:");
    }
    {
        // Editing keys: Ins toggles overwrite, BkSp, Ctrl+Left, Ctrl+Y.
        Headless h("\"hello world\" Ctrl+Left Ins \"W\" Home BkSp Del Enter");
        TestDialog t;
        std::string name;
        t.string_field(name, 2, 20, 30, 'X');
        t.dialog.process();
        EXPECT_EQ(name, "ello World");
    }
}

// The "!" picture upper-cases DOS names as DOS does, whatever the terminal's
// locale: under a Turkish one the C library would leave the 'i's alone.
TEST(Dialog, UpperCasePictureIgnoresTheLocale) {
    test_support::TurkishCtype turkish;
    if (!turkish.active()) GTEST_SKIP() << test_support::kNoTurkishLocale;
    Headless h("\"win.ini\" Enter");
    TestDialog t;
    std::string name;
    t.string_field(name, 2, 20, 30, '!');
    t.dialog.process();
    EXPECT_EQ(name, "WIN.INI") << turkish.name();
}

TEST(Dialog, NumberFieldRangeIsCheckedWhenTheFieldIsLeft) {
    struct Case {
        const char* keys;
        std::int64_t low, high;
        std::uint16_t expected;
        int errors;
    };
    const Case cases[] = {
        {"BkSp \"7\" Tab", 1, 9, 7, 0},
        {"Ctrl+Y \"12\" Tab Ctrl+Y \"3\" Tab", 1, 9, 3, 1},
        {"BkSp BkSp \"0\" Tab BkSp \"5\" Tab", 1, 9, 5, 1},
        {"BkSp \"255\" Tab", 0, 255, 255, 0},
    };
    for (const Case& c : cases) {
        Headless h(std::string(c.keys) + " Enter");
        TestDialog t;
        std::uint8_t value = 4;
        int errors = 0;
        t.dialog.set_error_proc(
            [&](std::uint8_t, std::uint16_t&, const std::string&) { ++errors; });
        auto f = std::make_unique<kit::NumberField>(&value, kit::NumberField::Size::byte, "999",
                                                    c.low, c.high);
        f->place(2, 10, 3);
        t.dialog.add_control(std::move(f));
        t.button("O&k", 5, 2, 3, true);
        t.dialog.process();
        EXPECT_EQ(value, c.expected) << c.keys;
        EXPECT_EQ(errors, c.errors) << c.keys;
    }
}

TEST(Dialog, LongFieldTakesNegativeNumbers) {
    Headless h("Ctrl+Y \"-2147483648\" Enter");
    TestDialog t;
    std::int32_t value = 0;
    auto f = std::make_unique<kit::NumberField>(&value, kit::NumberField::Size::long_int,
                                                "99999999999", -2147483648LL, 2147483647LL);
    f->place(2, 10, 11);
    t.dialog.add_control(std::move(f));
    t.dialog.process();
    EXPECT_EQ(t.dialog.last_command(), kit::kCmdAccept);
    EXPECT_EQ(value, -2147483647 - 1);
}

TEST(Dialog, ClustersBindBytesAndFlags) {
    Headless h("Down Down Tab \" \" Down \" \" Alt+T Enter");
    TestDialog t;
    std::uint8_t choice = 1;
    auto radio = std::make_unique<kit::RadioCluster>(choice);
    radio->place(2, 2, 20, 2);
    radio->add_item("&ARJ", 1, 1, 1);
    radio->add_item("&LHA", 2, 1, 3);
    radio->add_item("&PKZIP", 1, 10, 4);
    t.dialog.add_control(std::move(radio));
    bool flag = false;
    std::uint8_t bits = 0;
    auto checks = std::make_unique<kit::CheckCluster>();
    checks->place(5, 2, 20, 3);
    checks->add_item("&First", 1, 1, flag);
    checks->add_item("&Second", 2, 1, bits, 0x04);
    checks->add_item("&Third", 3, 1, bits, 0x10);
    t.dialog.add_control(std::move(checks));
    t.dialog.process();
    EXPECT_EQ(choice, 4);
    EXPECT_TRUE(flag);
    EXPECT_EQ(bits, 0x14);
}

TEST(Dialog, HelpKeyCallsTheHookWithTheCurrentIndex) {
    Headless h("F1 Tab F1 Esc");
    TestDialog t;
    std::vector<std::uint16_t> asked;
    kit::dialog_commands().set_help_hook([&](std::uint16_t i) { asked.push_back(i); });
    const int a = t.button("&A", 5, 2, 201);
    const int b = t.button("&B", 5, 12, 202);
    t.dialog.control(a)->set_help_index(0);
    t.dialog.control(b)->set_help_index(42);
    t.dialog.process();
    kit::dialog_commands().set_help_hook(nullptr);
    // Index 0 asks for no help.
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{42}));
}

TEST(Dialog, ProgramBindingsEndTheRun) {
    Headless h("F2");
    TestDialog t;
    t.button("&A", 5, 2, 201);
    kit::dialog_commands().add_command(platform::keys::function_key(2), 202);
    t.dialog.process();
    kit::dialog_commands().remove_command(platform::keys::function_key(2));
    EXPECT_EQ(t.dialog.last_command(), 202);
}

TEST(Dialog, AfterEditCanKeepTheRunGoing) {
    struct Stubborn : kit::Dialog {
        int calls = 0;
        void after_edit() override {
            ++calls;
            if (last_command() == kit::kCmdAccept && calls == 1) set_last_command(0);
        }
    };
    Headless h("Enter Enter");
    Stubborn d;
    ASSERT_TRUE(d.init(10, 5, 60, 15, kit::default_window_colors(), kit::default_dialog_colors(),
                       kit::kDefaultWindowOptions | kit::kWinFramed));
    d.add_control(std::make_unique<kit::PushButton>("O&k", 5, 2, 8, 3, true));
    d.process();
    EXPECT_EQ(d.last_command(), kit::kCmdAccept);
    EXPECT_EQ(d.calls, 2);
}

TEST(Dialog, CloseRegionCancelsAndMoveRegionDrags) {
    {
        Headless h("Click(11,4)");
        TestDialog t;
        t.dialog.add_hot_region(2, 0, 1, 1, kit::kHotClose);
        t.dialog.add_hot_edge(kit::Edge::top, kit::kHotMove);
        t.button("O&k", 5, 2, 3, true);
        t.dialog.process();
        EXPECT_EQ(t.dialog.last_command(), kit::kCmdCancel);
        EXPECT_EQ(t.dialog.hot_spot_code(), kit::kHotClose);
    }
    {
        // A press elsewhere on the top edge with the move region: the dialog
        // stays (the click releases where it pressed); a region of another code ends with 134.
        Headless h("Click(30,4) Click(12,4)");
        TestDialog t;
        t.dialog.add_hot_region(3, 0, 1, 1, kit::kHotZoom);
        t.dialog.add_hot_edge(kit::Edge::top, kit::kHotMove);
        t.dialog.process();
        EXPECT_EQ(t.dialog.last_command(), kit::kCmdHotSpot);
        EXPECT_EQ(t.dialog.hot_spot_code(), kit::kHotZoom);
    }
}

TEST(Dialog, DraggingTheMoveEdgeMovesTheDialogWithItsControls) {
    // Frame (9,4)-(61,16); grabbed at column 30 of its top edge and let go at
    // (40,10): the frame's corner lands at (19,10), the button with it.
    Headless h("Drag(30,4,40,10) Esc");
    TestDialog t;
    t.dialog.add_hot_edge(kit::Edge::top, kit::kHotMove);
    t.button("O&k", 5, 2, 201, true);
    t.dialog.process();
    EXPECT_EQ(t.dialog.last_command(), kit::kCmdCancel);
    EXPECT_EQ(t.dialog.frame_x1(), 19);
    EXPECT_EQ(t.dialog.frame_y1(), 10);
    const auto frames = h.frames();
    ASSERT_FALSE(frames.empty());
    const kit_test::Frame& f = frames.back();  // the wait for Esc, after the drag
    EXPECT_EQ(f.ch(19, 10), 0xDA);
    EXPECT_EQ(f.ch(71, 22), 0xD9);
    EXPECT_EQ(f.ch(9, 4), ' ');  // the old place shows the screen under it again
    EXPECT_EQ(f.ch(61, 16), ' ');
    int col = 0, row = 0;
    ASSERT_TRUE(f.find("Ok", col, row));
    EXPECT_GE(row, 15);  // row 5 of an interior that now starts at row 11
    EXPECT_GE(col, 22);
}

TEST(Dialog, ControlFailureSwitchSetsTheStatus) {
    TestDialog t;
    kit::fail_next_control(8);
    EXPECT_EQ(t.button("&A", 5, 2, 201), -1);
    EXPECT_EQ(t.dialog.status(), kit::kStatusOutOfMemory);
    kit::fail_next_creation(8);
    kit::Dialog d;
    EXPECT_FALSE(d.init(10, 5, 60, 15, kit::default_window_colors(), kit::default_dialog_colors(),
                        kit::kWinFramed));
    EXPECT_EQ(kit::init_status(), kit::kStatusOutOfMemory);
}

}  // namespace
