// Two-tone frames, raw windows, dialog boxes, the backdrop and their fatal paths.
#include "shared/window_frames.h"

#include <gtest/gtest.h>

#include "../../kit/kit_harness.h"
#include "kit/controls.h"
#include "kit/status.h"

namespace {

using kit_test::current_screen;
using kit_test::Frame;
using kit_test::Headless;
using kit_test::run_child;

// The four numbers are the interior's corners, (10,5) to (30,8). The frame lies one cell outside,
// on columns 9 and 31 and rows 4 and 9.
TEST(RawWindow, TextAttributeOverridesTheRecordAndEdgesAreTwoTone) {
    Headless h("");
    // The text attribute passed below replaces the one from the record. Comparing with this copy
    // shows that the shared record itself is left alone.
    const shared::WindowColors before = shared::MainColors;
    kit::RawWindow w;
    shared::CreateRawWindow(w, 10, 5, 30, 8, 0x4E, true, shared::MainColors);
    EXPECT_EQ(shared::MainColors, before);
    w.draw();
    const Frame f = current_screen();
    EXPECT_EQ(f.at(15, 6), 0x4E);  // interior text attribute
    EXPECT_EQ(f.ch(9, 4), 0xDA);
    EXPECT_EQ(f.at(9, 4), 0x19);   // light top-left (byte 86)
    EXPECT_EQ(f.at(20, 4), 0x19);  // light top
    EXPECT_EQ(f.at(9, 6), 0x19);   // light left
    EXPECT_EQ(f.ch(31, 4), 0xBF);
    EXPECT_EQ(f.at(31, 4), 0x10);  // dark upper-right (byte 85)
    EXPECT_EQ(f.at(31, 6), 0x10);  // dark right
    EXPECT_EQ(f.ch(9, 9), 0xC0);
    EXPECT_EQ(f.at(9, 9), 0x19);   // light lower-left
    EXPECT_EQ(f.at(20, 9), 0x10);  // dark bottom
    EXPECT_EQ(f.ch(31, 9), 0xD9);
    // The shadow is two columns wide, 32 and 33, and starts one row below the top of the frame.
    EXPECT_EQ(f.at(33, 5), 0x08);  // shadow
    w.erase();
    EXPECT_EQ(current_screen().at(15, 6), 0x07);  // the screen under it is back
}

TEST(RawWindow, MonochromeTextFromTheTableWhenTheRecordSaysFF) {
    Headless h("");
    shared::WindowColors colors = shared::MainColors;
    // 0xFF marks the monochrome entry as not given, and CreateRawWindow then fills it from the
    // table. The change is made to a copy, so MainColors keeps its value.
    colors[1] = 0xFF;
    kit::RawWindow w;
    shared::CreateRawWindow(w, 10, 5, 30, 8, 0x70, false, colors);
    EXPECT_EQ(w.colors()[1], kit::mono_attribute(0x70));
    // Mode 7 is the monochrome text mode. It has to be set before draw for the monochrome entry to
    // be the one used.
    platform::set_video_mode(7);
    w.draw();
    EXPECT_EQ(current_screen().at(15, 6), 0x70);
    // Back to colour text mode, so that the tests after this one do not draw in monochrome.
    platform::set_video_mode(3);
}

TEST(RawWindow, CreationFailureStopsWithItsMessage) {
    const auto run = run_child("Enter", [] {
        kit::RawWindow w;
        kit::fail_next_creation(8);
        shared::CreateRawWindow(w, 10, 5, 30, 8, 0x70, true, shared::MainColors);
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Failed to initialize Raw Window."));
    // StopProgram leaves a blank grey screen.
    EXPECT_EQ(run.frames.back().row(12), std::string(80, ' '));
}

TEST(DialogBox, CloseMarkCancelsAndBracketsMove) {
    // Interior (20,8)-(50,14): frame from column 19, row 7; brackets at
    // columns 21 and 23, the mark at 22.
    {
        // Each block has its own Headless and script, so clicks and frames do not carry over from
        // one block to the next.
        Headless h("Click(22,7)");
        kit::Dialog d;
        shared::CreateDialogBox(d, 20, 8, 50, 14, shared::MainColors, " Title ", false, 0, true,
                                true);
        d.add_control(std::make_unique<kit::PushButton>("O&k", 5, 2, 8, 3, true));
        d.process();
        // Clicking the mark gives 4, the command of a cancel. The only button here carries 3, so
        // the two cannot be confused.
        EXPECT_EQ(d.last_command(), 4);
        EXPECT_EQ(d.hot_spot_code(), shared::kHotSpotClose);
        const Frame f = h.frames().at(0);
        EXPECT_EQ(f.span(21, 7, 3), "[\xFE]");
        EXPECT_EQ(f.at(21, 7), 0x19);  // byte 4
        EXPECT_EQ(f.at(22, 7), 0x1A);  // byte 84
        int col = 0, row = 0;
        ASSERT_TRUE(f.find(" Title ", col, row));
        EXPECT_EQ(row, 7);
        // The frame is 33 wide: 31 interior columns plus both edges. The 7-character title starts
        // at 19 + 13 = 32.
        EXPECT_EQ(col, 19 + (33 - 7) / 2);
    }
    {
        // A press on a bracket is a move (the window stays), then Enter.
        Headless h("Click(21,7) Enter");
        kit::Dialog d;
        shared::CreateDialogBox(d, 20, 8, 50, 14, shared::MainColors, "", false, 0, true, true);
        d.add_control(std::make_unique<kit::PushButton>("O&k", 5, 2, 8, 3, true));
        d.process();
        // The 3 comes from Enter on the default button, which proves that the press on the bracket
        // did not end the dialog.
        EXPECT_EQ(d.last_command(), 3);
        // The code of the last hot spot is still there after a key has ended the dialog.
        EXPECT_EQ(d.hot_spot_code(), shared::kHotSpotMove);
    }
    {
        // Without a move region the bracket does nothing.
        Headless h("Click(21,7) Enter");
        kit::Dialog d;
        // Only the last flag but one differs from the block before; it decides whether there is a
        // move region.
        shared::CreateDialogBox(d, 20, 8, 50, 14, shared::MainColors, "", false, 0, false, true);
        d.add_control(std::make_unique<kit::PushButton>("O&k", 5, 2, 8, 3, true));
        d.process();
        EXPECT_EQ(d.last_command(), 3);
        EXPECT_EQ(d.hot_spot_code(), 0);
    }
}

TEST(DialogBox, CreationFailureStopsWithTheStatus) {
    const auto run = run_child("Enter", [] {
        kit::Dialog d;
        kit::fail_next_creation(8);
        shared::CreateDialogBox(d, 20, 8, 50, 14, shared::MainColors, "", false, 0, false, false);
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    // The message carries the status that was set, unlike the raw window's, which has a fixed
    // text.
    EXPECT_TRUE(run.frames[0].contains("Init error: 8"));
}

TEST(AboutBox, ControlFailureStopsWithItsMessage) {
    const auto run = run_child("Enter", [] {
        kit::fail_next_control(8);
        shared::ShowAboutBox("first", "second", 0);
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Could not initialize dialog box!"));
}

TEST(Frames, SeparatorLineTakesTheDarkToneAtItsRightEnd) {
    Headless h("");
    kit::RawWindow w;
    shared::CreateRawWindow(w, 10, 5, 30, 10, 0x1E, false, shared::MainColors);
    // The row counts from the top of the interior, so row 3 is screen row 5 + 3 - 1 = 7. The line
    // is added before draw, which then puts it on the screen with its two tees in the frame.
    shared::AddSeparatorLine(w, 3, shared::MainColors);
    w.draw();
    const Frame f = current_screen();
    EXPECT_EQ(f.ch(9, 7), 0xC3);
    EXPECT_EQ(f.at(9, 7), 0x19);
    EXPECT_EQ(f.ch(20, 7), 0xC4);
    EXPECT_EQ(f.ch(31, 7), 0xB4);
    EXPECT_EQ(f.at(31, 7), 0x10);
}

TEST(Frames, DecorateWindowPlacesMarksAndRegions) {
    Headless h("");
    kit::RawWindow w;
    shared::CreateRawWindow(w, 10, 5, 30, 10, 0x1E, false, shared::MainColors);
    // Every mark is asked for at once, to show that they share one frame without covering each
    // other.
    shared::DecorateWindow(w, " List ", shared::MainColors, false, 0, true, true, true, true, true,
                           true);
    w.draw();
    const Frame f = current_screen();
    EXPECT_EQ(f.ch(30, 4), 0x18);   // zoom, one left of the upper-right corner
    EXPECT_EQ(f.ch(31, 11), 0xF0);  // resize on the lower-right corner
    EXPECT_EQ(f.ch(12, 4), 0xFE);
    // The regions are looked up by screen position, so each one must lie exactly where its mark
    // was drawn.
    EXPECT_EQ(w.hot_region_at(12, 4), shared::kHotSpotClose);
    EXPECT_EQ(w.hot_region_at(30, 4), shared::kHotSpotZoom);
    EXPECT_EQ(w.hot_region_at(31, 11), shared::kHotSpotResize);
    // Column 20 lies inside the title, which covers 17 to 22, so the title's cells belong to the
    // move region too.
    EXPECT_EQ(w.hot_region_at(20, 4), shared::kHotSpotMove);
    EXPECT_TRUE(w.has_scroll_bar());
}

TEST(Backdrop, RowsStartOneCharacterFurtherOrEarlier) {
    for (bool shift_right : {false, true}) {
        Headless h("");
        kit::RawWindow w;
        // No draw call follows: creating the backdrop also puts it on the screen.
        shared::CreateTitleBackground(w, "ABC", shift_right);
        const Frame f = current_screen();
        // Interior from column 2, row 2; text from interior column 2.
        EXPECT_EQ(f.span(3, 2, 4), "ABCA");
        // Without the shift the start moves on by one letter a row, A, B, C; with it the start
        // moves back, A, C, B. The pattern repeats after three rows.
        EXPECT_EQ(f.span(3, 3, 4), shift_right ? "CABC" : "BCAB");
        EXPECT_EQ(f.span(3, 4, 4), shift_right ? "BCAB" : "CABC");
        EXPECT_EQ(f.span(3, 24, 76).size(), 76u);
        EXPECT_EQ(f.at(3, 2), 0x08);
        EXPECT_EQ(f.ch(1, 1), 0xDA);
        EXPECT_EQ(f.ch(1, 25), 0xC0);
        EXPECT_EQ(f.ch(80, 1), 0xBF);
        EXPECT_EQ(f.at(80, 1), 0x08);  // dark edge of the backdrop colours
    }
}

TEST(AboutBox, ShowsItsLinesAndEndsOnOk) {
    Headless h("Enter");
    shared::ShowAboutBox("TVF Editor Pro", "Version 1.0", 5);
    // The 14-character first line starts (40 - 14) / 2 = 13 columns into the interior.
    const Frame f = h.frames().at(0);
    // Interior (21,6)-(60,19), 40 wide: the first line centred on row 6.
    EXPECT_EQ(f.span(21 + 13, 6, 14), "TVF Editor Pro");
    // Separator rows count from the top of the interior, so row 3 is 6 + 3 - 1 = 8 and row 11 is
    // 16.
    EXPECT_EQ(f.ch(20, 8), 0xC3);   // separator at row 3
    EXPECT_EQ(f.ch(20, 16), 0xC3);  // and at row 11
    // The 8-wide button is centred at 21 + (40 - 8) / 2 = 37, on the interior's last row but one.
    EXPECT_EQ(f.span(37, 18, 8), "   Ok   ");
}

}  // namespace
