#pragma once
// Internal to the kit: what the run loops of its windows do with a left press
// on the window's frame hot regions. Not part of the kit's interface.

#include <cstdint>

#include "kit/screen_io.h"
#include "kit/window.h"

namespace kit {

// Acts on a left press a window's run loop read. On one of the window's hot
// regions it does what press_hot_region does, stores the region's code in
// hot_code and returns the command that ends the loop: kCmdCancel on the
// close region, kCmdHotSpot on any region but the move region. Otherwise it
// returns kCmdNone, and inside says whether the press fell in the window's
// interior (off every hot region), where the loop's own handling applies.
std::uint16_t take_hot_region_press(RawWindow& window, const KeyEvent& press,
                                    std::uint8_t& hot_code, bool& inside);

}  // namespace kit
