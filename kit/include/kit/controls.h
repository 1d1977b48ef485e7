#pragma once
// The controls a dialog holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/dialog.h"

namespace kit {

class PickList;

// Text written at a dialog position; never current.
class StaticText : public Control {
  public:
    StaticText(int row, int col, std::string text, ColorPair colors);
    const char* kind() const override { return "StaticText"; }
    void draw(Dialog& dialog, bool current) override;
    bool can_focus() const override { return false; }
    char hot_key() const override { return 0; }
    const std::string& text() const { return m_text; }

  private:
    std::string m_text;
    ColorPair m_colors;
};

// A label with a hot letter that makes another control current.
class Label : public Control {
  public:
    Label(int row, int col, std::string text, int target);
    const char* kind() const override { return "Label"; }
    void draw(Dialog& dialog, bool current) override;
    bool can_focus() const override { return false; }
    char hot_key() const override;
    void activate(Dialog& dialog) override;
    int target() const { return m_target; }

  private:
    std::string m_text;
    int m_target;
};

// Line editing shared by the entry fields: a text of at most max_length
// characters shown in width cells, scrolled so that the cursor stays visible.
class EntryField : public Control {
  public:
    bool takes_text() const override { return true; }
    bool handle_key(Dialog& dialog, std::uint16_t key, std::uint16_t command) override;
    void handle_press(Dialog& dialog, int col, int row) override;
    void draw(Dialog& dialog, bool current) override;
    // The cursor's screen position while the field is current.
    int cursor_screen_col(const Dialog& dialog) const;
    const std::string& edit_text() const { return m_text; }
    void set_edit_text(std::string text);
    std::size_t max_length() const { return m_max; }
    // The first character typed after the field is entered (or its text is
    // reloaded) replaces the whole text instead of joining it; any other key
    // first keeps the text for editing. For fields that offer a text to be
    // typed over, such as a file mask.
    void set_clear_first_char(bool on) { m_clear_first = on; }

  protected:
    EntryField(std::size_t max_length);
    void arm_clear_first_char() { m_clear_armed = m_clear_first; }
    // Whether a typed character may go in, and how (upper-cased etc.).
    virtual bool accept_char(std::uint8_t& ch) const = 0;
    // The text while the field is edited, and while it is not (the variable's).
    virtual std::string shown_text() const { return m_text; }
    virtual std::string idle_text() const { return m_text; }
    void scroll_to_cursor();

    std::string m_text;
    std::size_t m_max;
    std::size_t m_pos = 0;
    std::size_t m_first = 0;
    bool m_insert = true;
    bool m_clear_first = false;
    bool m_clear_armed = false;
};

// A string field bound to a std::string. Pictures: '!' upper-cases what is
// typed, 'X' takes any character. A password field shows '*' per character.
class StringField : public EntryField {
  public:
    StringField(std::string& variable, std::size_t max_length, char picture);
    const char* kind() const override { return "StringField"; }
    void enter(Dialog& dialog) override;
    bool leave(Dialog& dialog) override;
    void set_password(bool on) { m_password = on; }
    // Reloads the shown text from the variable (after the program changed it).
    void reload() {
        set_edit_text(*m_var);
        arm_clear_first_char();
    }

  protected:
    bool accept_char(std::uint8_t& ch) const override;
    std::string shown_text() const override;
    std::string idle_text() const override;

  private:
    std::string* m_var;
    char m_picture;
    bool m_password = false;
};

// A number field for a byte, word or long-integer variable. The picture's
// length is the number of characters (digits, and a minus sign when the low
// bound is negative). The range is checked when the field is left: a value
// outside it is reported and the field stays current.
class NumberField : public EntryField {
  public:
    enum class Size { byte, word, long_int };
    NumberField(void* variable, Size size, std::string picture, std::int64_t low,
                std::int64_t high);
    const char* kind() const override { return "NumberField"; }
    void enter(Dialog& dialog) override;
    bool leave(Dialog& dialog) override;
    void draw(Dialog& dialog, bool current) override;
    std::int64_t low() const { return m_low; }
    std::int64_t high() const { return m_high; }
    std::int64_t value() const;
    void reload();

  protected:
    bool accept_char(std::uint8_t& ch) const override;

  private:
    void store(std::int64_t v);
    void* m_var;
    Size m_size;
    std::string m_picture;
    std::int64_t m_low, m_high;
};

// Radio buttons or check boxes at (row, col) inside the cluster's box.
class Cluster : public Control {
  public:
    void draw(Dialog& dialog, bool current) override;
    bool handle_key(Dialog& dialog, std::uint16_t key, std::uint16_t command) override;
    void handle_press(Dialog& dialog, int col, int row) override;
    char hot_key() const override;
    void activate(Dialog& dialog) override;
    int item_count() const { return static_cast<int>(m_items.size()); }
    int current_item() const { return m_item; }
    // Selects or toggles the item with this hot letter; false when none has it.
    bool hot_letter(Dialog& dialog, char letter);
    bool has_hot_letter(char letter) const;

  protected:
    struct Item {
        std::string label;
        int row, col;
    };
    virtual bool checked(int item) const = 0;
    virtual void choose(int item) = 0;  // Space, a press or a hot letter
    virtual void moved_to(int /*item*/) {}
    virtual const char* marks() const = 0;  // open, close, mark characters
    int item_at(const Dialog& dialog, int col, int row) const;

    std::vector<Item> m_items;
    int m_item = 0;
};

class RadioCluster : public Cluster {
  public:
    explicit RadioCluster(std::uint8_t& variable);
    const char* kind() const override { return "RadioCluster"; }
    void add_item(std::string label, int row, int col, std::uint8_t value);
    void enter(Dialog& dialog) override;

  protected:
    bool checked(int item) const override;
    void choose(int item) override;
    void moved_to(int item) override { choose(item); }
    const char* marks() const override { return "()\x07"; }

  private:
    std::uint8_t* m_var;
    std::vector<std::uint8_t> m_values;
};

class CheckCluster : public Cluster {
  public:
    CheckCluster() = default;
    const char* kind() const override { return "CheckCluster"; }
    // Item bound to a flag, or to the bits of mask in a byte.
    void add_item(std::string label, int row, int col, bool& flag);
    void add_item(std::string label, int row, int col, std::uint8_t& bits, std::uint8_t mask);

  protected:
    bool checked(int item) const override;
    void choose(int item) override;
    const char* marks() const override { return "[]X"; }

  private:
    struct Binding {
        bool* flag = nullptr;
        std::uint8_t* bits = nullptr;
        std::uint8_t mask = 0;
    };
    std::vector<Binding> m_bindings;
};

class PushButton : public Control {
  public:
    PushButton(std::string label, int row, int col, int width, std::uint16_t command,
               bool is_default);
    const char* kind() const override { return "PushButton"; }
    void draw(Dialog& dialog, bool current) override;
    void handle_press(Dialog& dialog, int col, int row) override;
    bool handle_key(Dialog& dialog, std::uint16_t key, std::uint16_t command) override;
    char hot_key() const override;
    void activate(Dialog& dialog) override;
    std::uint16_t command() const { return m_command; }
    bool is_default() const { return m_default; }
    const std::string& label() const { return m_label; }

  private:
    std::string m_label;
    std::uint16_t m_command;
    bool m_default;
};

// A pick list (or directory list) shown inside the dialog. The list is an
// unframed window in screen coordinates; its owner keeps it alive.
class ListControl : public Control {
  public:
    explicit ListControl(PickList& list);
    const char* kind() const override { return "ListControl"; }
    void draw(Dialog& dialog, bool current) override;
    bool handle_key(Dialog& dialog, std::uint16_t key, std::uint16_t command) override;
    void handle_press(Dialog& dialog, int col, int row) override;
    bool contains(const Dialog& dialog, int col, int row) const override;
    void shift_by(int dcol, int drow) override;
    void activate(Dialog& dialog) override;
    void on_enter_key(Dialog& dialog) override;
    PickList& list() { return *m_list; }

  private:
    PickList* m_list;
};

}  // namespace kit
