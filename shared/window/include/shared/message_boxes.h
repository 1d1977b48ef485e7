#pragma once
// Messages, warnings and questions: the one-button message box, the
// two-button question box and the multi-line text box with one to three
// buttons. All are modal, centred and sized to their text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialog.h"
#include "shared/window_colors.h"

namespace shared {

// Buttons of a text box: 2 "&Yes" "&No"; 3 "&Yes" "&No" "&Cancel"; any other "O&k".
using TextBoxKind = std::uint8_t;
// Which button ended a text box.
using TextBoxResult = std::uint8_t;
inline constexpr TextBoxResult kTextBoxOk = 1;      // "O&k" (kinds other than 2 and 3)
inline constexpr TextBoxResult kTextBoxYes = 1;     // "&Yes"
inline constexpr TextBoxResult kTextBoxNo = 2;      // "&No"
inline constexpr TextBoxResult kTextBoxCancel = 3;  // "&Cancel", Esc, command 5 or the close box

// What a text box does with more lines than it holds: stop the program with
// the too-many-lines error (fixed texts), or cut the text to the box's lines
// and end the last line with "..." (texts made from outside data).
enum class TextOverflow { stop_program, cut };

void ShowMessageBox(std::string_view title, std::string_view text);
// The question box: kChoiceFirst for the first button, kChoiceSecond for the
// second, Esc or the close box (and when the box cannot be made).
inline constexpr std::uint8_t kChoiceFirst = 1;
inline constexpr std::uint8_t kChoiceSecond = 2;
std::uint8_t AskChoice(std::string_view title, std::string_view text, std::string_view first_label,
                       std::string_view second_label);
// `text` is read up to its first NUL (or its end).
TextBoxResult ShowTextBox(std::string_view title, std::string_view text, const WindowColors& colors,
                          char centring, TextBoxKind kind, bool explode,
                          std::uint16_t explode_delay, bool move_region, bool close_box,
                          TextOverflow overflow = TextOverflow::stop_program);

// The message dialogs; nullptr when the dialog cannot be made (the kit's
// initialisation status tells why).
std::unique_ptr<kit::Dialog> CreateMessageDialog(std::string_view text, std::string_view title,
                                                 const kit::WindowColorSet& window_colors,
                                                 const kit::DialogColorSet& dialog_colors);
std::unique_ptr<kit::Dialog> CreateMessageBox(std::string_view text, std::string_view title,
                                              std::string_view button_label,
                                              const kit::WindowColorSet& window_colors,
                                              const kit::DialogColorSet& dialog_colors);
std::unique_ptr<kit::Dialog> CreateQuestionBox(std::string_view text, std::string_view title,
                                               std::string_view first_label,
                                               std::string_view second_label,
                                               const kit::WindowColorSet& window_colors,
                                               const kit::DialogColorSet& dialog_colors);
void SetupMessageFrame(kit::Dialog& dialog);

// ---- Shared by the text boxes --------------------------------------------------

struct BoxText {
    std::vector<std::string> lines;
    std::size_t longest = 0;
    bool too_many = false;  // a paragraph had to start after the last line
};
// Breaks a text into the lines of a text box: CR ends a paragraph, LF is
// ignored, NUL (and Ctrl-Z when ctrl_z_ends) ends the text; paragraphs are
// word-wrapped at 63 columns, each line trimmed of blanks. With `cut`, text
// past max_lines is dropped and the last line ends with "...".
BoxText break_box_text(std::string_view text, int max_lines, bool ctrl_z_ends,
                       TextOverflow overflow);

// The lines of a box: one line centred on row 2; several on rows 2 onwards,
// centred with 'C', else from column 3.
void add_box_lines(kit::Dialog& dialog, const std::vector<std::string>& lines, char centring);
// The push buttons of a text box of interior width `width` on `row`.
void add_text_box_buttons(kit::Dialog& dialog, TextBoxKind kind, int width, int row);
// The result of a finished text-box run, or kTextBoxOpen when the box stays open.
inline constexpr TextBoxResult kTextBoxOpen = 0;
TextBoxResult text_box_result(const kit::Dialog& dialog);
// The lines of a text box as one line on standard error when headless
// (platform::report_box).
void report_box_lines(std::string_view title, const std::vector<std::string>& lines);
// After a question box (kinds 2 and 3): the answer taken, on standard error
// when headless and no key script gave the key (platform::report_answer).
void report_text_box_answer(std::string_view title, TextBoxKind kind, TextBoxResult result);

}  // namespace shared
