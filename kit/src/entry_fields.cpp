// Entry fields: line editing, string fields with pictures, number fields with ranges.
#include <cctype>
#include <charconv>
#include <limits>

#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/screen_io.h"
#include "platform/dos_text.h"

namespace kit {

// ---- EntryField ----------------------------------------------------------------

EntryField::EntryField(std::size_t max_length) : m_max(max_length == 0 ? 1 : max_length) {}

// Text over the maximum length is cut. The cursor goes to the end, and the view scrolls to show
// it.
void EntryField::set_edit_text(std::string text) {
    if (text.size() > m_max) text.resize(m_max);
    m_text = std::move(text);
    m_pos = m_text.size();
    scroll_to_cursor();
}

// Restores the rule that m_first <= m_pos <= text length, with the cursor inside the visible
// width. With width 5, m_first 0 and m_pos 7, the view moves to m_first 3, which puts the cursor
// in the last cell, at offset 4. Code that changes m_pos or the text must call this afterwards.
void EntryField::scroll_to_cursor() {
    const std::size_t width = static_cast<std::size_t>(m_width);
    if (m_pos > m_text.size()) m_pos = m_text.size();
    if (m_pos < m_first) m_first = m_pos;
    // The cursor may stand one past the last character.
    if (m_pos >= m_first + width) m_first = m_pos - width + 1;
    if (m_first > m_text.size()) m_first = m_text.size();
}

// Relies on scroll_to_cursor() having kept m_first at or below m_pos; otherwise the unsigned
// subtraction would wrap.
int EntryField::cursor_screen_col(const Dialog& dialog) const {
    return dialog.screen_col(m_col) + static_cast<int>(m_pos - m_first);
}

// The current field shows its working text from the scroll position. Other fields show idle_text()
// from the start, and cells past the text are filled with blanks to erase old characters.
void EntryField::draw(Dialog& dialog, bool current) {
    draw_prompt(dialog, current);
    const int offset = m_protected ? kDlgProtected : current ? kDlgSelField : kDlgField;
    const std::uint8_t attr = dialog.dialog_attr(offset);
    const std::string shown = current ? shown_text() : idle_text();
    const std::size_t first = current ? m_first : 0;
    const int sc = dialog.screen_col(m_col);
    const int sr = dialog.screen_row(m_row);
    for (int i = 0; i < m_width; ++i) {
        const std::size_t at = first + static_cast<std::size_t>(i);
        const std::uint8_t ch = at < shown.size() ? static_cast<std::uint8_t>(shown[at]) : ' ';
        put_char(sc + i, sr, ch, attr);
    }
}

// A press beyond the text puts the cursor at its end, and one left of the field counts as the
// first visible cell.
void EntryField::handle_press(Dialog& dialog, int col, int) {
    const int offset = col - dialog.screen_col(m_col);
    m_pos = std::min(m_text.size(), m_first + static_cast<std::size_t>(offset < 0 ? 0 : offset));
    scroll_to_cursor();
}

bool EntryField::handle_key(Dialog&, std::uint16_t key, std::uint16_t command) {
    auto is_word = [this](std::size_t i) { return i < m_text.size() && m_text[i] != ' '; };
    // The request to clear lasts for a single key. Typing a character first replaces the whole
    // text, but pressing an arrow first disarms it, so later typing edits the existing text.
    const bool clear_first = m_clear_armed;
    m_clear_armed = false;
    switch (command) {
        case kCmdLeft:
            if (m_pos > 0) --m_pos;
            break;
        case kCmdRight:
            if (m_pos < m_text.size()) ++m_pos;
            break;
        case kCmdHome:
            m_pos = 0;
            break;
        case kCmdEnd:
            m_pos = m_text.size();
            break;
        // Skips spaces and then the word before them. In "ab cd", from position 5 the cursor goes
        // to 3, and from there to 0.
        case kCmdWordLeft:
            while (m_pos > 0 && !is_word(m_pos - 1)) --m_pos;
            while (m_pos > 0 && is_word(m_pos - 1)) --m_pos;
            break;
        // Skips the rest of the word and then the spaces, landing on the next word: in "ab cd",
        // from 0 to 3.
        case kCmdWordRight:
            while (m_pos < m_text.size() && is_word(m_pos)) ++m_pos;
            while (m_pos < m_text.size() && !is_word(m_pos)) ++m_pos;
            break;
        case kCmdBackspace:
            if (m_pos > 0) m_text.erase(--m_pos, 1);
            break;
        case kCmdDelete:
            if (m_pos < m_text.size()) m_text.erase(m_pos, 1);
            break;
        case kCmdInsertMode:
            m_insert = !m_insert;
            break;
        case kCmdDeleteLine:
            m_text.clear();
            m_pos = 0;
            break;
        default: {
            std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
            // Keys without a printable low byte are reported as unused. accept_char() takes ch by
            // reference and may change it, as the upper-case picture does.
            if (ch < 0x20 || ch == 0x7F || !accept_char(ch)) return false;
            if (clear_first) {
                m_text.clear();
                m_pos = 0;
                m_first = 0;
            }
            // At the end of the text, overwrite mode has nothing to replace and inserts as well,
            // so the length limit applies there too.
            if (m_insert || m_pos >= m_text.size()) {
                if (m_text.size() >= m_max) return true;  // full: the character is dropped
                m_text.insert(m_pos, 1, static_cast<char>(ch));
            } else {
                m_text[m_pos] = static_cast<char>(ch);
            }
            ++m_pos;
            break;
        }
    }
    scroll_to_cursor();
    return true;
}

// ---- StringField ---------------------------------------------------------------

StringField::StringField(std::string& variable, std::size_t max_length, char picture)
    : EntryField(max_length), m_var(&variable), m_picture(picture) {}

// Edits work on a copy, and the variable changes only in leave(), so cancelling the dialog keeps
// the old value.
void StringField::enter(Dialog&) {
    set_edit_text(*m_var);
    arm_clear_first_char();
}

bool StringField::leave(Dialog&) {
    *m_var = m_text;
    return true;
}

bool StringField::accept_char(std::uint8_t& ch) const {
    if (m_picture == '!') {
        ch = static_cast<std::uint8_t>(platform::ascii_upper(static_cast<char>(ch)));
    }
    return true;
}

std::string StringField::shown_text() const {
    if (m_password) return std::string(m_text.size(), '*');
    return m_text;
}

// A field that is not current reads the variable itself, since m_text may be out of date. A
// password still reveals its length.
std::string StringField::idle_text() const {
    if (m_password) return std::string(m_var->size(), '*');
    return *m_var;
}

// ---- NumberField ---------------------------------------------------------------

NumberField::NumberField(void* variable, Size size, std::string picture, std::int64_t low,
                         std::int64_t high)
    : EntryField(picture.empty() ? 11 : picture.size()),
      m_var(variable),
      m_size(size),
      m_picture(std::move(picture)),
      m_low(low),
      m_high(high) {}

// Byte and word variables are read as unsigned, the default size as signed 32-bit. m_var must
// point to a variable of the matching size.
std::int64_t NumberField::value() const {
    switch (m_size) {
        case Size::byte:
            return *static_cast<std::uint8_t*>(m_var);
        case Size::word:
            return *static_cast<std::uint16_t*>(m_var);
        default:
            return *static_cast<std::int32_t*>(m_var);
    }
}

// The casts drop high bits without a check; leave() tests the range before it calls this.
void NumberField::store(std::int64_t v) {
    switch (m_size) {
        case Size::byte:
            *static_cast<std::uint8_t*>(m_var) = static_cast<std::uint8_t>(v);
            break;
        case Size::word:
            *static_cast<std::uint16_t*>(m_var) = static_cast<std::uint16_t>(v);
            break;
        default:
            *static_cast<std::int32_t*>(m_var) = static_cast<std::int32_t>(v);
            break;
    }
}

void NumberField::reload() {
    set_edit_text(std::to_string(value()));
}

void NumberField::enter(Dialog&) {
    reload();
}

// A minus sign is accepted only at the start, only once, and only if the lower limit is negative.
bool NumberField::accept_char(std::uint8_t& ch) const {
    if (std::isdigit(ch)) return true;
    return ch == '-' && m_low < 0 && m_pos == 0 && m_text.find('-') == std::string::npos;
}

// Checks the text and stores it only if it is a number in range; otherwise reports the error and
// refuses, which keeps the focus here. Empty text counts as 0 and must still be in range, so a
// field from 1 to 10 refuses it.
bool NumberField::leave(Dialog& dialog) {
    std::int64_t v = 0;
    const char* first = m_text.data();
    const char* last = m_text.data() + m_text.size();
    bool ok = true;
    if (m_text.empty()) {
        v = 0;
    } else {
        const auto result = std::from_chars(first, last, v);
        // The whole text must be used up: "12-" parses as 12 but stops early and is refused. A
        // number too large for 64 bits fails through the error code.
        ok = result.ec == std::errc() && result.ptr == last;
    }
    if (!ok || v < m_low || v > m_high) {
        dialog.report_error(0, "Number must be from " + std::to_string(m_low) + " to " +
                                   std::to_string(m_high) + ".");
        return false;
    }
    store(v);
    // Rewrites the text in plain form, so "007" becomes "7".
    set_edit_text(std::to_string(v));
    return true;
}

void NumberField::draw(Dialog& dialog, bool current) {
    if (current) {
        EntryField::draw(dialog, current);
        return;
    }
    // Not being edited: the value right-aligned in the field.
    draw_prompt(dialog, current);
    const std::uint8_t attr = dialog.dialog_attr(m_protected ? kDlgProtected : kDlgField);
    std::string shown = std::to_string(value());
    if (static_cast<int>(shown.size()) > m_width) shown = shown.substr(shown.size() - m_width);
    const int sc = dialog.screen_col(m_col);
    const int sr = dialog.screen_row(m_row);
    // The whole field is blanked first, or digits of a longer earlier value would remain on the
    // left. In a field 5 wide at column 10, the value 42 then starts at column 13.
    fill_rect(sc, sr, sc + m_width - 1, sr, ' ', attr);
    put_text(sc + m_width - static_cast<int>(shown.size()), sr, shown, attr);
}

}  // namespace kit
