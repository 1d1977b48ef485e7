#pragma once
// The two boxes through which the launcher talks to the user: its own
// multi-line text box (ten lines of 63 columns, left-aligned lines, "O&k" or
// "&Yes"/"&No") and the shared one-line message box. One place, so the rest
// of the launcher works with plain strings.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

namespace runtime {

// Result of a text box: shared::kTextBoxOk or kTextBoxYes, kTextBoxNo, or
// kTextBoxCancel (shared/message_boxes.h).
std::uint8_t show_text_box(const std::string& title, const std::string& text,
                           std::uint8_t kind = 1);
void show_message_box(const std::string& title, const std::string& text);

}  // namespace runtime
