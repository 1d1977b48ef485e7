// Vertical menus and the memo window.
#include <gtest/gtest.h>

#include "kit/commands.h"
#include "kit/memo.h"
#include "kit/menu.h"
#include "kit/pick_list.h"
#include "kit_harness.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;

// A main menu whose Settings item opens a second menu. The last number given to the main items is
// the help index that F1 reports.
struct Menus {
    kit::Menu main, sub;
    Menus() {
        EXPECT_TRUE(main.init(18, 6, 43, 12, kit::default_window_colors(),
                              kit::kDefaultWindowOptions | kit::kWinFramed));
        main.add_item("&Create TVF File", 1, 11);
        main.add_item("&Open TVF File", 2, 12);
        main.add_separator();
        main.add_item("&Settings", 8, 13);
        // No item is named here: the submenu goes to the item added last, so this call must
        // directly follow the one for Settings. The submenu may still be empty and is filled
        // below.
        main.attach_submenu(sub);
        main.add_item("E&xit", 4, 14);
        EXPECT_TRUE(sub.init(45, 9, 64, 10, kit::default_window_colors(),
                             kit::kDefaultWindowOptions | kit::kWinFramed));
        sub.add_item("&Delays", 20);
        sub.add_item("&Paths", 21);
    }
};

TEST(Menu, ChoosesByKeysHotLettersAndSubmenu) {
    struct Case {
        const char* keys;
        std::uint16_t command, code;
    };
    // A hot letter chooses at once, with or without Alt, and a choice in the submenu ends the main
    // menu with the submenu's code. Left closes the submenu with Settings still current, so Down
    // then reaches Exit, code 4. Leaving by Esc or Ctrl+Enter gives code 0.
    const Case cases[] = {
        {"Enter", 3, 1},
        {"Down Down Enter Enter", 3, 20},  // the separator is skipped; Settings opens its menu
        {"\"x\"", 3, 4},
        {"Alt+O", 3, 2},
        {"Up Enter", 3, 4},  // wraps to the last item
        {"\"s\" Down Enter", 3, 21},
        {"\"s\" Esc Esc", 4, 0},  // Esc closes the submenu, then the menu
        {"\"s\" Left Down Enter", 3, 4},
        {"Ctrl+Enter", 5, 0},
    };
    for (const Case& c : cases) {
        Headless h(c.keys);
        Menus m;
        EXPECT_EQ(m.main.run(), c.command) << c.keys;
        EXPECT_EQ(m.main.chosen_code(), c.code) << c.keys;
    }
}

TEST(Menu, DrawsSeparatorsHotLettersAndSkipsProtectedItems) {
    Headless h("Down Enter Enter");
    Menus m;
    // Protecting Open makes a single Down go from Create to Settings; the two Enters then open the
    // submenu and take Delays, code 20.
    m.main.protect_item(2, true);
    EXPECT_EQ(m.main.run(), 3);
    EXPECT_EQ(m.main.chosen_code(), 20);  // Open is protected, the separator skipped
    const Frame f = h.frames().at(0);
    // The separator is the third item, so it lies on row 8. It joins the frame, which runs one
    // column outside the window, at columns 17 and 44.
    EXPECT_EQ(f.ch(17, 8), 0xC3);
    EXPECT_EQ(f.ch(30, 8), 0xC4);
    EXPECT_EQ(f.ch(44, 8), 0xB4);
    EXPECT_EQ(f.span(19, 6, 15), "Create TVF File");
    EXPECT_NE(f.at(19, 6), f.at(20, 6));  // the hot letter stands out
}

TEST(Memo, EditsWithinItsLimits) {
    Headless h("End \"!\" Down Home \"X\" Enter \"new\" Esc");
    kit::Memo memo;
    ASSERT_TRUE(memo.init(9, 8, 72, 18, kit::default_window_colors(),
                          kit::kDefaultWindowOptions | kit::kWinFramed, 1280));
    // The literal is split because "\x1A" followed by "af" would be read as one longer hex escape.
    // Byte 0x1A ends the text, so "after" is dropped.
    memo.set_text(
        "one\r\ntwo\r\n\x1A"
        "after");
    EXPECT_EQ(memo.run(), 4);
    EXPECT_TRUE(memo.modified());
    // "X" makes the second line "Xtwo", Enter splits it after the X, and "new" goes in front of
    // "two". The text comes back with its closing 0x1A, and Esc keeps the edits.
    EXPECT_EQ(memo.text(), std::string("one!\r\nX\r\nnewtwo\r\n\x1A"));
}

TEST(Memo, RefusesPastLinesLengthAndBuffer) {
    {
        Headless h("End \"abcdef\" Enter Enter Esc");
        kit::Memo memo;
        ASSERT_TRUE(memo.init(9, 8, 72, 18, kit::default_window_colors(), kit::kWinFramed, 100));
        // Lines first, then length: "ab" takes "abc" up to 5 characters and refuses "def", and
        // both Enters are refused because two lines exist already.
        memo.set_limits(2, 5);
        memo.set_text("ab\r\ncd");
        memo.run();
        // Line length 5 and two lines at most.
        EXPECT_EQ(memo.lines(), (std::vector<std::string>{"ababc", "cd"}));
    }
    {
        Headless h("Ctrl+End \"xyz\" Esc");
        kit::Memo memo;
        // Two of the 10 bytes are not available for typing, so 6 + 2 = 8 lets "x" and "y" in and
        // refuses "z".
        ASSERT_TRUE(memo.init(9, 8, 72, 18, kit::default_window_colors(), kit::kWinFramed, 10));
        memo.set_text("123456");  // 6 of 8 usable bytes
        memo.run();
        EXPECT_EQ(memo.bytes_used(), 8u);
        EXPECT_EQ(memo.lines()[0], "123456xy");
    }
    {
        Headless h("\"typed\" Enter Del BkSp Ctrl+Y Esc");
        kit::Memo memo;
        ASSERT_TRUE(memo.init(9, 8, 72, 18, kit::default_window_colors(), kit::kWinFramed, 100));
        // Read-only blocks the editing keys but not set_text, which still loads the text
        // afterwards.
        memo.set_read_only(true);
        memo.set_text("fixed");
        memo.run();
        EXPECT_FALSE(memo.modified());
        EXPECT_EQ(memo.lines(), (std::vector<std::string>{"fixed"}));
    }
}

TEST(Memo, ShowsLineAndColumnAndEndsOnTheCloseRegion) {
    Headless h("Down End Click(11,7)");
    kit::Memo memo;
    ASSERT_TRUE(memo.init(9, 8, 72, 18, kit::default_window_colors(),
                          kit::kDefaultWindowOptions | kit::kWinFramed, 1280));
    // The region is counted from the frame corner at column 8, row 7, so offset 3, 0 is the cell
    // (11,7) that the script clicks. The run then returns 4 as for Esc, and hot_spot_code tells
    // the two apart.
    memo.add_hot_region(3, 0, 1, 1, kit::kHotClose);
    memo.set_text("first\r\nsecond line");
    EXPECT_EQ(memo.run(), 4);
    EXPECT_EQ(memo.hot_spot_code(), kit::kHotClose);
    const auto frames = h.frames();
    ASSERT_GE(frames.size(), 3u);
    // The third screen follows Down and End. "second line" has 11 characters, so the cursor stands
    // at column 12; the position is shown on the bottom frame row, 18 + 1.
    EXPECT_TRUE(frames[2].row(19).find("Line: 2  Col: 12") != std::string::npos)
        << frames[2].row(19);
    EXPECT_EQ(platform::cursor_shape(), platform::kCursorHidden);
}

}  // namespace

namespace {

TEST(HelpKey, MenusListsAndMemosAskForTheirHelpIndex) {
    std::vector<std::uint16_t> asked;
    // The hook is shared by the three windows below and refers to the local vector, so it is
    // cleared before the test ends.
    kit::set_help_hook_everywhere([&](std::uint16_t i) { asked.push_back(i); });
    {
        Headless h("F1 Down F1 Esc");
        Menus m;
        m.main.run();
    }
    {
        Headless h("F1 Esc");
        kit::PickList list;
        ASSERT_TRUE(list.init(10, 5, 25, 8, kit::default_window_colors(), kit::kWinFramed, 5));
        list.add_item("one");
        list.set_help_index(33);
        list.run();
    }
    {
        Headless h("F1 Esc");
        kit::Memo memo;
        ASSERT_TRUE(memo.init(9, 8, 72, 18, kit::default_window_colors(), kit::kWinFramed, 100));
        memo.set_help_index(0);  // no help: F1 does nothing
        memo.run();
    }
    kit::set_help_hook_everywhere(nullptr);
    // The menu reports the index of its current item, 11 and then 12 after Down, while the list
    // reports the one set for the whole list. F1 does not end a run, since the scripts go on to
    // Esc.
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{11, 12, 33}));
}

}  // namespace
