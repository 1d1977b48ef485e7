// The launcher's ten-line box, its screen reset and key wait.
#include "runtime_message_box.h"

#include <gtest/gtest.h>

#include "../kit/kit_harness.h"
#include "kit/commands.h"
#include "kit/status.h"
#include "platform/screen.h"
#include "screen_reset.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;
using kit_test::run_child;

// Return characters separate the lines of the text. Three lines fill rows 14 to 16 and the buttons
// stand on row 18, inside a frame on rows 12 and 20. Esc returns 3, which is neither Yes (1) nor
// No (2), so a caller can tell a dismissed question from a No.
TEST(RuntimeTextBox, SitsThreeRowsLowerInItsOwnColours) {
    Headless h("Esc");
    EXPECT_EQ(runtime::ShowRuntimeTextBox(" Warning ", "one\rtwo\rthree", 'L', 2), 3);
    const Frame f = h.frames().at(0);
    // Three lines: interior rows 13 to 19, width 38 from column 22.
    EXPECT_EQ(f.ch(21, 12), 0xDA);
    EXPECT_EQ(f.ch(21, 20), 0xC0);
    EXPECT_EQ(f.span(24, 14, 3), "one");
    EXPECT_EQ(f.span(24, 16, 5), "three");
    EXPECT_EQ(f.at(21, 12), 0x7F);  // light frame
    EXPECT_EQ(f.at(60, 12), 0x70);  // dark upper-right
    EXPECT_EQ(f.at(40, 20), 0x70);  // dark bottom
    EXPECT_EQ(f.at(21, 20), 0x7F);  // light lower-left
    EXPECT_EQ(f.span(23, 12, 3), "[\xFE]");
    EXPECT_EQ(f.at(24, 12), 0x7A);
    // "&No" is not the default: it shows the box's own button colour.
    EXPECT_EQ(f.span(43, 18, 8), "   No   ");
    EXPECT_EQ(f.at(43, 18), 0x2B);
    EXPECT_EQ(f.span(31, 18, 8), "  Yes   ");
}

TEST(RuntimeTextBox, ResultsOfButtonsKeysAndCloseBox) {
    struct Case {
        shared::TextBoxKind kind;
        const char* keys;
        shared::TextBoxResult result;
    };
    const Case cases[] = {
        {1, "Enter", 1},      {2, "Tab Enter", 2},    {3, "Tab Tab Enter", 3}, {3, "Esc", 3},
        {2, "Ctrl+Enter", 3}, {2, "Click(24,14)", 3}, {2, "F3 Tab Enter", 2},  // command 3 does not
                                                                               // end the box
    };
    // F3 is bound to command 3 for the last case. Were that command to end the box, the Tab and
    // Enter after it would go unused and the result would not be 2.
    kit::dialog_commands().add_command(platform::keys::function_key(3), 3);
    for (const Case& c : cases) {
        Headless h(c.keys);
        EXPECT_EQ(runtime::ShowRuntimeTextBox(" T ", "text", 'C', c.kind), c.result) << c.keys;
    }
    // The command table is shared by the whole process, so the binding must go before other tests
    // run. The loop uses EXPECT, not ASSERT, so that a failed case still reaches this line.
    kit::dialog_commands().remove_command(platform::keys::function_key(3));
}

TEST(RuntimeTextBox, LinesAndLimits) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one: "\x1Ab" would not be Ctrl-Z and a letter.
    const shared::BoxText box = shared::break_box_text(std::string("a\x1A") + "b", 10, false,
                                                       shared::TextOverflow::stop_program);
    EXPECT_EQ(box.lines, (std::vector<std::string>{"a\x1A"
                                                   "b"}));  // Ctrl-Z is shown

    // Twelve words take 59 characters without the last space, and a thirteenth would make 64, over
    // the limit of 63. Sixty words therefore give five lines.
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += "word ";
    const shared::BoxText wrapped =
        shared::break_box_text(paragraph, 10, false, shared::TextOverflow::stop_program);
    EXPECT_EQ(wrapped.lines.size(), 5u);
    for (const std::string& l : wrapped.lines) EXPECT_LE(l.size(), 63u);

    // Ten full lines are the most the box takes. The return after the tenth does not open an
    // eleventh, so this text is still accepted.
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += std::string(63, 'x') + "\r";
    {
        Headless h("Enter");
        EXPECT_EQ(runtime::ShowRuntimeTextBox(" T ", ten, 'L', 1), 1);
    }
    for (const std::string& more : {ten + "one more\r", ten + "one more"}) {
        // Under the default overflow rule an eleventh line ends the program with code 1, with or
        // without a closing return, so the call runs in a child.
        const auto run =
            run_child("Enter", [&] { return runtime::ShowRuntimeTextBox(" T ", more, 'L', 1); });
        EXPECT_EQ(run.exit_code, 1);
        ASSERT_FALSE(run.frames.empty());
        EXPECT_TRUE(run.frames[0].contains("Attempted to display too many lines."));
    }
    // Outside data is cut instead.
    Headless h("Enter");
    EXPECT_EQ(runtime::ShowRuntimeTextBox(" T ", ten + "more", 'L', 1, shared::TextOverflow::cut),
              1);
    // The last line shown gives up three characters to the dots: 60 and 3 make the full 63.
    EXPECT_TRUE(h.frames().at(0).contains(std::string(60, 'x') + "..."));
}

TEST(RuntimeTextBox, CreationFailureStopsWithTheStatus) {
    const auto run = run_child("Enter", [] {
        // The failure is armed inside the lambda, so it applies where the box is created. Its
        // number, 8, must come back in the message.
        kit::fail_next_creation(8);
        return runtime::ShowRuntimeTextBox(" T ", "x", 'L', 1);
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Error initializing message box!  Error=8"));
}

TEST(ScreenReset, GivesAClearedGreyScreenWithANormalCursor) {
    Headless h("");
    platform::console::set_window(10, 5, 40, 12);
    platform::console::set_attribute(0x4E);
    platform::console::write("leftover");
    // Cells count from 0, so this is the bottom right corner, outside the window set above. A
    // reset that cleared the window alone would leave it behind.
    platform::cell_at(79, 24) = platform::Cell{'Z', 0x1F};
    platform::set_cursor_shape(platform::kCursorHidden);
    runtime::ResetScreen();
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(platform::cell_at(c, r), (platform::Cell{' ', 0x07})) << c << "," << r;
        }
    }
    EXPECT_EQ(platform::cursor_col(), 0);
    EXPECT_EQ(platform::cursor_row(), 0);
    EXPECT_EQ(platform::cursor_shape(), platform::kCursorNormal);
    int l = 0, t = 0, r = 0, b = 0;
    platform::console::get_window(l, t, r, b);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(r, 80);
    EXPECT_EQ(b, 25);
    EXPECT_EQ(platform::console::attribute(), 0x07);
}

// Two keys are scripted so that both errors show: with no key taken the next read would give a,
// and with two taken b would be gone.
TEST(WaitForKey, WaitsForOneKey) {
    Headless h("\"a\" \"b\"");
    runtime::WaitForKey();
    // One key was taken; the next read gets the second.
    EXPECT_EQ(platform::read_key() & 0xFF, 'b');
}

}  // namespace
