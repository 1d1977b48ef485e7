#include "runtime_ui.h"

#include "runtime_message_box.h"
#include "shared/message_boxes.h"

namespace runtime {

std::uint8_t show_text_box(const std::string& title, const std::string& text, std::uint8_t kind) {
    // Texts here carry paths and values from files: a text longer than the
    // box is cut with "..." rather than ending the program.
    return ShowRuntimeTextBox(title, text, 'L', kind, shared::TextOverflow::cut);
}

void show_message_box(const std::string& title, const std::string& text) {
    shared::ShowMessageBox(title, text);
}

}  // namespace runtime
