// Raw windows: frames, texts on the frame, hot regions, shadow, save-under,
// movement limits, scroll bar and explosion.
#include "kit/window.h"

#include <gtest/gtest.h>

#include "kit/status.h"
#include "kit_harness.h"

namespace {

using kit_test::current_screen;
using kit_test::Frame;
using kit_test::Headless;

// The coordinates given to init() name the inner area, so the frame lies one cell outside it: the
// default 10..20 by 5..8 has its frame on columns 9..21 and rows 4..9. The screen positions
// checked below follow from that.
struct Framed {
    kit::RawWindow w;
    Framed(int x1 = 10, int y1 = 5, int x2 = 20, int y2 = 8) {
        EXPECT_TRUE(w.init(x1, y1, x2, y2, kit::default_window_colors(),
                           kit::kDefaultWindowOptions | kit::kWinFramed));
    }
};

TEST(Window, FrameSetsAndTextsOnTheFrame) {
    Headless h("");
    Framed f;
    f.w.set_frame_chars(kit::kDoubleFrame);
    f.w.add_header(" Hi ");
    f.w.add_header("end", kit::Edge::bottom, kit::Placement::end, 1, kit::ColorPair{0x4F, 0x70});
    // Positions of a frame text count from the frame's corner: column 0, row 2 is screen cell 9,
    // 6, where the text takes the place of the frame character.
    f.w.add_frame_text(0, 2, "\xC3", kit::ColorPair{0x1A, 0x07});
    f.w.draw();
    const Frame s = current_screen();
    EXPECT_EQ(s.ch(9, 4), 0xC9);
    EXPECT_EQ(s.ch(21, 4), 0xBB);
    EXPECT_EQ(s.ch(9, 9), 0xC8);
    EXPECT_EQ(s.ch(21, 9), 0xBC);
    EXPECT_EQ(s.ch(19, 4), 0xCD);
    EXPECT_EQ(s.ch(9, 5), 0xBA);
    EXPECT_EQ(s.span(13, 4, 4), " Hi ");  // 13 wide frame, centred
    EXPECT_EQ(s.span(18, 9, 3), "end");   // ends one cell before the corner
    EXPECT_EQ(s.at(18, 9), 0x4F);
    EXPECT_EQ(s.ch(9, 6), 0xC3);
    EXPECT_EQ(s.at(9, 6), 0x1A);
}

TEST(Window, ShadowAndSaveUnder) {
    Headless h("");
    // cell_at() counts from 0, while the checks on a Frame count from 1 as the window does. A
    // screen filled with one known character and colour shows what the shadow changes and what
    // erase() puts back.
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) platform::cell_at(c, r) = platform::Cell{'.', 0x17};
    }
    const Frame before = current_screen();
    Framed f;
    f.w.set_shadow(true);
    f.w.draw();
    Frame s = current_screen();
    EXPECT_EQ(s.ch(22, 5), '.');  // the shadow keeps the characters
    EXPECT_EQ(s.at(22, 5), 0x08);
    EXPECT_EQ(s.at(23, 9), 0x08);
    EXPECT_EQ(s.at(11, 10), 0x08);
    EXPECT_EQ(s.at(10, 10), 0x17);  // it starts two columns in
    EXPECT_EQ(s.at(22, 4), 0x17);   // and one row down
    f.w.erase();
    s = current_screen();
    EXPECT_EQ(s.text, before.text);
    EXPECT_EQ(s.attr, before.attr);
}

TEST(Window, MovesWithinItsLimits) {
    Headless h("");
    Framed f;
    f.w.set_move_limits(1, 2, 80, 24);
    f.w.draw();
    // move_to() places the frame's corner. A frame 13 cells wide that is held to column 80 starts
    // at 80 - 12 = 68, so the inner area starts at 69.
    f.w.move_to(75, 1);  // too far right and up
    EXPECT_EQ(f.w.frame_x2(), 80);
    EXPECT_EQ(f.w.frame_y1(), 2);
    EXPECT_EQ(f.w.x1(), 69);
    const Frame s = current_screen();
    EXPECT_EQ(s.ch(68, 2), 0xDA);
    EXPECT_EQ(s.ch(9, 4), ' ');  // the old place is restored
}

TEST(Window, HotRegionsFirstAddedWins) {
    Framed f;
    f.w.add_hot_region(3, 0, 1, 1, kit::kHotClose);
    f.w.add_hot_edge(kit::Edge::top, kit::kHotMove);
    f.w.add_hot_region(12, 5, 1, 1, kit::kHotResize);
    // Offsets of a region count from the frame's corner, so the close region is at 9 + 3 = 12 on
    // row 4. That cell also belongs to the top edge, and the region added earlier answers.
    EXPECT_EQ(f.w.hot_region_at(12, 4), kit::kHotClose);
    EXPECT_EQ(f.w.hot_region_at(11, 4), kit::kHotMove);
    EXPECT_EQ(f.w.hot_region_at(21, 9), kit::kHotResize);
    EXPECT_EQ(f.w.hot_region_at(15, 6), 0);
    f.w.move_to(30, 10);  // regions move with the window
    EXPECT_EQ(f.w.hot_region_at(33, 10), kit::kHotClose);
}

TEST(Window, ScrollBarSliderFollowsThePosition) {
    Headless h("");
    Framed f(10, 5, 20, 14);  // ten rows: arrows at both ends, eight cells between
    // The end given lies far past the window and is cut to its last row, so the arrows land on
    // rows 5 and 14.
    f.w.add_scroll_bar(0, 2147483647, kit::ColorPair{0x13, 0x07}, kit::ColorPair{0x1B, 0x0F});
    f.w.draw();
    // No draw() follows, since the call repaints the bar itself. Position 1 of 100 is the first
    // cell between the arrows, row 6, and 100 of 100 is the last, row 13.
    f.w.set_scroll_position(1, 100);
    Frame s = current_screen();
    EXPECT_EQ(s.ch(21, 5), 0x1E);
    EXPECT_EQ(s.ch(21, 14), 0x1F);
    EXPECT_EQ(s.ch(21, 6), 0xFE);
    EXPECT_EQ(s.ch(21, 7), 0xB0);
    f.w.set_scroll_position(100, 100);
    s = current_screen();
    EXPECT_EQ(s.ch(21, 13), 0xFE);
    EXPECT_EQ(s.ch(21, 6), 0xB0);
}

TEST(Window, ExplosionDrawsGrowingStagesAndEndsWhole) {
    Headless h("");
    ::setenv("TUVK_FAST", "1", 1);
    Framed f(10, 5, 30, 12);
    f.w.set_explode(true, 5);
    f.w.draw();
    const Frame s = current_screen();
    EXPECT_EQ(s.ch(9, 4), 0xDA);
    EXPECT_EQ(s.ch(31, 13), 0xD9);
    EXPECT_EQ(s.ch(20, 8), ' ');  // no stage box left inside
    f.w.erase();
    EXPECT_EQ(current_screen().ch(9, 4), ' ');
}

TEST(Window, BadCoordinatesAndTheFailureSwitch) {
    kit::RawWindow w;
    EXPECT_FALSE(w.init(1, 5, 20, 8, kit::default_window_colors(), kit::kWinFramed));
    EXPECT_EQ(w.status(), kit::kStatusBadCoordinates);
    EXPECT_TRUE(w.init(1, 5, 20, 8, kit::default_window_colors(), 0));  // no frame: fits
    // One init() uses the switch up: that call fails with code 8, and the next one succeeds and
    // sets init_status() back to 0.
    kit::fail_next_creation(8);
    EXPECT_FALSE(w.init(10, 5, 20, 8, kit::default_window_colors(), kit::kWinFramed));
    EXPECT_EQ(kit::init_status(), 8);
    EXPECT_TRUE(w.init(10, 5, 20, 8, kit::default_window_colors(), kit::kWinFramed));
    EXPECT_EQ(kit::init_status(), 0);
}

}  // namespace
