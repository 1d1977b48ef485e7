#pragma once
// The colour records of the programs' windows and the fixed records all
// three programs share.
//
// A WindowColors record is 87 bytes: the kit's window colour set (bytes
// 0-61), the kit's dialog colour set (62-83), then the close-box mark colour
// (84), the dark edge colour (85) and the light edge colour (86). Byte 7 is
// the monochrome attribute of every decoration drawn here.

#include <array>
#include <cstdint>

#include "kit/colors.h"

namespace shared {

using WindowColors = std::array<std::uint8_t, 87>;
// The window and dialog colour sets without the edge bytes.
using MessageColorSet = std::array<std::uint8_t, 84>;

constexpr int kCloseMarkColor = 84;
constexpr int kDarkEdgeColor = 85;
constexpr int kLightEdgeColor = 86;

extern const MessageColorSet MessageColors;
extern const WindowColors QuestionColors;
extern const WindowColors MainColors;
extern const WindowColors WaitColors;
extern const WindowColors BackdropColors;

// A WindowColors record from the two colour sets of `sets` and three edge bytes.
WindowColors colors_with_edges(const MessageColorSet& sets, std::uint8_t close_mark,
                               std::uint8_t dark_edge, std::uint8_t light_edge);

// The parts of a record the kit takes.
kit::WindowColorSet window_color_set(const std::uint8_t* record);
kit::DialogColorSet dialog_color_set(const std::uint8_t* record);

}  // namespace shared
