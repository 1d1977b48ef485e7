#pragma once
// The launcher's own multi-line text box: at most 10 lines of 63 columns,
// three rows lower on the screen than the shared text box, in fixed colours.
// Buttons and results as the shared text box has them.
//
// Private to the screens room.

#include <string_view>

#include "shared/message_boxes.h"

namespace runtime {

// `text` is read up to its first NUL (or its end); CR ends a paragraph, LF is
// ignored, Ctrl-Z is an ordinary character. With TextOverflow::cut a text
// longer than the box is cut to its lines and ends with "..."; otherwise more
// than 10 lines stop the program with exit code 1.
shared::TextBoxResult ShowRuntimeTextBox(
    std::string_view title, std::string_view text, char centring, shared::TextBoxKind kind,
    shared::TextOverflow overflow = shared::TextOverflow::stop_program);

// The box's colours: the message colours with another push-button colour.
const shared::MessageColorSet& runtime_box_colors();

}  // namespace runtime
