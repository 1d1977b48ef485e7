#pragma once
// Dialog boxes: a framed window holding controls (static texts, entry fields,
// clusters, push buttons, labels, lists) with a run loop that routes keys and
// mouse presses to them.
//
// Control rows and columns are dialog-relative, from 1 at the interior's
// upper-left corner. Controls are numbered in the order they are added; Tab
// and Shift+Tab walk that order, skipping protected and hidden controls.
//
// The run loop (process) ends on any command that is not the kit's own: 3
// (Enter, or a button), 4 (Esc, the close box), 5, a button's command, a
// binding a program added to the dialog command table, or 134 for a press on
// another frame hot region. Enter presses the current button; on any other
// control it presses the default button (keeping the current control), or
// gives 3 when there is none. Before a command other than 4 and 5 ends the
// run, the current control is left (a field checks and stores its value; a
// refused value keeps the run going) and after_edit runs; after_edit may set
// the last command to 0, which keeps the run going.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/colors.h"
#include "kit/window.h"

namespace kit {

class Dialog;

class Control {
  public:
    virtual ~Control() = default;

    // Kind, for callers that must tell controls apart.
    virtual const char* kind() const = 0;
    virtual void draw(Dialog& dialog, bool current) = 0;
    // Keys the dialog did not take; command is the field table's command for
    // the key (0 when none). True when the key was used.
    virtual bool handle_key(Dialog& dialog, std::uint16_t key, std::uint16_t command);
    // A left press at a screen position inside the control.
    virtual void handle_press(Dialog& dialog, int col, int row);
    virtual bool contains(const Dialog& dialog, int col, int row) const;
    // Called when the control becomes current and when it is left; leave may
    // refuse (a value out of range), which keeps the control current.
    virtual void enter(Dialog& dialog);
    virtual bool leave(Dialog& dialog);
    virtual bool can_focus() const { return !m_protected && !m_hidden; }
    // Whether typed characters belong to the control (entry fields).
    virtual bool takes_text() const { return false; }
    // The hot key (upper-case letter) that makes this control current; 0 for none.
    virtual char hot_key() const;
    // What a hot key, Space or Enter does on the control (a button presses).
    virtual void activate(Dialog& dialog);
    // Enter on the control, before the dialog turns it into a command (a
    // directory list changes directory here).
    virtual void on_enter_key(Dialog& /*dialog*/) {}
    // Drags embedded windows along when the dialog moves.
    virtual void shift_by(int /*dcol*/, int /*drow*/) {}

    bool is_protected() const { return m_protected; }
    void set_protected(bool on) { m_protected = on; }
    bool hidden() const { return m_hidden; }
    void set_hidden(bool on) { m_hidden = on; }
    std::uint16_t help_index() const { return m_help; }
    void set_help_index(std::uint16_t index) { m_help = index; }

    // Prompt (a label with a hot letter) drawn before the control.
    void set_prompt(std::string text, int row, int col);
    const std::string& prompt() const { return m_prompt; }

    int row() const { return m_row; }
    int col() const { return m_col; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void place(int row, int col, int width, int height = 1);

  protected:
    void draw_prompt(Dialog& dialog, bool current) const;

    int m_row = 1, m_col = 1, m_width = 1, m_height = 1;
    std::string m_prompt;
    int m_prompt_row = 0, m_prompt_col = 0;
    std::uint16_t m_help = 0;
    bool m_protected = false;
    bool m_hidden = false;
};

// Dialog options.
constexpr std::uint32_t kDlgOptNone = 0;

class Dialog : public RawWindow {
  public:
    using ErrorProc =
        std::function<void(std::uint8_t unit, std::uint16_t& code, const std::string& message)>;
    using EditHook = std::function<void(Dialog&)>;

    Dialog();
    ~Dialog() override;

    bool init(int x1, int y1, int x2, int y2, const WindowColorSet& window_colors,
              const DialogColorSet& dialog_colors, std::uint32_t window_options);

    DialogColorSet& dialog_colors() { return m_dialog_colors; }
    const DialogColorSet& dialog_colors() const { return m_dialog_colors; }
    std::uint8_t dialog_attr(int offset) const {
        return screen_attr(dialog_pair(m_dialog_colors, offset));
    }
    std::uint32_t dialog_options() const { return m_dialog_options; }
    void set_dialog_options(std::uint32_t set, std::uint32_t clear = 0) {
        m_dialog_options = (m_dialog_options | set) & ~clear;
    }

    // ---- Controls --------------------------------------------------------------
    // Adds a control and returns its number; a failure sets the dialog's status
    // and returns -1.
    int add_control(std::unique_ptr<Control> control);
    int control_count() const { return static_cast<int>(m_controls.size()); }
    Control* control(int index);
    const Control* control(int index) const;
    // The control under a screen position, -1 for none.
    int control_at(int col, int row) const;

    // Colours of static texts added from now on (the window's text colours at first).
    void set_static_text_colors(ColorPair colors) { m_static_colors = colors; }
    ColorPair static_text_colors() const { return m_static_colors; }

    int current_index() const { return m_current; }
    Control* current_control() { return control(m_current); }
    // The control that becomes current when the run goes on.
    void set_next_field(int index) { m_next_field = index; }
    void protect(int index, bool on);
    // Makes a control current as a hot key does (nothing for one that cannot be).
    void focus_control(int index);
    // What a push button does: ends the run with its command (subject to
    // leaving the current control and after_edit).
    void press_button(std::uint16_t command) { finish_with(command); }

    // ---- Running -----------------------------------------------------------------
    // The run loop; derived dialogs may replace it.
    virtual void process();
    // A left press anywhere on the screen: frame hot regions and controls.
    // True when handled; command may receive a command that ends the run.
    virtual bool handle_mouse_press(std::uint16_t& command, int col, int row);
    // Runs after the current control was left (see above).
    virtual void after_edit() {}

    std::uint16_t last_command() const { return m_last_command; }
    void set_last_command(std::uint16_t command) { m_last_command = command; }
    std::uint16_t last_key() const { return m_last_key; }
    std::uint8_t hot_spot_code() const { return m_hot_code; }
    int mouse_col() const { return m_mouse_col; }
    int mouse_row() const { return m_mouse_row; }

    void set_error_proc(ErrorProc proc) { m_error = std::move(proc); }
    // Reports an error through the error procedure (the kit beeps without one).
    void report_error(std::uint16_t code, const std::string& message);
    void set_pre_edit(EditHook hook) { m_pre_edit = std::move(hook); }
    void set_post_edit(EditHook hook) { m_post_edit = std::move(hook); }

    void draw_contents() override;
    void draw_controls();
    // Screen position of a dialog-relative place.
    int screen_col(int col) const { return x1() + col - 1; }
    int screen_row(int row) const { return y1() + row - 1; }

  protected:
    void shift_by(int dcol, int drow) override;
    // Makes another control current (leaving the present one first); false
    // when the present one refused to be left.
    bool move_to_control(int index);
    int next_focusable(int from, int step) const;
    // Ends the run with a command unless leaving the control or after_edit says stay.
    void finish_with(std::uint16_t command);

  private:
    void handle_key_event(std::uint16_t key);
    int find_hot_key(char letter) const;
    int default_button() const;
    void place_cursor();
    void enter_current();

    DialogColorSet m_dialog_colors{};
    std::uint32_t m_dialog_options = 0;
    std::vector<std::unique_ptr<Control>> m_controls;
    ColorPair m_static_colors;
    int m_current = -1;
    int m_next_field = -1;
    bool m_entered = false;
    bool m_done = false;
    std::uint16_t m_last_command = 0;
    std::uint16_t m_last_key = 0;
    std::uint8_t m_hot_code = 0;
    int m_mouse_col = 0, m_mouse_row = 0;
    ErrorProc m_error;
    EditHook m_pre_edit, m_post_edit;

    friend class Control;
};

}  // namespace kit
