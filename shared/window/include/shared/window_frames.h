#pragma once
// One look for every window of the three programs: a frame in two tones (a
// light top and left edge, a dark bottom and right edge) over a shadow, with
// an optional close box, move region, zoom and resize marks and explosion.
// Creation failures show an " Error! " box and stop the program with exit
// code 1.

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/dialog.h"
#include "kit/window.h"
#include "shared/window_colors.h"

namespace shared {

// Codes of the frame hot regions.
enum FrameHotSpot : std::uint8_t {
    kHotSpotMove = 7,
    kHotSpotResize = 8,
    kHotSpotZoom = 9,
    kHotSpotClose = 10,
};

void AddFrameEdges(kit::RawWindow& window, const WindowColors& colors);
void AddSeparatorLine(kit::RawWindow& window, std::uint8_t row, const WindowColors& colors);

void CreateRawWindow(kit::RawWindow& window, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2,
                     std::uint8_t y2, std::uint8_t text_attr, bool shadow,
                     const WindowColors& colors);

void CreateDialogBox(kit::Dialog& dialog, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2,
                     std::uint8_t y2, const WindowColors& colors, std::string_view title,
                     bool explode, std::uint16_t explode_delay, bool move_region, bool close_box);

void DecorateWindow(kit::RawWindow& window, std::string_view title, const WindowColors& colors,
                    bool explode, std::uint16_t explode_delay, bool shadow, bool scroll_bar,
                    bool move_region, bool close_box, bool resize, bool zoom);

void CreateTitleBackground(kit::RawWindow& window, std::string_view title, bool shift_right);

void ShowAboutBox(std::string_view first_line, std::string_view second_line,
                  std::uint16_t explode_delay);

// The error procedure of the programs' dialogs: an " Error! " box with the message.
void ShowWindowError(std::uint8_t unit_code, std::uint16_t& error_code, const std::string& message);

// The close box "[ ]" two columns right of the upper-left corner, brackets in
// `brackets`, the mark FEh in `mark`, and a one-cell close region on the mark.
void add_close_box(kit::RawWindow& window, kit::ColorPair brackets, kit::ColorPair mark);

}  // namespace shared
