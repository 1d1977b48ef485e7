// Message, question and text boxes: geometry, colours, results and limits.
#include "shared/message_boxes.h"

#include <gtest/gtest.h>

#include "../../kit/kit_harness.h"
#include "kit/controls.h"
#include "kit/status.h"
#include "shared/window_colors.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;
using kit_test::run_child;

// The box is centred on an 80-column screen: (80 - 34) / 2 leaves 23 columns on the left, the last
// of them taken by the frame. The interior so starts at 24, and ten characters start at 24 + (34 -
// 10) / 2 = 36.
TEST(MessageBox, OneWordGivesA34ColumnBoxWithTheWordCentred) {
    // The key script has to be in place before the box is shown. One frame is kept per read of
    // input, so a single Enter must leave exactly one.
    Headless h("Enter");
    shared::ShowMessageBox(" Information ", "0123456789");
    const auto frames = h.frames();
    ASSERT_EQ(frames.size(), 1u);
    const Frame& f = frames[0];
    // Interior columns 24-57, rows 11-15; double frame one cell outside.
    EXPECT_EQ(f.ch(23, 10), 0xC9);
    EXPECT_EQ(f.ch(58, 10), 0xBB);
    EXPECT_EQ(f.ch(23, 16), 0xC8);
    EXPECT_EQ(f.ch(58, 16), 0xBC);
    EXPECT_EQ(f.ch(23, 12), 0xBA);
    EXPECT_EQ(f.span(36, 12, 10), "0123456789");
    // Close box: brackets in the frame colour, the mark bright green on grey.
    EXPECT_EQ(f.span(25, 10, 3), "[\xFE]");
    EXPECT_EQ(f.at(25, 10), 0x7F);
    EXPECT_EQ(f.at(26, 10), 0x7A);
    // Title centred on the top line.
    int col = 0, row = 0;
    ASSERT_TRUE(f.find(" Information ", col, row));
    EXPECT_EQ(row, 10);
    // The frame is 36 wide (34 plus both edges) and the title 13 with its blanks. Integer division
    // gives 23 + 11 = 34, so the odd column goes to the right of the title.
    EXPECT_EQ(col, 23 + (36 - 13) / 2);
    // The button on the interior's last row but one, column (34 - 9) div 2 + 1.
    EXPECT_EQ(f.span(36, 14, 8), "   Ok   ");
    // The mask drops the background half of the attribute, so only the letter's own colour is
    // checked.
    EXPECT_EQ(f.at(40, 14) & 0x0F, 0x04);  // hot letter "k"
    // Shadow: two columns right, one row down, dimmed.
    EXPECT_EQ(f.at(59, 11), 0x08);
    EXPECT_EQ(f.at(60, 16), 0x08);
    EXPECT_EQ(f.at(25, 17), 0x08);
}

TEST(MessageBox, KeepsAtMost252CharactersInFourLines) {
    std::string text;
    while (text.size() < 300) text += "word ";
    // Sixty times "word " is already 300 characters, well past the limit of 4 * 63 = 252.
    text.resize(300);
    auto dialog = shared::CreateMessageDialog(
        text, " T ", shared::window_color_set(shared::MessageColors.data()),
        shared::dialog_color_set(shared::MessageColors.data()));
    ASSERT_NE(dialog, nullptr);
    // The dialog holds nothing but its text lines at this stage, which lets the loop below treat
    // each control as a line.
    ASSERT_EQ(dialog->control_count(), 4);
    std::size_t shown = 0, longest = 0;
    for (int i = 0; i < 4; ++i) {
        auto* line = dynamic_cast<kit::StaticText*>(dialog->control(i));
        ASSERT_NE(line, nullptr);
        EXPECT_LE(line->text().size(), 63u);
        EXPECT_EQ(line->col(), 3);
        EXPECT_EQ(line->row(), i + 2);
        shown += line->text().size();
        longest = std::max(longest, line->text().size());
    }
    EXPECT_LE(shown, 252u);
    // The lower bound catches lines broken far too early: an average of 50 characters a line or
    // less would fail.
    EXPECT_GT(shown, 200u);
    EXPECT_EQ(dialog->height(), 8);
    // Text from column 3 has two free columns before it. The 4 in the width leaves two more after
    // the longest line.
    EXPECT_EQ(dialog->width(), static_cast<int>(longest) + 4);
}

// In a 34-column box the close box covers columns 25 to 27, so the click at 25 lands on its left
// bracket rather than on the mark.
TEST(MessageBox, EndsOnEveryButtonKeyAndTheCloseBox) {
    // A click is two reads: the press and the release.
    const std::pair<const char*, std::size_t> keys[] = {
        {"Enter", 1}, {"Esc", 1}, {"Ctrl+Enter", 1}, {"Click(25,10)", 2}, {"\"k\"", 1}};
    for (const auto& [k, reads] : keys) {
        // The two spare Enters keep a box that ignored its first key from running out of script.
        // It would then end later and show up as a higher frame count.
        Headless h(std::string(k) + " Enter Enter");
        shared::ShowMessageBox(" Error! ", "Short");
        // The first key (or click) ended the box.
        EXPECT_EQ(h.frames().size(), reads) << k;
    }
}

// The result is the number of the button, counted from 1. Esc and the close box give 2, the same
// as the second button, so a caller cannot tell them from a No.
TEST(AskChoice, ResultsOfButtonsKeysAndCloseBox) {
    struct Case {
        const char* keys;
        std::uint8_t result;
        std::size_t waits;
    };
    const Case cases[] =
        {
            {"Enter", 1, 1},
            {"Esc", 2, 1},
            {"Tab Enter", 2, 2},
            {"Alt+N", 2, 1},
            {"\"y\"", 1, 1},
            {"Click(25,10)", 2, 2},
            {"Ctrl+Enter Enter", 1, 2},  // command 5 keeps the question open
            {"Click(36,14)", 1, 2},
            {"Click(49,14)", 2, 2},  // a click is two reads
        };
    for (const Case& c : cases) {
        Headless h(c.keys);
        EXPECT_EQ(shared::AskChoice(" Warning ", "Are you sure you want to exit?", "&Yes", "&No"),
                  c.result)
            << c.keys;
        // The count proves which key gave the answer. Without it, a Ctrl+Enter that wrongly ended
        // the question would still pass, as its result could also be 1.
        EXPECT_EQ(h.frames().size(), c.waits) << c.keys;
    }
}

// Headless, a question that no key script answered (none given, or used up)
// says on standard error which answer was taken; a key from the script, or
// a box that asks nothing, adds no such line.
TEST(AskChoice, AnAnswerNoScriptGaveIsReported) {
    struct Case {
        const char* keys;  // nullptr: TUVK_KEYS not set at all
        int kind;          // 0: AskChoice; else a text box of this kind
        const char* said;  // "" for no answer line
    };
    // An empty script and a missing one are different cases with different wording. Kind 1 has a
    // single button, so even without a script it reports no answer.
    const Case cases[] = {
        {nullptr, 0, "Warning: answered No (no key script: TUVK_KEYS is not set)\n"},
        {"", 0, "Warning: answered No (the key script "},
        {"Enter", 0, ""},
        {nullptr, 2, "T: answered Esc (no key script: TUVK_KEYS is not set)\n"},
        {nullptr, 3, "T: answered Cancel (no key script"},
        {"Tab Enter", 2, ""},
        {nullptr, 1, ""},
    };
    for (const Case& c : cases) {
        // Headless comes first because it sets up a key script of its own. Taking the variable
        // away before this line would have no effect on the case.
        Headless h(c.keys == nullptr ? "" : c.keys);
        if (c.keys == nullptr) {
            ::unsetenv("TUVK_KEYS");
            platform::reload_screen_settings();
        }
        // Capturing starts only after the set-up, so the text holds what the box wrote and nothing
        // else. Each capture must be ended by GetCapturedStderr before the next case starts one.
        testing::internal::CaptureStderr();
        if (c.kind == 0) {
            shared::AskChoice(" Warning ", "Are you sure you want to exit?", "&Yes", "&No");
        } else {
            shared::ShowTextBox(" T ", "text", shared::QuestionColors, 'C',
                                static_cast<shared::TextBoxKind>(c.kind), false, 0, true, true);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string label = std::string(c.keys == nullptr ? "(none)" : c.keys) + " kind " +
                                  std::to_string(c.kind) + ":\n" + said;
        if (*c.said == '\0') {
            EXPECT_EQ(said.find("answered"), std::string::npos) << label;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << label;
        }
        // The question itself comes first, as its own line.
        EXPECT_EQ(said.rfind(c.kind == 0 ? "Warning: Are you sure" : "T: text\n", 0), 0u) << label;
    }
}

TEST(AskChoice, HasTwoToneSingleFrameAndButtonsTwelveApart) {
    Headless h("Enter");
    shared::AskChoice(" Warning ", "Sure?", "&Yes", "&No");
    // The frame is copied, so it does not depend on how long the list from frames() lives. at()
    // throws on an empty list, where an index would be undefined.
    const Frame f = h.frames().at(0);
    // Box 34 wide: frame columns 23-58, rows 10-16.
    EXPECT_EQ(f.ch(23, 10), 0xDA);
    EXPECT_EQ(f.at(23, 10), 0x7F);  // light top-left
    EXPECT_EQ(f.ch(58, 10), 0xBF);
    EXPECT_EQ(f.at(58, 10), 0x70);  // dark upper-right
    EXPECT_EQ(f.ch(23, 16), 0xC0);
    EXPECT_EQ(f.at(23, 16), 0x7F);  // light lower-left
    EXPECT_EQ(f.ch(40, 16), 0xC4);
    EXPECT_EQ(f.at(40, 16), 0x70);  // dark bottom
    EXPECT_EQ(f.at(58, 12), 0x70);  // dark right
    // Two 8-wide buttons with a gap of 4 take 20 columns. That leaves (34 - 20) / 2 = 7 on each
    // side: 24 + 7 = 31 for the first and 12 more for the second.
    EXPECT_EQ(f.span(31, 14, 8), "  Yes   ");
    EXPECT_EQ(f.span(43, 14, 8), "   No   ");
    // The first button is the default (and current) one.
    EXPECT_NE(f.at(31, 14), f.at(43, 14));
}

// ---- Text boxes -------------------------------------------------------------------

TEST(TextBox, BreaksTextIntoLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string p130(130, 'x');
    // The NUL case gives its length of 9 explicitly, since a plain literal would end at the NUL
    // and never carry the tail. In the last case the first 63 of 70 blanks trim to an empty line,
    // and the other 7 are trimmed off in front of the "z".
    const Case cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"two CRs give an empty line", "a\r\rb", {"a", "", "b"}},
        {"130 without a blank", p130, {std::string(63, 'x'), std::string(63, 'x'), "xxxx"}},
        {"CR then NUL: no extra line", std::string("end\r\0tail", 9), {"end"}},
        {"empty text", "", {""}},
        {"Ctrl-Z ends", "shown\x1Ahidden", {"shown"}},
        {"blanks trimmed", "   padded   \r", {"padded"}},
        {"long blank runs", std::string(70, ' ') + "z", {"", "z"}},
    };
    for (const Case& c : cases) {
        // Even with stop_program this call returns normally and only reports through too_many, so
        // the limit can be tested without a child process.
        const shared::BoxText box =
            shared::break_box_text(c.text, 17, true, shared::TextOverflow::stop_program);
        EXPECT_EQ(box.lines, c.lines) << c.name;
        EXPECT_FALSE(box.too_many) << c.name;
    }
}

TEST(TextBox, SeventeenLinesFitAndAFurtherParagraphIsTooMany) {
    std::string seventeen;
    // The CR after the seventeenth line ends that line and does not open an eighteenth.
    for (int i = 0; i < 17; ++i) seventeen += "line\r";
    auto box = shared::break_box_text(seventeen, 17, true, shared::TextOverflow::stop_program);
    EXPECT_EQ(box.lines.size(), 17u);
    EXPECT_FALSE(box.too_many);
    box = shared::break_box_text(seventeen + "more", 17, true, shared::TextOverflow::stop_program);
    EXPECT_TRUE(box.too_many);
    // A paragraph that itself runs past line 17 is cut there.
    box = shared::break_box_text(std::string(16 * 63, 'a') + std::string(200, 'b'), 17, true,
                                 shared::TextOverflow::stop_program);
    // The 16 * 63 characters fill 16 lines and the 200 more would need 4, making 20. Only the
    // first of those 4 is kept, and too_many stays false because no new paragraph was refused.
    EXPECT_EQ(box.lines.size(), 17u);
    EXPECT_FALSE(box.too_many);
    // Outside data: cut to the lines with "..." at the end.
    box = shared::break_box_text(seventeen + "more\rand more", 17, true, shared::TextOverflow::cut);
    EXPECT_EQ(box.lines.size(), 17u);
    // A short last line just gets the dots added: 4 + 3 characters fit well within 63.
    EXPECT_EQ(box.lines.back(), "line...");
    box = shared::break_box_text(std::string(20 * 63, 'c'), 17, true, shared::TextOverflow::cut);
    // A full line has no room for the dots, so it gives up its last three characters: 60 + 3 = 63.
    EXPECT_EQ(box.lines.back(), std::string(60, 'c') + "...");
}

TEST(TextBox, GeometryAndButtons) {
    struct Case {
        std::string title;
        shared::TextBoxKind kind;
        int width;
        std::vector<std::pair<int, std::string>> buttons;  // interior column, label
    };
    const Case cases[] = {
        {" T ", 2, 38, {{10, "  Yes   "}, {22, "   No   "}}},
        {std::string(40, 'L'), 2, 48, {{15, "  Yes   "}, {27, "   No   "}}},
        {" T ", 3, 38, {{4, "  Yes   "}, {16, "   No   "}, {28, " Cancel "}}},
        {" T ", 1, 38, {{15, "   Ok   "}}},
    };
    for (const Case& c : cases) {
        Headless h("Esc");
        // Esc gives 3 for each kind, also for those that have no third button.
        EXPECT_EQ(shared::ShowTextBox(c.title, "0123456789", shared::QuestionColors, 'L', c.kind,
                                      false, 0, true, true),
                  3);
        const Frame f = h.frames().at(0);
        // A width of 38 gives x1 = 22 and a width of 48, from the 40-character title, gives 17.
        // The frame lies one cell outside, at x1 - 1 and x1 + width.
        const int x1 = (80 - c.width) / 2 + 1;
        // One line: interior rows 11-15, the line centred on row 2.
        EXPECT_EQ(f.ch(x1 - 1, 10), 0xDA) << c.width;
        EXPECT_EQ(f.ch(x1 + c.width, 16), 0xD9) << c.width;
        // A single line is centred even though 'L' was passed; that setting shows only with
        // several lines.
        EXPECT_EQ(f.span(x1 + (c.width - 10) / 2, 12, 10), "0123456789");
        for (const auto& [col, label] : c.buttons) {
            // Interior columns count from 1, hence the - 1. In the 38-wide box Yes at column 10
            // lands on screen column 22 + 10 - 1 = 31.
            EXPECT_EQ(f.span(x1 + col - 1, 14, 8), label) << c.width << " " << label;
        }
        // Two-tone edges from the caller's record.
        EXPECT_EQ(f.at(x1 + c.width, 10), 0x70);
        EXPECT_EQ(f.at(x1 - 1, 10), 0x7F);
        EXPECT_EQ(f.at(x1 + 2, 10), 0x7A);  // the close mark
    }
}

TEST(TextBox, SeveralLinesAreCentredOrStartAtColumnThree) {
    for (char centring : {'C', 'L'}) {
        Headless h("Esc");
        shared::ShowTextBox(" T ", "ab\rabcdef\r", shared::QuestionColors, centring, 1, false, 0,
                            false, false);
        const Frame f = h.frames().at(0);
        // Width 38, interior from column 22; two lines: rows 10 to 15.
        if (centring == 'C') {
            // Each line is centred by itself: (38 - 2) / 2 = 18 and (38 - 6) / 2 = 16 columns in
            // from the interior's left edge.
            EXPECT_EQ(f.span(22 + 18, 11, 2), "ab");
            EXPECT_EQ(f.span(22 + 16, 12, 6), "abcdef");
        } else {
            EXPECT_EQ(f.span(24, 11, 2), "ab");
            EXPECT_EQ(f.span(24, 12, 6), "abcdef");
        }
    }
}

TEST(TextBox, ResultsOfButtonsAndKeys) {
    struct Case {
        shared::TextBoxKind kind;
        const char* keys;
        shared::TextBoxResult result;
    };
    // Here Ctrl+Enter ends the box with 3, while AskChoice stays open on it. Column 24 is the
    // close mark of a 38-wide box, whose frame starts at column 21.
    const Case cases[] = {
        {1, "Enter", 1},         {2, "Enter", 1}, {2, "Tab Enter", 2},
        {3, "Tab Tab Enter", 3}, {3, "Esc", 3},   {2, "Ctrl+Enter", 3},
        {2, "Alt+N", 2},         {3, "\"c\"", 3}, {2, "Click(24,10)", 3},
        {1, "Click(36,14)", 1},
    };
    for (const Case& c : cases) {
        Headless h(c.keys);
        EXPECT_EQ(shared::ShowTextBox(" T ", "text", shared::QuestionColors, 'C', c.kind, false, 0,
                                      true, true),
                  c.result)
            << int(c.kind) << " " << c.keys;
    }
}

TEST(TextBox, TooManyLinesStopsTheProgram) {
    std::string text;
    for (int i = 0; i < 18; ++i) text += "line\r";
    // Stopping ends the whole process, so the call runs in a child; in this process it would take
    // the test runner down with it. The Enter answers the error box.
    const auto run = run_child("Enter", [&] {
        shared::ShowTextBox(" T ", text, shared::QuestionColors, 'L', 1, false, 0, false, false);
        // Reached only if the box accepted 18 lines, and the check for exit code 1 then fails.
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Attempted to display too many lines."));
    EXPECT_TRUE(run.frames[0].contains(" Error! "));
}

TEST(TextBox, CreationFailuresStopTheProgram) {
    auto run = run_child("Enter", [] {
        // The failure is set inside the child, so it cannot leak into later tests. It hits one
        // creation only: the error box that follows must still open to show the message.
        kit::fail_next_creation(8);
        shared::ShowTextBox(" T ", "x", shared::QuestionColors, 'L', 1, false, 0, false, false);
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Init error: 8"));

    run = run_child("Enter", [] {
        // Now the window itself opens and adding a control fails, which has a message of its own.
        kit::fail_next_control(8);
        shared::ShowTextBox(" T ", "x", shared::QuestionColors, 'L', 1, false, 0, false, false);
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Could not initialize dialog box!  Error=8"));
}

}  // namespace
