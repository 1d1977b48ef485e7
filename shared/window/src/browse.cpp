// Running the file dialog until a file is chosen, and the text list viewer.
#include <algorithm>

#include "kit/memo.h"
#include "kit/screen_io.h"
#include "kit/status.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "shared/file_dialog.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace shared {

namespace {

// Only the colour half follows color_byte. The monochrome half is entry 7 in each case, so on a
// monochrome screen the parts coloured through this helper share one attribute.
kit::ColorPair pair(const WindowColors& colors, int color_byte) {
    return kit::ColorPair{colors[color_byte], colors[7]};
}

// The extension of a path's name part, with its dot ("" when none).
std::string extension_of(std::string_view path) {
    // The path is cut to its name part first, so a dot in a directory name is not taken for an
    // extension. The last dot counts: "A.B\README" gives "" and "X.TAR.GZ" gives ".GZ".
    const std::string name = kit::path_name_part(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

bool file_exists(const std::string& name) {
    std::uint8_t attr = 0;
    // A name that can be looked up but belongs to a directory or a volume label does not count as
    // a file.
    return platform::get_attributes(name, attr) == 0 &&
           (attr & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
}

}  // namespace

// Returns the chosen file's name, or "" when the user leaves without choosing. The dialog stays up
// until an accepted name belongs to an existing file, so a caller has just these two outcomes to
// handle.
std::string BrowseForFile(std::string_view title, std::string_view mask, const WindowColors& colors,
                          bool explode, std::uint16_t explode_delay, std::uint16_t help_index) {
    kit::RawWindow wait;
    CreateRawWindow(wait, 20, 10, 61, 10, 0x70, true, WaitColors);
    wait.draw();
    kit::hide_cursor();
    const std::string text = "Reading directory...  Please wait.";
    // Centres the text: with a width of 42 columns, its 34 characters start at column (42 - 34) /
    // 2 + 1 = 5.
    wait.write_text((wait.width() - static_cast<int>(text.size())) / 2 + 1, 1, text, 0x70);
    // CreateFileDialog reads both directory lists before it returns, so the notice has to reach
    // the screen before that call.
    platform::flush_screen();

    std::unique_ptr<FileDialog> dialog = CreateFileDialog(
        17, 6, window_color_set(colors.data()), 11, dialog_color_set(colors.data()), 0, mask);
    if (!dialog) {
        wait.erase();
        ShowMessageBox(" Error! ",
                       "Error initializing dialog box: " + std::to_string(kit::init_status()));
        StopProgram(1);
    }
    dialog->set_error_proc(ShowWindowError);
    for (int i = 0; i < dialog->control_count(); ++i) {
        dialog->control(i)->set_help_index(help_index);
    }
    if (explode) dialog->set_explode(true, explode_delay);
    dialog->set_shadow(true);
    dialog->set_frame_chars(kit::kSingleFrame);
    const int w = dialog->frame_width();
    const int h = dialog->frame_height();
    std::string bottom(static_cast<std::size_t>(w), '\xC4');
    bottom.front() = '\xC0';
    bottom.back() = '\xD9';
    // The order of the three frame texts matters. The bottom and right edges are laid down dark,
    // then the bottom left corner is put back in the light edge colour, because the bottom edge
    // has just covered it with the dark one.
    dialog->add_frame_text(0, h - 1, bottom, pair(colors, kDarkEdgeColor));
    std::string right(static_cast<std::size_t>(h), '\xB3');
    right.front() = '\xBF';
    right.back() = '\xD9';
    dialog->add_frame_text(w - 1, 0, right, pair(colors, kDarkEdgeColor), true);
    dialog->add_frame_text(0, h - 1, "\xC0", pair(colors, kLightEdgeColor));
    dialog->add_header(title);
    add_close_box(*dialog, pair(colors, 6), pair(colors, kCloseMarkColor));
    dialog->add_hot_edge(kit::Edge::top, kHotSpotMove);
    wait.erase();

    const std::string mask_extension = extension_of(mask);
    std::string result;
    for (;;) {
        dialog->process();
        const std::uint16_t c = dialog->last_command();
        if (c == 3) {
            std::string name = GetFileDialogName(*dialog).substr(0, kFileNameLength);
            const std::string base = kit::path_name_part(name);
            // A name typed without a dot gets the mask's extension: with mask "*.TXT", "NOTES"
            // becomes "NOTES.TXT". Testing the name part keeps dots in directory names from
            // counting.
            if (!base.empty() && base.find('.') == std::string::npos) name += mask_extension;
            if (file_exists(name)) {
                result = name;
                break;
            }
            // The name is no existing file, so the same dialog runs again without a message.
            continue;
        }
        if (c == 4 || c == 5) break;
        if ((c == 6 || c == 134) && dialog->hot_spot_code() == kHotSpotClose) break;
    }
    dialog->erase();
    return result;
}

void ShowTextList(std::string_view title, const std::vector<std::string>& list) {
    constexpr std::size_t kLimit = 1536;
    std::string text;
    for (const std::string& entry : list) {
        text += entry;
        text += "\r\n";
        // Stops collecting as soon as the limit is reached. The last entry may have gone past it,
        // which the resize below cuts off, possibly in the middle of a line.
        if (text.size() >= kLimit) break;
    }
    if (text.size() > kLimit) text.resize(kLimit);
    platform::report_box(title, text);
    // Added after the report, so the reported text lacks the end mark. The memo gets kLimit + 1
    // bytes to leave room for it: 1536 of text and 1 for the mark.
    text += '\x1A';

    kit::Memo memo;
    if (!memo.init(9, 8, 72, 18, window_color_set(MessageColors.data()),
                   kit::kDefaultWindowOptions | kit::kWinFramed, kLimit + 1)) {
        ShowMessageBox(" Error! ", "Failed to initialize Memo Window!");
        StopProgram(1);
    }
    memo.set_text(text);
    memo.set_read_only(true);
    memo.add_header(title);
    memo.set_shadow(true);
    memo.add_scroll_bar(0, 2147483647, kit::pair_at(MessageColors.data(), kit::kWinScrollBar),
                        kit::pair_at(MessageColors.data(), kit::kWinSlider));
    add_close_box(memo, kit::ColorPair{MessageColors[6], MessageColors[7]},
                  kit::ColorPair{0x7A, MessageColors[7]});
    for (;;) {
        const std::uint16_t c = memo.run();
        if (c == 4 || c == 5) break;
        if (c == 134 && memo.hot_spot_code() == kHotSpotClose) break;
    }
    memo.erase();
}

}  // namespace shared
