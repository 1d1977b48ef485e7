/*
 * Builds and runs modal boxes: plain messages, two-way questions, and larger text boxes with one
 * to three buttons. Text is broken into lines of at most 63 characters, the box is sized and
 * centred from them, static lines and buttons are added, and the dialog is processed until a
 * button, key or close mark gives an answer. Typed-ahead keys are discarded before a box opens,
 * and its text is reported to the platform; questions report their answer too. The Create
 * functions return null on failure and leave the dialog's status in kit::init_status when adding
 * controls failed.
 */
#include "shared/message_boxes.h"

#include <algorithm>

#include "kit/controls.h"
#include "kit/screen_io.h"
#include "kit/status.h"
#include "kit/wrap.h"
#include "platform/screen.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace shared {

namespace {

constexpr int kMargin = 63;
constexpr int kMessageLines = 4;
// Four lines of 63 characters. Since lines break between words, less than this may fit, and what
// remains after the fourth line is dropped.
constexpr std::size_t kMessageKeep = 252;

bool closed_by_hot_spot(const kit::Dialog& dialog) {
    const std::uint16_t c = dialog.last_command();
    // The region code is checked as well as the command, because the top edge is a hot spot too
    // and serves to move the box.
    return (c == 6 || c == 134) && dialog.hot_spot_code() == kHotSpotClose;
}

void add_button(kit::Dialog& dialog, std::string_view label, int row, int col,
                std::uint16_t command, bool is_default) {
    auto button =
        std::make_unique<kit::PushButton>(std::string(label), row, col, 8, command, is_default);
    button->set_help_index(0);
    dialog.add_control(std::move(button));
}

// A button's label as the user reads it ("&No" is No).
std::string answer_word(std::string_view label) {
    std::string word;
    for (const char c : label) {
        if (c != '&') word += c;
    }
    return word;
}

}  // namespace

// ---- Message and question boxes ----------------------------------------------------

std::unique_ptr<kit::Dialog> CreateMessageDialog(std::string_view text, std::string_view title,
                                                 const kit::WindowColorSet& window_colors,
                                                 const kit::DialogColorSet& dialog_colors) {
    std::string rest(text.substr(0, std::min(text.size(), kMessageKeep)));
    std::vector<std::string> lines;
    std::size_t longest = 0;
    // Runs at least once, so an empty text still gives one empty line and a box of normal shape.
    do {
        std::string line;
        if (rest.size() <= static_cast<std::size_t>(kMargin)) {
            line = rest;
            rest.clear();
        } else {
            std::string remaining;
            kit::WordWrap(rest, kMargin, line, remaining);
            rest = remaining;
        }
        longest = std::max(longest, line.size());
        lines.push_back(line);
    } while (static_cast<int>(lines.size()) < kMessageLines && !rest.empty());

    // Two columns are kept free on either side of the longest line, and 34 is the least width. A
    // longest line of 50 gives 54; one of 10 gives 34.
    const int w = std::max<int>(static_cast<int>(longest) + 4, 34);
    const int n = static_cast<int>(lines.size());
    // On an 80-column screen, a box 34 wide starts at (80 - 34) / 2 + 1 = 24 and ends at 57.
    const int x1 = (platform::kScreenCols - w) / 2 + 1;
    const int y1 = (platform::kScreenRows - (n + 4)) / 2 + 1;
    auto dialog = std::make_unique<kit::Dialog>();
    // The height is n + 4 rows. Two lines of text give 6: the text on rows 2 and 3, a blank row,
    // the buttons on row 5, and the frame above and below.
    if (!dialog->init(x1, y1, x1 + w - 1, y1 + n + 3, window_colors, dialog_colors, 11)) {
        return nullptr;
    }
    SetupMessageFrame(*dialog);
    dialog->add_header(title);
    add_box_lines(*dialog, lines, 'L');
    // Passes the dialog's status on, since the dialog itself is destroyed when null is returned.
    kit::set_init_status(dialog->status());
    if (dialog->status() != 0) return nullptr;
    return dialog;
}

std::unique_ptr<kit::Dialog> CreateMessageBox(std::string_view text, std::string_view title,
                                              std::string_view button_label,
                                              const kit::WindowColorSet& window_colors,
                                              const kit::DialogColorSet& dialog_colors) {
    auto dialog = CreateMessageDialog(text, title, window_colors, dialog_colors);
    if (!dialog) return nullptr;
    const int w = dialog->width();
    // With the least width of 34, the button starts at column (34 - 9) / 2 + 1 = 13. Its command 3
    // is what ShowMessageBox waits for.
    add_button(*dialog, button_label, dialog->height() - 1, (w - 9) / 2 + 1, 3, true);
    kit::set_init_status(dialog->status());
    if (dialog->status() != 0) return nullptr;
    return dialog;
}

std::unique_ptr<kit::Dialog> CreateQuestionBox(std::string_view text, std::string_view title,
                                               std::string_view first_label,
                                               std::string_view second_label,
                                               const kit::WindowColorSet& window_colors,
                                               const kit::DialogColorSet& dialog_colors) {
    auto dialog = CreateMessageDialog(text, title, window_colors, dialog_colors);
    if (!dialog) return nullptr;
    const int w = dialog->width();
    const int row = dialog->height() - 1;
    // Two buttons of 8 columns, set 12 apart, take 20 columns. In a box 34 wide they start at
    // columns 8 and 20.
    const int col = (w - 20) / 2 + 1;
    add_button(*dialog, first_label, row, col, 3, true);
    add_button(*dialog, second_label, row, col + 12, 4, false);
    kit::set_init_status(dialog->status());
    if (dialog->status() != 0) return nullptr;
    return dialog;
}

void SetupMessageFrame(kit::Dialog& dialog) {
    dialog.set_frame_chars(kit::kDoubleFrame);
    dialog.set_shadow(true);
    const kit::ColorPair frame = dialog.frame_colors();
    dialog.add_frame_text(2, 0, "[ ]", frame);
    // Keeps the frame's background, the high four bits, and replaces the foreground: a frame
    // colour of 0x70 gives a mark of 0x7A.
    const kit::ColorPair mark{static_cast<std::uint8_t>((frame.color & 0xF0) + 0x0A),
                              static_cast<std::uint8_t>((frame.mono & 0xF0) + 0x0F)};
    // Goes over the blank between the brackets, so it has to be added after them. The close region
    // below covers the same three cells.
    dialog.add_frame_text(3, 0, "\xFE", mark);
    dialog.add_hot_region(2, 0, 3, 1, kHotSpotClose);
    dialog.add_hot_edge(kit::Edge::top, kHotSpotMove);
    // Keeps the first and last screen rows free while the box is moved.
    dialog.set_move_limits(1, 2, platform::kScreenCols, platform::kScreenRows - 1);
    dialog.set_dialog_options(0x6200, 0xCE1DF7);
}

void ShowMessageBox(std::string_view title, std::string_view text) {
    // Without this, a key pressed before the box appeared could close it unread.
    DiscardTypeAhead();
    // Reported before the box is built, so the text gets out even when the dialog cannot be
    // created.
    platform::report_box(title, text);
    auto dialog = CreateMessageBox(text, title, "O&k", window_color_set(MessageColors.data()),
                                   dialog_color_set(MessageColors.data()));
    if (!dialog) {
        // Nothing can be shown; the caller goes on (or stops) as it would after the box.
        platform::beep();
        return;
    }
    for (;;) {
        dialog->process();
        const std::uint16_t c = dialog->last_command();
        if (c == 3 || c == 4 || c == 5) break;
        if (closed_by_hot_spot(*dialog)) break;
    }
    dialog->erase();
}

// Returns kChoiceFirst or kChoiceSecond. The second also stands for cancelling, for the close mark
// and for a box that could not be built, so callers should put the harmless answer there.
std::uint8_t AskChoice(std::string_view title, std::string_view text, std::string_view first_label,
                       std::string_view second_label) {
    DiscardTypeAhead();
    platform::report_box(title, text);
    auto dialog = CreateQuestionBox(text, title, first_label, second_label,
                                    window_color_set(MessageColors.data()),
                                    dialog_color_set(MessageColors.data()));
    if (!dialog) {
        platform::beep();
        return kChoiceSecond;
    }
    AddFrameEdges(*dialog, QuestionColors);
    std::uint8_t result = 0;
    // Command 5 is not an answer here, unlike in ShowMessageBox; the question stays until 3, 4 or
    // the close mark.
    while (result == 0) {
        dialog->process();
        const std::uint16_t c = dialog->last_command();
        if (c == 3) result = kChoiceFirst;
        if (c == 4 || closed_by_hot_spot(*dialog)) result = kChoiceSecond;
    }
    dialog->erase();
    platform::report_answer(title,
                            answer_word(result == kChoiceFirst ? first_label : second_label));
    return result;
}

// ---- Text boxes ------------------------------------------------------------------------

namespace {

std::string trim_blanks(std::string_view s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return "";
    const std::size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

// Keeps the marked line within 63 characters: a last line of 62 is cut to 60 before the dots,
// while one of 60 or less just gets them added. An empty set of lines first gets one to carry the
// mark.
void mark_cut(std::vector<std::string>& lines) {
    if (lines.empty()) lines.emplace_back();
    std::string& last = lines.back();
    if (last.size() + 3 > static_cast<std::size_t>(kMargin)) last.resize(kMargin - 3);
    last += "...";
}

}  // namespace

// Breaks text into paragraphs at carriage returns and then into lines of at most 63 characters. A
// zero character ends the text, as does Ctrl-Z if ctrl_z_ends is set. Of the overflow modes, cut
// marks the last line with dots, and the other sets too_many and leaves the decision to the
// caller.
BoxText break_box_text(std::string_view text, int max_lines, bool ctrl_z_ends,
                       TextOverflow overflow) {
    BoxText out;
    std::string paragraph;
    bool cut = false;
    auto break_paragraph = [&]() {
        if (cut) return;
        // A do loop, so that an empty paragraph still takes up a line; this is how blank lines in
        // the text survive.
        do {
            // Reached with a further paragraph when the lines are used up already. In cut mode the
            // flag makes later calls return at once.
            if (static_cast<int>(out.lines.size()) >= max_lines) {
                if (overflow == TextOverflow::cut) {
                    cut = true;
                } else {
                    out.too_many = true;
                }
                return;
            }
            std::string line;
            if (paragraph.size() <= static_cast<std::size_t>(kMargin)) {
                line = trim_blanks(paragraph);
                paragraph.clear();
            } else {
                std::string part, rest;
                // Just the first 255 characters go to the wrapper, so rest covers that window
                // alone and is not used. The paragraph is shortened by the length of part before
                // trimming; using the trimmed line would leave characters behind to be shown
                // twice.
                kit::WordWrap(std::string_view(paragraph).substr(0, 255), kMargin, part, rest);
                line = trim_blanks(part);
                paragraph.erase(0, part.size());
            }
            out.lines.push_back(line);
        } while (static_cast<int>(out.lines.size()) < max_lines && !paragraph.empty());
        // What did not fit in the last line is dropped.
        if (!paragraph.empty() && overflow == TextOverflow::cut) cut = true;
        paragraph.clear();
    };
    char previous = 0;
    for (std::size_t i = 0;; ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        if (c == '\0' || (ctrl_z_ends && c == '\x1A')) {
            // A final carriage return has already closed its paragraph: "A\r" gives one line and
            // "A\r\r" gives "A" and a blank one. An empty text gives one blank line, as previous
            // is still 0.
            if (previous != '\r') break_paragraph();
            break;
        }
        if (c == '\n') continue;  // ignored: it does not even count as the character before
        if (c == '\r') {
            break_paragraph();
        } else if (paragraph.size() < 1536) {
            paragraph += c;
        }
        previous = c;
        if (out.too_many) break;
    }
    // Comes before longest is measured, so that the box is wide enough for the dots.
    if (cut) mark_cut(out.lines);
    for (const std::string& l : out.lines) out.longest = std::max(out.longest, l.size());
    return out;
}

void add_box_lines(kit::Dialog& dialog, const std::vector<std::string>& lines, char centring) {
    const int w = dialog.width();
    // A single line is centred whatever the caller asked for; several lines start at column 3
    // unless 'C' is given. A line of 10 in a box 38 wide starts at (38 - 10) / 2 + 1 = 15.
    const bool centre_all = lines.size() == 1 || centring == 'C';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int col = centre_all ? (w - static_cast<int>(line.size())) / 2 + 1 : 3;
        dialog.add_control(std::make_unique<kit::StaticText>(
            static_cast<int>(i) + 2, std::max(1, col), line, dialog.static_text_colors()));
    }
}

void add_text_box_buttons(kit::Dialog& dialog, TextBoxKind kind, int width, int row) {
    // Commands 201 to 203 are the ones text_box_result reads. Three buttons 12 apart take 32
    // columns, so in a box of the least width, 38, they start at columns 4, 16 and 28.
    if (kind == 3) {
        const int col = (width - 32) / 2 + 1;
        add_button(dialog, "&Yes", row, col, 201, true);
        add_button(dialog, "&No", row, col + 12, 202, false);
        add_button(dialog, "&Cancel", row, col + 24, 203, false);
    } else if (kind == 2) {
        const int col = (width - 20) / 2 + 1;
        add_button(dialog, "&Yes", row, col, 201, true);
        add_button(dialog, "&No", row, col + 12, 202, false);
    } else {
        // The single button sends the same command as "Yes", so a plain message closed with it
        // returns kTextBoxYes.
        add_button(dialog, "O&k", row, (width - 9) / 2 + 1, 201, true);
    }
}

void report_text_box_answer(std::string_view title, TextBoxKind kind, TextBoxResult result) {
    if (kind != 2 && kind != 3) return;  // a message, not a question
    // A cancelled box is reported by how it could be left: kind 3 has a Cancel button, while kind
    // 2 has none and is reported as "Esc".
    platform::report_answer(title, result == kTextBoxYes  ? "Yes"
                                   : result == kTextBoxNo ? "No"
                                   : kind == 3            ? "Cancel"
                                                          : "Esc");
}

// Reports the lines as they were broken for the screen, with a carriage return after each, the
// last one included.
void report_box_lines(std::string_view title, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r";
    platform::report_box(title, text);
}

// Turns the last command into an answer. kTextBoxOpen means there is none yet and keeps
// ShowTextBox's loop going, which covers unknown commands and hot spots other than the close mark.
TextBoxResult text_box_result(const kit::Dialog& dialog) {
    switch (dialog.last_command()) {
        case 201:
            return kTextBoxYes;  // also "O&k"
        case 202:
            return kTextBoxNo;
        case 203:
        case 4:
        case 5:
            return kTextBoxCancel;
        case 134:
            return dialog.hot_spot_code() == kHotSpotClose ? kTextBoxCancel : kTextBoxOpen;
        default:
            return kTextBoxOpen;
    }
}

TextBoxResult ShowTextBox(std::string_view title, std::string_view text, const WindowColors& colors,
                          char centring, TextBoxKind kind, bool explode,
                          std::uint16_t explode_delay, bool move_region, bool close_box,
                          TextOverflow overflow) {
    DiscardTypeAhead();
    // With at most 17 lines, the box is no more than 21 rows high.
    const BoxText box = break_box_text(text, 17, true, overflow);
    report_box_lines(title, box.lines);
    // Arises only when overflow is not cut. The lines that did fit have been reported by then.
    if (box.too_many) {
        ShowMessageBox(" Error! ", "Attempted to display too many lines.");
        StopProgram(1);
    }
    const int n = static_cast<int>(box.lines.size());
    // The title needs 8 columns beyond its own length: a title of 40 characters makes the box at
    // least 48 wide, even over short text.
    const int w =
        std::max({static_cast<int>(box.longest) + 4, 38, static_cast<int>(title.size()) + 8});
    const int x1 = (platform::kScreenCols - w) / 2 + 1;
    const int y1 = (platform::kScreenRows - (n + 4)) / 2 + 1;
    kit::Dialog dialog;
    CreateDialogBox(dialog, static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1),
                    static_cast<std::uint8_t>(x1 + w - 1), static_cast<std::uint8_t>(y1 + n + 3),
                    colors, title, explode, explode_delay, move_region, close_box);
    add_box_lines(dialog, box.lines, centring);
    add_text_box_buttons(dialog, kind, w, n + 3);
    kit::set_init_status(dialog.status());
    // Checked once, after the lines and buttons have been added, so it covers a failure in either.
    if (dialog.status() != 0) {
        ShowMessageBox(" Error! ", "Could not initialize dialog box!  Error=" +
                                       std::to_string(dialog.status()));
        StopProgram(1);
    }
    TextBoxResult result = kTextBoxOpen;
    while (result == kTextBoxOpen) {
        dialog.process();
        result = text_box_result(dialog);
    }
    dialog.erase();
    // The box is off the screen before the answer is reported; for a plain message this call does
    // nothing.
    report_text_box_answer(title, kind, result);
    return result;
}

}  // namespace shared
