// " Special Features ": the six list switches of an information file and
// the list editor behind each "Edit" button. A list editor shows the list as
// lines of text in a memo window and, when the user agrees to save, splits
// the text back into entries. A list longer than the editor holds (more
// lines, longer lines or more text) is shown read-only, so that saving can
// never cut it.

#include <cstdio>

#include "editor_state.h"
#include "kit/memo.h"
#include "kit/screen_io.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

constexpr int kMaxEntries = 30;
constexpr int kMaxBytes = 3810;
constexpr std::size_t kMemoBufferSize = 1280;
constexpr int kMaxLineLength = kMaxBytes / kMaxEntries;  // 127

class ListEditorMemo : public kit::Memo {
  public:
    void show_status() override;  // ShowMemoStatus
};

// " Line: xxx Column: xxx 100% " on the screen's last row.
void ListEditorMemo::show_status() {
    std::string status = " Line: xxx Column: xxx 100% ";
    auto put_left = [&](std::size_t at, int value) {
        std::string digits = std::to_string(value);
        digits.resize(3, ' ');
        status.replace(at, 3, digits.substr(0, 3));
    };
    put_left(7, line());
    put_left(19, column());
    const std::size_t percent = bytes_used() * 100 / (kMemoBufferSize - 2);
    char fill[8];
    std::snprintf(fill, sizeof fill, "%3zu", percent > 999 ? std::size_t{999} : percent);
    status.replace(23, 3, fill);
    kit::put_text(27, 25, status, 0x07);
}

// Whether the editor can hold the list without losing any of it.
bool fits_editor(const files::EntryList& list) {
    if (list.count() == 0) return true;
    if (list.count() > kMaxEntries) return false;
    std::size_t bytes = 0;
    for (std::int32_t i = 1; i <= list.count(); ++i) {
        const std::string& line = list.line(i);
        if (line.size() > static_cast<std::size_t>(kMaxLineLength)) return false;
        bytes += line.size() + 2;
    }
    // Lines and the CR LF between them fit in the buffer less its two
    // reserved bytes: the sum above counts one CR LF too many.
    return bytes - 2 <= kMemoBufferSize - 2;
}

// The text scanned back into entries: CR ends an entry, LF is ignored,
// Ctrl-Z or the end of the memo's buffer ends the scan.
void rebuild(files::EntryList& list, const std::string& text) {
    list = files::EntryList();
    std::string current;
    for (std::size_t i = 0; i < text.size() && i < kMemoBufferSize; ++i) {
        const char c = text[i];
        if (c == '\x1A') break;
        if (c == '\n') continue;
        if (c == '\r') {
            list.add(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty()) list.add(current);
}

std::string trimmed_title(std::string_view title) {
    std::size_t a = 0, b = title.size();
    while (a < b && title[a] == ' ') ++a;
    while (b > a && title[b - 1] == ' ') --b;
    return std::string(title.substr(a, b - a));
}

}  // namespace

void EditEntryList(std::string_view title, files::EntryList& list, std::uint16_t help_topic) {
    SetStatusText(" ");
    const bool read_only = !fits_editor(list);
    if (read_only) {
        shared::ShowMessageBox(" Information ",
                               "This list is longer than the editor can hold (30 lines of up to "
                               "127 characters).  It is shown read-only and kept as it is.");
    }
    std::string text;
    for (std::int32_t i = 1; i <= list.count(); ++i) text += list.line(i) + "\r\n";
    text += '\x1A';

    ListEditorMemo memo;
    if (!memo.init(9, 8, 72, 18, shared::window_color_set(shared::QuestionColors.data()),
                   kit::kDefaultWindowOptions | kit::kWinFramed,
                   read_only ? text.size() + 2 : kMemoBufferSize)) {
        shared::ShowMessageBox(" Error! ", "Failed to initialize Memo Window!");
        shared::StopProgram(1);
    }
    memo.set_framed(true);
    shared::AddFrameEdges(memo, shared::QuestionColors);
    shared::DecorateWindow(memo, title, shared::QuestionColors, false, 5, true, true, true, true,
                           true, true);
    memo.set_limits(read_only ? 0x7FFF : kMaxEntries, read_only ? 255 : kMaxLineLength);
    memo.set_text(text);
    memo.set_read_only(read_only);
    memo.set_help_index(help_topic);
    for (;;) {
        const std::uint16_t command = memo.run();
        const bool leave =
            command == shared::kCommandCancel || command == shared::kCommandDone ||
            (command == shared::kCommandHotSpot && memo.hot_spot_code() == shared::kHotSpotClose);
        if (!leave) continue;
        if (read_only) break;
        const shared::TextBoxResult answer =
            shared::ShowTextBox(" Information ", "Save " + trimmed_title(title) + "?",
                                shared::QuestionColors, 'C', 3, true, 5, false, true);
        if (answer == shared::kTextBoxCancel) continue;
        if (answer == shared::kTextBoxYes) rebuild(list, memo.text());
        break;
    }
    memo.erase();
    SetStatusText("");
}

void EditSpecialFeatures() {
    files::InformationRecord& r = state().info;
    EditorDialog d;
    init_editor_dialog(d, 18, 5, 63, 19, " Special Features ");
    struct Feature {
        const char* box;
        bool& flag;
        std::uint16_t topic;
        const char* button;
        std::uint16_t command;
        const char* title;
        files::EntryList& list;
        std::uint16_t list_topic;
    };
    Feature features[6] = {
        {"Use Selective E&xtraction", r.SelectiveExtraction, 33, "Edit &1", 206,
         " Selective Extraction Files ", r.ExtractFile, 34},
        {"Use Selective Ex&clusion", r.SelectiveExclusion, 35, "Edit &2", 205,
         " Selective Exclusion Files ", r.ExcludeFile, 36},
        {"Use &IN Commands", r.UseINCommands, 37, "Edit &3", 201, " IN Commands ", r.INCommand, 38},
        {"Use &OUT Commands", r.UseOUTCommands, 39, "Edit &4", 202, " OUT Commands ", r.OUTCommand,
         40},
        {"Use TSR Pr&e Commands", r.UseTSRPreCommands, 41, "Edit &5", 203,
         " TSR Pre-Program Commands ", r.TSRPreProgramCommand, 42},
        {"Use TSR Pos&t Commands", r.UseTSRPostCommands, 43, "Edit &6", 204,
         " TSR Post-Program Commands ", r.TSRPostProgramCommand, 44},
    };
    int boxes[6], buttons[6];
    for (int i = 0; i < 6; ++i) {
        boxes[i] =
            add_check(d, features[i].box, 2 + 2 * i, 2, 30, features[i].topic, features[i].flag);
    }
    // The selective lists work only with PKUNZIP.
    if (r.CompressionType != files::CompressionType::ZIP) {
        d.protect(boxes[0], true);
        d.protect(boxes[1], true);
    }
    for (int i = 0; i < 6; ++i) {
        buttons[i] = add_button(d, features[i].button, 2 + 2 * i, 34, 10, features[i].command,
                                false, features[i].topic);
    }
    add_button(d, "&Done", 14, 18, 10, 3, false);
    check_dialog(d);
    d.changed = [&](EditorDialog& dialog, int) {  // SpecialFeaturesChanged
        for (int i = 0; i < 6; ++i) dialog.protect(buttons[i], !features[i].flag);
        if (dialog.visible()) dialog.redraw();
    };
    d.draw();
    d.changed(d, -1);
    run_dialog(d, [&](std::uint16_t command) {
        for (const Feature& f : features) {
            if (f.command == command) EditEntryList(f.title, f.list, f.list_topic);
        }
    });
    d.erase();
}

}  // namespace editor
