#include "kit/colors.h"

#include "platform/screen.h"

namespace kit {

ColorPair pair_at(const std::uint8_t* set, int offset) {
    return ColorPair{set[offset], set[offset + 1]};
}

ColorPair window_pair(const WindowColorSet& set, int offset) {
    return pair_at(set.data(), offset);
}
ColorPair dialog_pair(const DialogColorSet& set, int offset) {
    return pair_at(set.data(), offset);
}

bool monochrome_screen() {
    return platform::video_mode() == 7;
}

std::uint8_t screen_attr(ColorPair pair) {
    return monochrome_screen() ? pair.mono : pair.color;
}

std::uint8_t mono_attribute(std::uint8_t color_attr) {
    const std::uint8_t blink = color_attr & 0x80;
    const std::uint8_t background = (color_attr >> 4) & 0x07;
    const std::uint8_t foreground = color_attr & 0x0F;
    if (background == 0x07 || background == 0x03 || background == 0x06) {
        return static_cast<std::uint8_t>(0x70 | blink);
    }
    if (foreground >= 0x08) return static_cast<std::uint8_t>(0x0F | blink);
    return static_cast<std::uint8_t>(0x07 | blink);
}

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> make_set(std::initializer_list<std::uint8_t> colors) {
    // Colours given one per pair; the monochrome half comes from the table.
    std::array<std::uint8_t, N> set{};
    std::size_t i = 0;
    for (std::uint8_t c : colors) {
        if (i + 1 >= N) break;
        set[i] = c;
        set[i + 1] = mono_attribute(c);
        i += 2;
    }
    for (; i + 1 < N; i += 2) {
        set[i] = 0x1E;
        set[i + 1] = 0x07;
    }
    return set;
}

}  // namespace

const WindowColorSet& default_window_colors() {
    static const WindowColorSet set = make_set<62>({
        0x07,  // text
        0x1F,  // header
        0x19,  // hot spot
        0x1F,  // frame
        0x08,  // shadow
        0x13,  // scroll bar
        0x1B,  // slider
        0x1E,  // menu item
        0x2F,  // menu selected
        0x1F,  // menu hot letter
        0x2E,  // menu selected hot letter
        0x17,  // menu protected
        0x1E,  // list item
        0x3F,  // list selected
    });
    return set;
}

const DialogColorSet& default_dialog_colors() {
    static const DialogColorSet set = make_set<22>({
        0x1E,  // prompt
        0x1F,  // selected prompt
        0x20,  // button
        0x2B,  // default button
        0x2F,  // selected button
        0x1F,  // hot letter
        0x30,  // field
        0x1E,  // list and cluster item
        0x3F,  // selected field
        0x17,  // protected
        0x1F,  // selected cluster item
    });
    return set;
}

}  // namespace kit
