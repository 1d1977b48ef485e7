/*
 * Builds framed windows and dialogs on the kit: the Create functions initialise a window and give
 * it a frame with light and dark edges, and the other helpers add separators, marks and hot spots
 * to one that is already initialised. Colours come from one WindowColors record, read by byte
 * index. A failed initialisation ends the program through fail, so callers get no error value to
 * check.
 */
#include "shared/window_frames.h"

#include "kit/controls.h"
#include "kit/screen_io.h"
#include "kit/status.h"
#include "platform/screen.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"

namespace shared {

namespace {

// The mono half is byte 7, the frame's mono attribute, whichever colour byte is asked for.
kit::ColorPair pair(const WindowColors& colors, int color_byte) {
    return kit::ColorPair{colors[color_byte], colors[7]};
}

// Does not return, so code after a failed check can rely on an initialised window.
[[noreturn]] void fail(std::string_view text) {
    ShowMessageBox(" Error! ", text);
    StopProgram(1);
}

}  // namespace

// Gives a raised look: the whole frame is set light, then the bottom and right edges are added in
// the dark colour. The window must be initialised, since the edge strings are as long as its frame
// is wide and high.
void AddFrameEdges(kit::RawWindow& window, const WindowColors& colors) {
    window.set_frame_colors(pair(colors, kLightEdgeColor));
    window.set_frame_chars(kit::kSingleFrame);
    const int w = window.frame_width();
    const int h = window.frame_height();
    const kit::ColorPair dark = pair(colors, kDarkEdgeColor);
    std::string bottom(static_cast<std::size_t>(w), '\xC4');
    bottom.front() = '\xC0';
    bottom.back() = '\xD9';
    window.add_frame_text(0, h - 1, bottom, dark);
    std::string right(static_cast<std::size_t>(h), '\xB3');
    right.front() = '\xBF';
    right.back() = '\xD9';
    window.add_frame_text(w - 1, 0, right, dark, true);
    // The dark bottom line began in this corner, which belongs to the light left edge, so it is
    // added again in light.
    window.add_frame_text(0, h - 1, "\xC0", pair(colors, kLightEdgeColor));
}

void AddSeparatorLine(kit::RawWindow& window, std::uint8_t row, const WindowColors& colors) {
    const int w = window.frame_width();
    std::string line(static_cast<std::size_t>(w), '\xC4');
    line.front() = '\xC3';
    line.back() = '\xB4';
    window.add_frame_text(0, row, line, window.frame_colors());
    // The right end of the line is repeated in the dark colour to match the right edge of the
    // frame.
    window.add_frame_text(w - 1, row, "\xB4", pair(colors, kDarkEdgeColor));
}

void CreateRawWindow(kit::RawWindow& window, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2,
                     std::uint8_t y2, std::uint8_t text_attr, bool shadow,
                     const WindowColors& colors) {
    // Works on a copy, so the caller's record keeps its own text colours.
    WindowColors copy = colors;
    copy[0] = text_attr;
    // 0xFF in the mono text byte asks for a mono attribute worked out from text_attr; another
    // value is used as it is.
    if (copy[1] == 0xFF) copy[1] = kit::mono_attribute(text_attr);
    platform::console::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    if (!window.init(x1, y1, x2, y2, window_color_set(copy.data()),
                     kit::kDefaultWindowOptions | kit::kWinFramed)) {
        fail("Failed to initialize Raw Window.");
    }
    window.set_shadow(shadow);
    window.set_framed(true);
    window.set_frame_chars(kit::kSingleFrame);
    window.set_frame_colors(pair(copy, kLightEdgeColor));
    AddFrameEdges(window, copy);
    // The setters above are not checked one by one; the status is asked once, after the last of
    // them.
    if (window.status() != 0) fail("Error setting Raw Window controls.");
}

// The brackets take columns 2 and 4 and the mark column 3. Only the mark's single cell is the hot
// region, so a click on a bracket does not count as close.
void add_close_box(kit::RawWindow& window, kit::ColorPair brackets, kit::ColorPair mark) {
    window.add_frame_text(2, 0, "[ ]", brackets);
    window.add_frame_text(3, 0, "\xFE", mark);
    window.add_hot_region(3, 0, 1, 1, kHotSpotClose);
}

void CreateDialogBox(kit::Dialog& dialog, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2,
                     std::uint8_t y2, const WindowColors& colors, std::string_view title,
                     bool explode, std::uint16_t explode_delay, bool move_region, bool close_box) {
    FlushKey();
    // One record feeds both sets: the window colours are read from its start, the dialog colours
    // from byte 62.
    if (!dialog.init(x1, y1, x2, y2, window_color_set(colors.data()),
                     dialog_color_set(colors.data()),
                     kit::kDefaultWindowOptions | kit::kWinFramed)) {
        fail("Init error: " + std::to_string(kit::init_status()));
    }
    AddFrameEdges(dialog, colors);
    dialog.set_error_proc(ShowWindowError);
    dialog.set_shadow(true);
    dialog.add_header(title);
    // Brackets use the hot spot colour, byte 4, while DecorateWindow draws them in the frame
    // colour, byte 6.
    if (close_box) add_close_box(dialog, pair(colors, 4), pair(colors, kCloseMarkColor));
    if (move_region) dialog.add_hot_edge(kit::Edge::top, kHotSpotMove);
    if (explode) dialog.set_explode(true, explode_delay);
    dialog.set_flags(0x20);
    dialog.set_dialog_options(0, 0x1E0);
}

void DecorateWindow(kit::RawWindow& window, std::string_view title, const WindowColors& colors,
                    bool explode, std::uint16_t explode_delay, bool shadow, bool scroll_bar,
                    bool move_region, bool close_box, bool resize, bool zoom) {
    window.add_header(title);
    if (shadow) window.set_shadow(true);
    if (scroll_bar) {
        // The scroll bar is coloured from MessageColors, not from the colors argument.
        window.add_scroll_bar(0, 2147483647, kit::pair_at(MessageColors.data(), kit::kWinScrollBar),
                              kit::pair_at(MessageColors.data(), kit::kWinSlider));
    }
    if (close_box) add_close_box(window, pair(colors, 6), pair(colors, kCloseMarkColor));
    if (zoom) {
        window.add_frame_text(window.frame_width() - 2, 0, "\x18", pair(colors, 6));
        window.add_hot_region(window.frame_width() - 2, 0, 1, 1, kHotSpotZoom);
    }
    if (move_region) window.add_hot_edge(kit::Edge::top, kHotSpotMove);
    if (explode) window.set_explode(true, explode_delay);
    if (resize) {
        const int col = window.frame_width() - 1;
        const int row = window.frame_height() - 1;
        // The resize mark takes the bottom right corner cell, which AddFrameEdges also fills.
        window.add_frame_text(col, row, "\xF0", pair(colors, 6));
        window.add_hot_region(col, row, 1, 1, kHotSpotResize);
    }
}

void CreateTitleBackground(kit::RawWindow& window, std::string_view title, bool shift_right) {
    const kit::WindowColorSet& defaults = kit::default_window_colors();
    if (!window.init(2, 2, 79, 24, defaults, kit::kDefaultWindowOptions | kit::kWinFramed)) {
        fail("Failed to initialize Raw Window.");
    }
    window.set_framed(true);
    window.set_frame_chars(kit::kSingleFrame);
    window.set_frame_colors(kit::ColorPair{0x07, MainColors[7]});
    AddFrameEdges(window, BackdropColors);
    window.draw();
    // Leaves the framed window empty, and keeps the remainders below from dividing by zero.
    if (title.empty()) return;
    const int length = static_cast<int>(title.size());
    for (int r = 1; r <= 23; ++r) {
        // k counts from 0 here: forwards one character per row, or backwards.
        int k = shift_right ? (length - (r - 1) % length) % length : (r - 1) % length;
        std::string row_text;
        // For the title ABC, row 1 starts at k = 0 and reads ABCABC. Row 2 starts at k = 1 and
        // reads BCABCA, or with shift_right at k = 2 and reads CABCAB, so the pattern slants the
        // other way.
        for (int i = 0; i < 76; ++i) row_text += title[static_cast<std::size_t>((k + i) % length)];
        window.write_text(2, r, row_text, 0x08);
    }
}

void ShowAboutBox(std::string_view first_line, std::string_view second_line,
                  std::uint16_t explode_delay) {
    static const char* const kNotice[7] = {
        "", "Keeps DOS programs packed in archives", "and runs them on demand.",
        "", "Unpacks, runs and packs again,",        "counting the users at work.",
        "",
    };
    kit::Dialog dialog;
    CreateDialogBox(dialog, 21, 6, 60, 19, MainColors, "", true, explode_delay, false, false);
    const int w = dialog.width();
    auto centred = [&](int row, std::string_view text) {
        // Columns count from 1: in a width of 40, a text of 10 characters starts at (40 - 10) / 2
        // + 1 = 16. A text wider than the dialog gives a column below 1 and is placed at column 1.
        const int col = (w - static_cast<int>(text.size())) / 2 + 1;
        dialog.add_control(std::make_unique<kit::StaticText>(
            row, col < 1 ? 1 : col, std::string(text), dialog.static_text_colors()));
    };
    centred(1, first_line);
    centred(2, second_line);
    AddSeparatorLine(dialog, 3, MainColors);
    // centred reads the dialog's static text colours as it makes each control, so this must come
    // before the notice lines; the usual colours are put back after them.
    dialog.set_static_text_colors(kit::ColorPair{0x1F, MainColors[1]});
    for (int i = 0; i < 7; ++i) centred(4 + i, kNotice[i]);
    dialog.set_static_text_colors(kit::ColorPair{MainColors[0], MainColors[1]});
    AddSeparatorLine(dialog, 11, MainColors);
    dialog.add_control(std::make_unique<kit::PushButton>("O&k", 13, 17, 8, 3, true));
    if (dialog.status() != 0) fail("Could not initialize dialog box!");
    // The same lines as on the dialog, each ended by a carriage return, go to the platform as one
    // plain text.
    std::string text = std::string(first_line) + "\r" + std::string(second_line) + "\r";
    for (const char* line : kNotice) text += std::string(line) + "\r";
    platform::report_box("", text);
    for (;;) {
        dialog.process();
        const std::uint16_t c = dialog.last_command();
        // Other commands, apart from a click on the close mark, start the dialog again.
        if (c == 3 || c == 4 || c == 5) break;
        if (c == 134 && dialog.hot_spot_code() == kHotSpotClose) break;
    }
    dialog.erase();
}

// Has the signature set_error_proc wants; the first two arguments are ignored and the second is
// left unchanged.
void ShowWindowError(std::uint8_t, std::uint16_t&, const std::string& message) {
    ShowMessageBox(" Error! ", message);
}

}  // namespace shared
