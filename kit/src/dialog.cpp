/*
 * Runs a modal dialog over a list of owned controls. process() repeats one cycle until m_done is
 * set: enter the current control, draw, place the cursor, read one event, and route it to the
 * mouse or key handler. Those handlers change m_current, hand input to the control, or call
 * finish_with(), which ends the loop. A control takes up its variable in enter() and gives it back
 * in leave(), which may refuse. m_entered records whether enter() has run for the current control,
 * and m_next_field is a one-time redirect that overrides the next focus change.
 */
#include "kit/dialog.h"

#include <new>

#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/screen_io.h"
#include "kit/status.h"
#include "platform/dos_text.h"
#include "platform/screen.h"

namespace kit {

// ---- Control defaults ----------------------------------------------------------

bool Control::handle_key(Dialog&, std::uint16_t, std::uint16_t) {
    return false;
}
void Control::handle_press(Dialog&, int, int) {}

// Control positions are relative to the dialog, so they are converted to screen positions first.
// The far edges are excluded: a control at screen column 10 with width 3 covers columns 10 to 12.
bool Control::contains(const Dialog& dialog, int col, int row) const {
    const int c = dialog.screen_col(m_col);
    const int r = dialog.screen_row(m_row);
    return col >= c && col < c + m_width && row >= r && row < r + m_height;
}

void Control::enter(Dialog&) {}
// Returning true lets the focus move on. An override returns false to keep the focus, as
// NumberField does for a number out of range.
bool Control::leave(Dialog&) {
    return true;
}
char Control::hot_key() const {
    return label_hot_letter(m_prompt);
}
void Control::activate(Dialog&) {}

void Control::set_prompt(std::string text, int row, int col) {
    m_prompt = std::move(text);
    m_prompt_row = row;
    m_prompt_col = col;
}

// Width and height are held at 1 or more. EntryField converts the width to an unsigned size when
// scrolling, where a negative width would become a huge number.
void Control::place(int row, int col, int width, int height) {
    m_row = row;
    m_col = col;
    m_width = width < 1 ? 1 : width;
    m_height = height < 1 ? 1 : height;
}

// Protection outranks being current when the colour is chosen. A protected control also draws its
// hot letter in the plain prompt colour, in keeping with find_hot_key(), which skips such
// controls.
void Control::draw_prompt(Dialog& dialog, bool current) const {
    if (m_prompt.empty() || m_hidden) return;
    const int offset = m_protected ? kDlgProtected : current ? kDlgSelPrompt : kDlgPrompt;
    const std::uint8_t attr = dialog.dialog_attr(offset);
    put_label(dialog.screen_col(m_prompt_col), dialog.screen_row(m_prompt_row), m_prompt, attr,
              m_protected ? attr : dialog.dialog_attr(kDlgHot));
}

// ---- Dialog --------------------------------------------------------------------

Dialog::Dialog() = default;
Dialog::~Dialog() = default;

// Initialising again drops the previous controls, so indexes returned by earlier add_control()
// calls no longer apply.
bool Dialog::init(int x1, int y1, int x2, int y2, const WindowColorSet& window_colors,
                  const DialogColorSet& dialog_colors, std::uint32_t window_options) {
    m_dialog_colors = dialog_colors;
    m_controls.clear();
    m_current = -1;
    m_static_colors = window_pair(window_colors, kWinText);
    return RawWindow::init(x1, y1, x2, y2, window_colors, window_options);
}

// Takes ownership and returns the control's index, or -1 with the status set. On failure the
// control is destroyed with the parameter, so the caller must not keep a raw pointer to it.
int Dialog::add_control(std::unique_ptr<Control> control) {
    std::uint16_t forced = 0;
    if (take_control_failure(forced)) {
        set_status(forced);
        return -1;
    }
    if (!control) {
        set_status(kStatusOutOfMemory);
        return -1;
    }
    try {
        m_controls.push_back(std::move(control));
    } catch (const std::bad_alloc&) {
        set_status(kStatusOutOfMemory);
        return -1;
    }
    return control_count() - 1;
}

Control* Dialog::control(int index) {
    return index >= 0 && index < control_count() ? m_controls[index].get() : nullptr;
}

const Control* Dialog::control(int index) const {
    return index >= 0 && index < control_count() ? m_controls[index].get() : nullptr;
}

// Where controls overlap, the one added first wins. Protected controls are still found, because
// handle_mouse_press() has its own rules for them.
int Dialog::control_at(int col, int row) const {
    for (int i = 0; i < control_count(); ++i) {
        const Control* c = m_controls[i].get();
        if (!c->hidden() && c->contains(*this, col, row)) return i;
    }
    return -1;
}

// An index out of range is ignored. If the current control becomes protected, process() moves on
// at its next pass without calling leave().
void Dialog::protect(int index, bool on) {
    if (Control* c = control(index)) c->set_protected(on);
}

// The current control may refuse to be left, and then the focus stays put. The new control's
// enter() runs later, through enter_current().
void Dialog::focus_control(int index) {
    const Control* c = control(index);
    if (c == nullptr || !c->can_focus()) return;
    move_to_control(index);
}

void Dialog::report_error(std::uint16_t code, const std::string& message) {
    if (m_error) {
        m_error(0, code, message);
    } else {
        platform::beep();
    }
}

void Dialog::shift_by(int dcol, int drow) {
    RawWindow::shift_by(dcol, drow);
    for (auto& c : m_controls) c->shift_by(dcol, drow);
}

void Dialog::draw_contents() {
    RawWindow::draw_contents();
    draw_controls();
}

void Dialog::draw_controls() {
    for (int i = 0; i < control_count(); ++i) {
        Control* c = m_controls[i].get();
        if (c->hidden()) continue;
        c->draw(*this, i == m_current);
    }
}

// Tries each control once, starting beside from and ending at from itself, so a lone focusable
// control finds itself again. The second modulo handles negative steps: with 3 controls, going
// back from 0 gives (-1 % 3 + 3) % 3 = 2. Starting from -1 with step 1 begins at control 0.
int Dialog::next_focusable(int from, int step) const {
    const int n = control_count();
    if (n == 0) return -1;
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + step) % n + n) % n;
        if (m_controls[i]->can_focus()) return i;
    }
    return -1;
}

// A cluster matches on its own prompt letter or on a letter of one of its items. The caller has to
// work out which of the two it was.
int Dialog::find_hot_key(char letter) const {
    if (letter == 0) return -1;
    for (int i = 0; i < control_count(); ++i) {
        const Control* c = m_controls[i].get();
        if (c->hidden() || c->is_protected()) continue;
        if (c->hot_key() == letter) return i;
        const auto* cluster = dynamic_cast<const Cluster*>(c);
        if (cluster != nullptr && cluster->has_hot_letter(letter)) return i;
    }
    return -1;
}

int Dialog::default_button() const {
    for (int i = 0; i < control_count(); ++i) {
        const auto* b = dynamic_cast<const PushButton*>(m_controls[i].get());
        if (b != nullptr && b->is_default() && b->can_focus()) return i;
    }
    return -1;
}

// Returns false only if the current control refuses to be left. True does not mean that index is
// now current, since m_next_field may have redirected the move, so callers compare m_current with
// their target before acting on it.
bool Dialog::move_to_control(int index) {
    if (index == m_current) return true;
    if (Control* c = current_control()) {
        if (!c->leave(*this)) return false;
        if (m_post_edit) m_post_edit(*this);
        after_edit();
    }
    if (m_next_field >= 0) {
        index = m_next_field;
        m_next_field = -1;
    }
    m_current = index;
    // Clearing this makes enter_current() run the pre-edit hook and enter() for the new control.
    m_entered = false;
    return true;
}

void Dialog::finish_with(std::uint16_t command) {
    m_last_command = command;
    // Cancel and quit skip leave(), so an unfinished edit is not written to its variable and an
    // invalid number cannot hold the dialog open.
    if (command == kCmdCancel || command == kCmdQuit) {
        m_done = true;
        return;
    }
    if (Control* c = current_control()) {
        if (!c->leave(*this)) {
            m_last_command = kCmdNone;
            return;
        }
        if (m_post_edit) m_post_edit(*this);
    }
    after_edit();
    if (m_next_field >= 0) {
        m_current = m_next_field;
        m_next_field = -1;
        m_entered = false;
    }
    // The member is tested rather than the parameter, so the dialog stays open if the command was
    // reset to kCmdNone during the post-edit steps.
    if (m_last_command != kCmdNone) {
        m_done = true;
    } else if (Control* c = current_control()) {
        // Staying: the control is current again and takes up its variable.
        c->enter(*this);
        m_entered = true;
    }
}

void Dialog::place_cursor() {
    auto* field = dynamic_cast<EntryField*>(current_control());
    if (field != nullptr && !field->hidden()) {
        show_cursor(field->cursor_screen_col(*this), screen_row(field->row()));
    } else {
        hide_cursor();
    }
}

// Returns true when the press was used. The command is set only for hot regions other than the
// move region, and the caller passes it to finish_with().
bool Dialog::handle_mouse_press(std::uint16_t& command, int col, int row) {
    const std::uint8_t code = hot_region_at(col, row);
    if (code != 0) {
        m_hot_code = press_hot_region(col, row);
        if (code == kHotClose) {
            command = kCmdCancel;
        } else if (code != kHotMove) {
            command = kCmdHotSpot;
        }
        return true;
    }
    const int index = control_at(col, row);
    if (index < 0) return false;
    Control* c = control(index);
    bool left = false;
    if (!c->can_focus()) {
        // A label hands the press to its control.
        if (dynamic_cast<Label*>(c) != nullptr) {
            c->activate(*this);
            return true;
        }
        // The current control is left first, as Tab leaves it, so that a
        // control its after-edit rules enable (a check box a radio change
        // just allowed) takes this very press.
        if (index == m_current) return true;
        if (Control* current = current_control()) {
            if (!current->leave(*this)) return true;
            if (m_post_edit) m_post_edit(*this);
            after_edit();
            m_entered = false;
        }
        if (!c->can_focus()) return true;
        left = true;
    }
    if (left) {
        // The control was already left above, so the focus is set directly. Calling
        // move_to_control() here would run leave() and the post-edit steps a second time.
        m_current = m_next_field >= 0 ? m_next_field : index;
        m_next_field = -1;
        m_entered = false;
    } else if (!move_to_control(index)) {
        return true;
    }
    if (m_current == index) {
        // Entering must come before the press is delivered: enter() on an entry field reloads the
        // text and puts the cursor at its end, which would undo the position the press sets.
        enter_current();
        c->handle_press(*this, col, row);
    }
    return true;
}

void Dialog::handle_key_event(std::uint16_t key) {
    Control* current = current_control();
    const std::uint16_t command = dialog_commands().command_for(key);
    switch (command) {
        case kCmdNone:
            break;
        case kCmdHelp:
            dialog_commands().request_help(current != nullptr ? current->help_index() : 0);
            return;
        case kCmdNextField:
        case kCmdPrevField: {
            // The control is left first, so that a field its after-edit rules
            // just enabled is the next one reached.
            if (Control* c = current_control()) {
                if (!c->leave(*this)) return;
                if (m_post_edit) m_post_edit(*this);
                after_edit();
            }
            int next = m_next_field;
            m_next_field = -1;
            if (next < 0) next = next_focusable(m_current, command == kCmdNextField ? 1 : -1);
            if (next >= 0) {
                m_current = next;
                m_entered = false;
            }
            return;
        }
        // Enter picks its command in order: the current push button, then the default button, then
        // kCmdAccept.
        case kCmdEnterKey: {
            if (current != nullptr) current->on_enter_key(*this);
            if (auto* button = dynamic_cast<PushButton*>(current)) {
                finish_with(button->command());
                return;
            }
            const int def = default_button();
            if (def >= 0) {
                finish_with(static_cast<PushButton*>(control(def))->command());
            } else {
                finish_with(kCmdAccept);
            }
            return;
        }
        default:
            finish_with(command);
            return;
    }
    // Keys the dialog table does not know: hot keys first. Alt+letter always;
    // a plain letter when the current control takes no text.
    const std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
    char letter = 0;
    bool alt = false;
    for (char l = 'A'; l <= 'Z' && letter == 0; ++l) {
        if (platform::alt_key_code(l) == key) letter = l;
    }
    for (char d = '0'; d <= '9' && letter == 0; ++d) {
        if (platform::alt_key_code(d) == key) letter = d;
    }
    alt = letter != 0;
    // Space is excluded from the plain hot keys and so still reaches the control, as do control
    // characters.
    if (!alt && (current == nullptr || !current->takes_text()) && ch > 0x20 && ch < 0x7F) {
        letter = platform::ascii_upper(static_cast<char>(ch));
    }
    if (letter != 0) {
        const int target = find_hot_key(letter);
        if (target >= 0) {
            Control* c = control(target);
            if (dynamic_cast<Label*>(c) != nullptr) {
                c->activate(*this);
                return;
            }
            if (!move_to_control(target) || m_current != target) return;
            enter_current();
            auto* cluster = dynamic_cast<Cluster*>(c);
            // When the letter is not the cluster's own, find_hot_key() matched one of its items,
            // so the letter is passed on to pick that item.
            if (cluster != nullptr && cluster->hot_key() != letter) {
                cluster->hot_letter(*this, letter);
            } else {
                c->activate(*this);
            }
            return;
        }
        // An Alt key without a match is dropped here, while an unmatched plain letter goes on to
        // the control.
        if (alt) return;
    }
    if (current != nullptr) {
        current->handle_key(*this, key, field_commands().command_for(key));
    }
}

void Dialog::enter_current() {
    Control* c = current_control();
    if (c == nullptr || m_entered) return;
    if (m_pre_edit) m_pre_edit(*this);
    c->enter(*this);
    m_entered = true;
}

void Dialog::process() {
    m_last_command = kCmdNone;
    m_hot_code = 0;
    m_done = false;
    if (!visible()) draw();
    // A target set before the call chooses the starting control, provided it exists and can take
    // the focus. Otherwise the request is discarded below.
    if (m_next_field >= 0 && control(m_next_field) != nullptr &&
        control(m_next_field)->can_focus() && m_next_field != m_current) {
        m_current = m_next_field;
        m_entered = false;
    }
    m_next_field = -1;
    if (m_current < 0 || current_control() == nullptr || !current_control()->can_focus()) {
        m_current = next_focusable(m_current < 0 ? -1 : m_current, 1);
        m_entered = false;
    }
    while (!m_done) {
        Control* current = current_control();
        if (current != nullptr && !current->can_focus()) {
            // Protected meanwhile: move on without leaving it.
            m_current = next_focusable(m_current, 1);
            m_entered = false;
            current = current_control();
        }
        // Entering comes before drawing so that the field shows freshly loaded text, and the
        // cursor is placed last, from the scroll position that loading set.
        enter_current();
        draw_controls();
        place_cursor();
        const KeyEvent e = read_input();
        m_last_key = e.key;
        if (e.key == kKeyMousePress || e.key == kKeyRightPress) {
            m_mouse_col = e.col;
            m_mouse_row = e.row;
        }
        if (e.key == kKeyMousePress) {
            std::uint16_t command = kCmdNone;
            if (handle_mouse_press(command, e.col, e.row) && command != kCmdNone) {
                finish_with(command);
            }
            continue;
        }
        if (e.key == kKeyMouseRelease || e.key == kKeyMouseMove) continue;
        if (e.key == kKeyRightPress) {
            // A right press is looked up in the command table like a key, and does nothing if it
            // has no command there.
            const std::uint16_t command = dialog_commands().command_for(e.key);
            if (command != kCmdNone) finish_with(command);
            continue;
        }
        handle_key_event(e.key);
    }
    hide_cursor();
}

}  // namespace kit
