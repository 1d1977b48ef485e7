#pragma once
// Colour sets of the window kit. A colour is a pair: the attribute used on a
// colour screen and the one used on a monochrome screen (video mode 7).
//
// A window colour set is 62 bytes (31 pairs), a dialog colour set 22 bytes
// (11 pairs). The offsets below name the pairs the kit draws with; the other
// pairs are kept for callers and drawn with by nobody.

#include <array>
#include <cstdint>

namespace kit {

struct ColorPair {
    std::uint8_t color = 0x07;
    std::uint8_t mono = 0x07;
};

using WindowColorSet = std::array<std::uint8_t, 62>;
using DialogColorSet = std::array<std::uint8_t, 22>;

// Byte offsets of the pairs of a window colour set.
enum WindowColorOffset : int {
    kWinText = 0,            // interior text
    kWinHeader = 2,          // headers on the frame
    kWinHotSpot = 4,         // hot-spot marks drawn by callers
    kWinFrame = 6,           // frame characters
    kWinShadow = 8,          // cells under the shadow
    kWinScrollBar = 10,      // scroll bar background and arrows
    kWinSlider = 12,         // scroll bar slider
    kWinMenuItem = 14,       // menu item
    kWinMenuSelected = 16,   // highlighted menu item
    kWinMenuHot = 18,        // hot letter of a menu item
    kWinMenuSelHot = 20,     // hot letter of the highlighted item
    kWinMenuProtected = 22,  // menu item that cannot be chosen
    kWinListItem = 24,       // pick list or memo text
    kWinListSelected = 26,   // highlighted pick list item, memo block
};

// Byte offsets of the pairs of a dialog colour set.
enum DialogColorOffset : int {
    kDlgPrompt = 0,         // prompts and labels
    kDlgSelPrompt = 2,      // prompt of the current control
    kDlgButton = 4,         // push button
    kDlgDefaultButton = 6,  // the default push button
    kDlgSelButton = 8,      // the current push button
    kDlgHot = 10,           // hot letters of prompts, labels, buttons and cluster items
    kDlgField = 12,         // entry field
    kDlgListItem = 14,      // pick list items and cluster items (the eighth pair)
    kDlgSelField = 16,      // the current entry field, the highlighted list item
    kDlgProtected = 18,     // protected prompt, field, button or cluster
    kDlgSelItem = 20,       // the current cluster item
};

ColorPair pair_at(const std::uint8_t* set, int offset);
ColorPair window_pair(const WindowColorSet& set, int offset);
ColorPair dialog_pair(const DialogColorSet& set, int offset);

bool monochrome_screen();  // video mode 7
// The attribute of a pair for the screen in use.
std::uint8_t screen_attr(ColorPair pair);
// The kit's colour-to-monochrome table: the monochrome attribute that stands
// for a colour attribute (reverse for light backgrounds, bright for bright
// foregrounds, normal otherwise; blink kept).
std::uint8_t mono_attribute(std::uint8_t color_attr);

// The kit's default colour sets (grey and white on blue).
const WindowColorSet& default_window_colors();
const DialogColorSet& default_dialog_colors();

}  // namespace kit
