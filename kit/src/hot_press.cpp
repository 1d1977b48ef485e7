/*
 * Sorts a left press for a run loop such as Menu's. The region is looked up before
 * press_hot_region acts on it, and that first code decides the result; the interior is tested only
 * when it is 0.
 */
#include "hot_press.h"

#include "kit/commands.h"

namespace kit {

std::uint16_t take_hot_region_press(RawWindow& window, const KeyEvent& press,
                                    std::uint8_t& hot_code, bool& inside) {
    inside = false;
    const std::uint8_t code = window.hot_region_at(press.col, press.row);
    if (code != 0) {
        hot_code = window.press_hot_region(press.col, press.row);
        if (code == kHotClose) return kCmdCancel;
        if (code != kHotMove) return kCmdHotSpot;
        return kCmdNone;
    }
    inside = press.col >= window.x1() && press.col <= window.x2() && press.row >= window.y1() &&
             press.row <= window.y2();
    return kCmdNone;
}

}  // namespace kit
