/*
 * Shows a modal text box in the launcher's own colours and returns the user's answer. The text is
 * first broken into lines, whose count and longest width fix the box's size and place; the dialog
 * is then built, run until a command settles the result, and erased. Text that breaks into too
 * many lines, or a dialog that fails to build, ends the program with status 1 after a one-line
 * message.
 */
#include "runtime_message_box.h"

#include <algorithm>

#include "kit/status.h"
#include "platform/screen.h"
#include "shared/dos_files.h"
#include "shared/drop_down.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace runtime {

namespace {

constexpr int kMaxLines = 10;
constexpr std::uint8_t kEdgeColor = 0x70;
constexpr std::uint8_t kCornerColor = 0x7F;

}  // namespace

// Built once, on the first call, as a copy, so the one changed entry leaves the shared colour set
// as it was.
const shared::MessageColorSet& runtime_box_colors() {
    static const shared::MessageColorSet colors = [] {
        shared::MessageColorSet c = shared::MessageColors;
        c[66] = 0x2B;
        return c;
    }();
    return colors;
}

shared::TextBoxResult ShowRuntimeTextBox(std::string_view title, std::string_view text,
                                         char centring, shared::TextBoxKind kind,
                                         shared::TextOverflow overflow) {
    // Done before the box opens, so that a key typed earlier cannot answer it.
    shared::FlushKey();
    const shared::BoxText box = shared::break_box_text(text, kMaxLines, false, overflow);
    shared::report_box_lines(title, box.lines);
    if (box.too_many) {
        shared::ShowMessageBox(" Error! ", "Attempted to display too many lines.");
        shared::StopProgram(1);
    }
    const int n = static_cast<int>(box.lines.size());
    // The floor of 38 columns applies to short texts: with a longest line of 20 and a title of 7
    // the candidates are 24, 38 and 15, so the box is 38 wide.
    const int w =
        std::max({static_cast<int>(box.longest) + 4, 38, static_cast<int>(title.size()) + 8});
    const int x1 = (platform::kScreenCols - w) / 2 + 1;
    // The 6 added rows put the box about three rows below centre: on 25 rows, one line of text
    // gives rows 14 to 18.
    const int y1 = (platform::kScreenRows + 6 - (n + 4)) / 2 + 1;

    const shared::MessageColorSet& colors = runtime_box_colors();
    shared::DropDownDialog dialog;
    const bool made =
        dialog.init(x1, y1, x1 + w - 1, y1 + n + 3, shared::window_color_set(colors.data()),
                    shared::dialog_color_set(colors.data()), 0x0B);
    if (made) {
        // Bottom and right edges dark, the lower-left corner light, as every
        // two-tone frame has them.
        const int fw = dialog.frame_width();
        const int fh = dialog.frame_height();
        const kit::ColorPair edge{kEdgeColor, colors[7]};
        std::string bottom(static_cast<std::size_t>(fw), '\xC4');
        bottom.front() = '\xC0';
        bottom.back() = '\xD9';
        dialog.add_frame_text(0, fh - 1, bottom, edge);
        std::string right(static_cast<std::size_t>(fh), '\xB3');
        right.front() = '\xBF';
        right.back() = '\xD9';
        dialog.add_frame_text(fw - 1, 0, right, edge, true);
        // Added after the bottom edge, which has already put its dark corner in this same cell.
        dialog.add_frame_text(0, fh - 1, "\xC0", kit::ColorPair{kCornerColor, colors[7]});
        dialog.add_header(title);
        dialog.set_shadow(true);
        const kit::ColorPair frame = dialog.frame_colors();
        dialog.add_frame_text(2, 0, "[ ]", frame);
        dialog.add_frame_text(
            3, 0, "\xFE",
            kit::ColorPair{static_cast<std::uint8_t>((frame.color & 0xF0) + 0x0A),
                           static_cast<std::uint8_t>((frame.mono & 0xF0) + 0x0F)});
        dialog.add_hot_region(2, 0, 3, 1, shared::kHotSpotClose);
        dialog.set_move_limits(1, 2, platform::kScreenCols, platform::kScreenRows - 1);
        shared::add_box_lines(dialog, box.lines, centring);
        shared::add_text_box_buttons(dialog, kind, w, n + 3);
    }
    // Read only after every part is added, so a failure while adding one is caught as well.
    const std::uint16_t status = made ? dialog.status() : kit::init_status();
    kit::set_init_status(status);
    if (!made || status != 0) {
        shared::ShowMessageBox(" Error! ",
                               "Error initializing message box!  Error=" + std::to_string(status));
        shared::StopProgram(1);
    }
    shared::TextBoxResult result = shared::kTextBoxOpen;
    while (result == shared::kTextBoxOpen) {
        dialog.process();
        const std::uint16_t c = dialog.last_command();
        if (c == 6 && dialog.hot_spot_code() == shared::kHotSpotClose) {
            result = shared::kTextBoxCancel;
        } else {
            result = shared::text_box_result(dialog);
        }
    }
    dialog.erase();
    shared::report_text_box_answer(title, kind, result);
    return result;
}

}  // namespace runtime
