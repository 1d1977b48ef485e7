// Static texts, labels, push buttons and the list control.
#include "kit/controls.h"

#include "kit/commands.h"
#include "kit/pick_list.h"
#include "kit/screen_io.h"

namespace kit {

// ---- StaticText ----------------------------------------------------------------

StaticText::StaticText(int row, int col, std::string text, ColorPair colors)
    : m_text(std::move(text)), m_colors(colors) {
    // Measures the member, since the parameter has already been moved from.
    place(row, col, static_cast<int>(m_text.size()));
}

void StaticText::draw(Dialog& dialog, bool) {
    // Static text stays inside the interior: what passes the right edge is cut.
    dialog.write_text(m_col, m_row, m_text, screen_attr(m_colors));
}

// ---- Label ---------------------------------------------------------------------

Label::Label(int row, int col, std::string text, int target)
    : m_text(std::move(text)), m_target(target) {
    // The width is that of the shown text, without the "&" marker.
    place(row, col, static_cast<int>(label_text(m_text).size()));
}

void Label::draw(Dialog& dialog, bool) {
    // A label takes no highlight of its own; it lights up while the control it names is the
    // current one.
    const bool target_current = dialog.current_index() == m_target;
    const std::uint8_t attr = dialog.dialog_attr(target_current ? kDlgSelPrompt : kDlgPrompt);
    put_label(dialog.screen_col(m_col), dialog.screen_row(m_row), m_text, attr,
              dialog.dialog_attr(kDlgHot));
}

char Label::hot_key() const {
    return label_hot_letter(m_text);
}

// The label's hot key thus leads to the control at index m_target.
void Label::activate(Dialog& dialog) {
    dialog.focus_control(m_target);
}

// ---- PushButton ----------------------------------------------------------------

PushButton::PushButton(std::string label, int row, int col, int width, std::uint16_t command,
                       bool is_default)
    : m_label(std::move(label)), m_command(command), m_default(is_default) {
    place(row, col, width);
}

void PushButton::draw(Dialog& dialog, bool current) {
    int offset = kDlgButton;
    // Later tests override earlier ones: protected beats current, and current beats default.
    if (m_default) offset = kDlgDefaultButton;
    if (current) offset = kDlgSelButton;
    if (m_protected) offset = kDlgProtected;
    const std::uint8_t attr = dialog.dialog_attr(offset);
    const int sc = dialog.screen_col(m_col);
    const int sr = dialog.screen_row(m_row);
    // Paints the full width first, so the cells beside a shorter label get the button's colour
    // too.
    fill_rect(sc, sr, sc + m_width - 1, sr, ' ', attr);
    const int length = static_cast<int>(label_text(m_label).size());
    // Centres the label, with an odd spare cell going to the right: width 9 and length 2 start at
    // offset 3, leaving 4 cells after it. A label as wide as the button or wider starts at its
    // left edge.
    const int start = length >= m_width ? 0 : (m_width - length) / 2;
    put_label(sc + start, sr, m_label, attr, m_protected ? attr : dialog.dialog_attr(kDlgHot));
}

void PushButton::handle_press(Dialog& dialog, int, int) {
    // The command is issued only after the wait ends, so whatever it opens does not meet the
    // release of this click.
    wait_mouse_release();
    activate(dialog);
}

bool PushButton::handle_key(Dialog& dialog, std::uint16_t key, std::uint16_t) {
    if ((key & 0xFF) == ' ') {
        activate(dialog);
        return true;
    }
    return false;
}

char PushButton::hot_key() const {
    return label_hot_letter(m_label);
}

// Mouse and space bar both end here, so the dialog gets the same command either way.
void PushButton::activate(Dialog& dialog) {
    dialog.press_button(m_command);
}

// ---- ListControl ---------------------------------------------------------------

ListControl::ListControl(PickList& list) : m_list(&list) {}

void ListControl::draw(Dialog&, bool current) {
    // Focus is set before painting so that the list is painted with its new state.
    m_list->set_focused(current);
    m_list->paint();
}

bool ListControl::handle_key(Dialog&, std::uint16_t key, std::uint16_t) {
    // The command the dialog passed in is ignored: the key is looked up again in the pick-list
    // table, so bindings changed there apply to lists inside dialogs as well.
    return m_list->handle_key(key, pick_commands().command_for(key));
}

void ListControl::handle_press(Dialog&, int col, int row) {
    m_list->press(col, row);
}

bool ListControl::contains(const Dialog&, int col, int row) const {
    // The list's own rectangle decides, with all four edges included.
    return col >= m_list->x1() && col <= m_list->x2() && row >= m_list->y1() && row <= m_list->y2();
}

void ListControl::shift_by(int dcol, int drow) {
    // The list keeps its own coordinates, so it must be shifted along or drawing and hit tests
    // would use the old place.
    m_list->shift_window(dcol, drow);
}

void ListControl::activate(Dialog&) {}

void ListControl::on_enter_key(Dialog&) {
    m_list->select();
}

}  // namespace kit
