// The pieces every editor dialog is built from: the decoration, fields with
// prompts, clusters, buttons, static texts and the common run loop.

#include "editor_state.h"

#include <algorithm>

#include "files/messages.h"
#include "kit/colors.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace editor {

// The static local is built on the first call and lives until the program ends; each caller gets a
// reference to that one object, so a change made through it is seen by all the others.
EditorState& state() {
    static EditorState s;
    return s;
}

void DecorateDialog(kit::Dialog& dialog, const shared::WindowColors& colors, std::string_view title,
                    bool explode, std::uint16_t explode_delay, bool move_region, bool close_box) {
    shared::FlushKey();
    shared::AddFrameEdges(dialog, colors);
    dialog.set_error_proc(shared::ShowWindowError);
    dialog.set_shadow(true);
    dialog.add_header(title);
    // Without a close box no close hot spot is added here, so run_dialog then ends only on an
    // accept, cancel or done command. The second half of both colour pairs, colors[7], is the
    // monochrome attribute.
    if (close_box) {
        shared::add_close_box(dialog, kit::ColorPair{colors[4], colors[7]},
                              kit::ColorPair{colors[shared::kCloseMarkColor], colors[7]});
    }
    if (move_region) dialog.add_hot_edge(kit::Edge::top, shared::kHotSpotMove);
    if (explode) dialog.set_explode(true, explode_delay);
    dialog.set_flags(0x20);
    dialog.set_dialog_options(0, 0x1E0);
}

// StopProgram comes last because control does not come back from it; callers rely on that and have
// no error path after the call.
void fail_dialog() {
    shared::ShowMessageBox(" Error! ", "Could not initialize dialog box!");
    shared::StopProgram(1);
}

// Call it once the controls are in: the add functions below return without looking at the dialog's
// status, so this one test stands for them all.
void check_dialog(const kit::Dialog& dialog) {
    if (dialog.status() != 0) fail_dialog();
}

void init_editor_dialog(kit::Dialog& dialog, int x1, int y1, int x2, int y2,
                        std::string_view title) {
    const shared::WindowColors& c = shared::MainColors;
    if (!dialog.init(x1, y1, x2, y2, shared::window_color_set(c.data()),
                     shared::dialog_color_set(c.data()),
                     kit::kDefaultWindowOptions | kit::kWinFramed)) {
        fail_dialog();
    }
    DecorateDialog(dialog, c, title, true, 5, true, true);
}

int add_string(kit::Dialog& dialog, std::string_view prompt, int prompt_row, int prompt_col,
               int row, int col, int width, std::size_t max_length, char picture,
               std::uint16_t help, std::string& variable) {
    // A field holds at least what its variable holds: a value read from a
    // file that is longer than the field's own limit is never cut by a visit.
    auto field = std::make_unique<kit::StringField>(variable, std::max(max_length, variable.size()),
                                                    picture);
    field->place(row, col, width);
    field->set_prompt(std::string(prompt), prompt_row, prompt_col);
    field->set_help_index(help);
    return dialog.add_control(std::move(field));
}

kit::RadioCluster& add_radio(kit::Dialog& dialog, std::string_view prompt, int prompt_row,
                             int prompt_col, int row, int col, int width, int height,
                             std::uint16_t help, std::uint8_t& variable, int* index) {
    auto cluster = std::make_unique<kit::RadioCluster>(variable);
    // Taken before the move below empties the pointer. The cluster itself stays where it is, owned
    // by the dialog, so the reference holds only as long as the dialog keeps it.
    kit::RadioCluster& ref = *cluster;
    cluster->place(row, col, width, height);
    if (!prompt.empty()) cluster->set_prompt(std::string(prompt), prompt_row, prompt_col);
    cluster->set_help_index(help);
    const int i = dialog.add_control(std::move(cluster));
    if (index != nullptr) *index = i;
    return ref;
}

// Unlike add_radio this takes no variable: each item added to the returned cluster brings its own
// bool.
kit::CheckCluster& add_checks(kit::Dialog& dialog, std::string_view prompt, int prompt_row,
                              int prompt_col, int row, int col, int width, int height,
                              std::uint16_t help, int* index) {
    auto cluster = std::make_unique<kit::CheckCluster>();
    kit::CheckCluster& ref = *cluster;
    cluster->place(row, col, width, height);
    if (!prompt.empty()) cluster->set_prompt(std::string(prompt), prompt_row, prompt_col);
    cluster->set_help_index(help);
    const int i = dialog.add_control(std::move(cluster));
    if (index != nullptr) *index = i;
    return ref;
}

int add_check(kit::Dialog& dialog, std::string_view label, int row, int col, int width,
              std::uint16_t help, bool& flag) {
    int index = -1;
    // The empty prompt makes add_checks skip set_prompt, so the prompt position passed here has no
    // effect.
    kit::CheckCluster& c = add_checks(dialog, "", row, col, row, col, width, 1, help, &index);
    c.add_item(std::string(label), 1, 1, flag);
    return index;
}

int add_button(kit::Dialog& dialog, std::string_view label, int row, int col, int width,
               std::uint16_t command, bool is_default, std::uint16_t help) {
    auto button =
        std::make_unique<kit::PushButton>(std::string(label), row, col, width, command, is_default);
    button->set_help_index(help);
    return dialog.add_control(std::move(button));
}

void add_static(kit::Dialog& dialog, int row, int col, std::string_view text, std::uint8_t attr) {
    dialog.add_control(std::make_unique<kit::StaticText>(
        row, col, std::string(text), kit::ColorPair{attr, kit::mono_attribute(attr)}));
}

bool closed_by_close_box(const kit::Dialog& dialog) {
    return dialog.hot_spot_code() == shared::kHotSpotClose;
}

// The dialog is left undisposed on return, so a caller may run it again after a failed write, and
// must erase it itself.
bool run_dialog(kit::Dialog& dialog, const std::function<void(std::uint16_t)>& other) {
    for (;;) {
        dialog.process();
        const std::uint16_t c = dialog.last_command();
        if (c == shared::kCommandAccept) return true;
        if (c == shared::kCommandCancel || c == shared::kCommandDone) return false;
        if ((c == shared::kCommandHotSpot || c == shared::kCommandMouse) &&
            closed_by_close_box(dialog)) {
            return false;
        }
        // Mouse and hot-spot commands that did not hit the close box are dropped here. An empty
        // handler must be tested for, since calling an empty std::function throws.
        if (c != shared::kCommandHotSpot && c != shared::kCommandMouse && other) other(c);
    }
}

// Callers commit only on true: EditCleanupPassword copies its changed record into the shared
// settings after a successful write, so a failed one leaves them as they were.
bool report_write(std::int16_t dos_error, const std::string& dos_path) {
    if (dos_error == 0) return true;
    shared::ShowTextBox(" Error! ", files::WriteFailureText(dos_path, dos_error),
                        shared::QuestionColors, 'C', 1, false, 0, false, true,
                        shared::TextOverflow::cut);
    return false;
}

}  // namespace editor
