#include "runtime_ui.h"

#include "shared/message_boxes.h"
#include "shared/window_colors.h"

namespace runtime {

std::uint8_t show_text_box(const std::string& title, const std::string& text, std::uint8_t kind) {
    // Interim until the launcher's own ten-line box is in: the shared text box.
    const shared::WindowColors colors =
        shared::colors_with_edges(shared::MessageColors, 0x7A, 0x70, 0x7F);
    return shared::ShowTextBox(title, text, colors, 'L', kind, false, 0, true, true,
                               shared::TextOverflow::cut);
}

void show_message_box(const std::string& title, const std::string& text) {
    shared::ShowMessageBox(title, text);
}

}  // namespace runtime
