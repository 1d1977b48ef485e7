#include "shared/window_colors.h"

#include <algorithm>

namespace shared {

namespace {

// Black on light grey for messages. Pairs in the kit's order (colour, mono).
constexpr MessageColorSet make_message_colors() {
    return MessageColorSet{
        // window colour set
        0x70, 0x70,  // text
        0x7F, 0x70,  // header
        0x7F, 0x70,  // hot spot (close-box brackets of dialogs)
        0x7F, 0x70,  // frame
        0x08, 0x07,  // shadow
        0x70, 0x70,  // scroll bar
        0x7F, 0x0F,  // slider
        0x70, 0x70,  // menu item
        0x2F, 0x0F,  // menu selected
        0x74, 0x7F,  // menu hot letter
        0x2E, 0x0F,  // menu selected hot letter
        0x78, 0x07,  // menu protected
        0x70, 0x70,  // list item
        0x1F, 0x0F,  // list selected
        0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,
        0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,
        0x70, 0x70, 0x70, 0x70,
        // dialog colour set
        0x70, 0x70,  // prompt
        0x7F, 0x70,  // selected prompt
        0x20, 0x07,  // push button
        0x2E, 0x0F,  // default push button
        0x2F, 0x70,  // current push button
        0x74, 0x0F,  // hot letters
        0x1F, 0x07,  // field
        0x70, 0x70,  // list and cluster items
        0x1E, 0x70,  // current field, highlighted list item
        0x78, 0x07,  // protected
        0x7F, 0x70,  // current cluster item
    };
}

// White and yellow on blue: the editor's dialogs and the about box.
constexpr WindowColors make_main_colors() {
    WindowColors c{
        0x1E, 0x07,  // text
        0x1F, 0x0F,  // header
        0x19, 0x07,  // hot spot
        0x1F, 0x70,  // frame
        0x08, 0x07,  // shadow
        0x13, 0x07,  // scroll bar
        0x1B, 0x0F,  // slider
        0x1E, 0x07,  // menu item
        0x2F, 0x70,  // menu selected
        0x1F, 0x0F,  // menu hot letter
        0x2E, 0x70,  // menu selected hot letter
        0x17, 0x07,  // menu protected
        0x1E, 0x07,  // list item
        0x3F, 0x70,  // list selected
    };
    for (int i = 28; i < 62; i += 2) {
        c[i] = 0x1E;
        c[i + 1] = 0x07;
    }
    const std::uint8_t dialog[22] = {
        0x1E, 0x07,  // prompt
        0x1F, 0x0F,  // selected prompt
        0x20, 0x07,  // push button
        0x2E, 0x0F,  // default push button
        0x2F, 0x70,  // current push button
        0x1C, 0x0F,  // hot letters
        0x30, 0x07,  // field
        0x1E, 0x07,  // list and cluster items
        0x3F, 0x70,  // current field, highlighted list item
        0x17, 0x07,  // protected
        0x1F, 0x70,  // current cluster item
    };
    for (int i = 0; i < 22; ++i) c[62 + i] = dialog[i];
    c[84] = 0x1A;
    c[85] = 0x10;
    c[86] = 0x19;
    return c;
}

constexpr WindowColors with_edges(const MessageColorSet& sets, std::uint8_t a, std::uint8_t b,
                                  std::uint8_t c) {
    WindowColors out{};
    for (std::size_t i = 0; i < sets.size(); ++i) out[i] = sets[i];
    out[84] = a;
    out[85] = b;
    out[86] = c;
    return out;
}

constexpr WindowColors make_backdrop_colors() {
    WindowColors c = make_main_colors();
    c[84] = 0x0F;
    c[85] = 0x08;
    c[86] = 0x07;
    return c;
}

}  // namespace

const MessageColorSet MessageColors = make_message_colors();
const WindowColors QuestionColors = with_edges(make_message_colors(), 0x7A, 0x70, 0x7F);
const WindowColors MainColors = make_main_colors();
const WindowColors WaitColors = with_edges(make_message_colors(), 0x7A, 0x7F, 0x70);
const WindowColors BackdropColors = make_backdrop_colors();

WindowColors colors_with_edges(const MessageColorSet& sets, std::uint8_t close_mark,
                               std::uint8_t dark_edge, std::uint8_t light_edge) {
    return with_edges(sets, close_mark, dark_edge, light_edge);
}

kit::WindowColorSet window_color_set(const std::uint8_t* record) {
    kit::WindowColorSet set{};
    std::copy(record, record + set.size(), set.begin());
    return set;
}

kit::DialogColorSet dialog_color_set(const std::uint8_t* record) {
    kit::DialogColorSet set{};
    std::copy(record + 62, record + 62 + set.size(), set.begin());
    return set;
}

}  // namespace shared
