/*
 * Edits plain text in a window, held as one string per line without line ends. run repeats one
 * cycle: keep_cursor_visible, redraw, read a key or press, then handle_edit or a direct change of
 * the cursor. Both may leave the cursor out of range, so keep_cursor_visible must run before
 * m_lines is indexed with it again. set_text and text convert from and to a single string with CR
 * LF line ends and a closing 0x1A.
 */
#include "kit/memo.h"

#include <algorithm>

#include "kit/commands.h"
#include "kit/screen_io.h"
#include "platform/screen.h"

namespace kit {

bool Memo::init(int x1, int y1, int x2, int y2, const WindowColorSet& colors, std::uint32_t options,
                std::size_t buffer_size) {
    m_buffer_size = buffer_size;
    // There is at least one line at all times, even for empty text; the cursor clamping and
    // bytes_used rely on it.
    m_lines.assign(1, std::string());
    m_line = m_col = m_top = m_left = 0;
    m_modified = false;
    return RawWindow::init(x1, y1, x2, y2, colors, options);
}

void Memo::set_limits(int max_lines, int max_line_length) {
    m_max_lines = std::max(1, max_lines);
    m_max_line_length = std::max(1, max_line_length);
}

// LF alone ends a line and CR is dropped, so CR LF and plain LF text load alike. Reading stops at
// 0x1A or a zero byte. A final LF leaves an empty last line, which makes text() write that line
// end back.
void Memo::set_text(std::string_view text) {
    m_lines.assign(1, std::string());
    for (char c : text) {
        if (c == '\x1A' || c == '\0') break;
        if (c == '\r') continue;
        if (c == '\n') {
            m_lines.emplace_back();
            continue;
        }
        m_lines.back() += c;
    }
    m_line = m_col = m_top = m_left = 0;
    m_modified = false;
}

std::string Memo::text() const {
    std::string out;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += m_lines[i];
    }
    out += '\x1A';
    return out;
}

// Counts a CR LF between lines but not the closing 0x1A: the lines ab and c use 5 bytes, while
// text() returns 6.
std::size_t Memo::bytes_used() const {
    std::size_t n = 0;
    for (const std::string& l : m_lines) n += l.size();
    return n + 2 * (m_lines.size() - 1);
}

// Two bytes of the buffer are held back, so a buffer of 100 takes 98 bytes of text. A size below 2
// means no limit, and testing it first keeps the unsigned subtraction from wrapping.
bool Memo::room_for(std::size_t bytes) const {
    return m_buffer_size < 2 || bytes_used() + bytes <= m_buffer_size - 2;
}

// The line is clamped first because the column's range depends on it; the column may equal the
// line's length, the place after its last character. Then the view moves just enough to show the
// cursor: column 25 in a window 10 wide, scrolled from the left, gives m_left 16.
void Memo::keep_cursor_visible() {
    m_line = std::clamp(m_line, 0, static_cast<int>(m_lines.size()) - 1);
    m_col = std::clamp(m_col, 0, static_cast<int>(m_lines[m_line].size()));
    if (m_line < m_top) m_top = m_line;
    if (m_line >= m_top + height()) m_top = m_line - height() + 1;
    if (m_col < m_left) m_left = m_col;
    if (m_col >= m_left + width()) m_left = m_col - width() + 1;
}

void Memo::draw_contents() {
    const std::uint8_t attr = text_attr();
    for (int r = 0; r < height(); ++r) {
        const int index = m_top + r;
        std::string shown;
        if (index < static_cast<int>(m_lines.size())) {
            const std::string& l = m_lines[index];
            if (m_left < static_cast<int>(l.size())) shown = l.substr(m_left);
        }
        shown.resize(static_cast<std::size_t>(width()), ' ');
        put_text(x1(), y1() + r, shown, attr);
    }
    if (has_scroll_bar()) set_scroll_position(m_line + 1, static_cast<long>(m_lines.size()));
    show_status();
}

void Memo::show_status() {
    if (!framed()) return;
    const std::string status =
        " Line: " + std::to_string(line()) + "  Col: " + std::to_string(column()) + " ";
    const int col = frame_x2() - 2 - static_cast<int>(status.size());
    if (col > frame_x1()) put_text(col, frame_y2(), status, screen_attr(frame_colors()));
}

// Returns true if the key was used. Movement comes first and so works on read-only text as well.
// Up and Down do not check for the first or last line; the next keep_cursor_visible does.
bool Memo::handle_edit(std::uint16_t key, std::uint16_t command) {
    std::string& l = m_lines[m_line];
    const int count = static_cast<int>(m_lines.size());
    switch (command) {
        case kCmdUp:
            --m_line;
            return true;
        case kCmdDown:
            ++m_line;
            return true;
        case kCmdLeft:
            if (m_col > 0) {
                --m_col;
            } else if (m_line > 0) {
                --m_line;
                m_col = static_cast<int>(m_lines[m_line].size());
            }
            return true;
        case kCmdRight:
            if (m_col < static_cast<int>(l.size())) {
                ++m_col;
            } else if (m_line + 1 < count) {
                ++m_line;
                m_col = 0;
            }
            return true;
        case kCmdHome:
            m_col = 0;
            return true;
        case kCmdEnd:
            m_col = static_cast<int>(l.size());
            return true;
        case kCmdPageUp:
            m_line -= height();
            m_top -= height();
            m_top = std::max(0, m_top);
            return true;
        case kCmdPageDown:
            m_line += height();
            m_top = std::min(m_top + height(), std::max(0, count - height()));
            return true;
        case kCmdTop:
            m_line = 0;
            m_col = 0;
            return true;
        case kCmdBottom:
            m_line = count - 1;
            m_col = static_cast<int>(m_lines[m_line].size());
            return true;
        // Skips blanks and then the word before the cursor, staying within the line: in "one two",
        // column 7 goes to 4 and then to 0.
        case kCmdWordLeft:
            while (m_col > 0 && l[m_col - 1] == ' ') --m_col;
            while (m_col > 0 && l[m_col - 1] != ' ') --m_col;
            return true;
        case kCmdWordRight:
            while (m_col < static_cast<int>(l.size()) && l[m_col] != ' ') ++m_col;
            while (m_col < static_cast<int>(l.size()) && l[m_col] == ' ') ++m_col;
            return true;
        case kCmdInsertMode:
            m_insert = !m_insert;
            return true;
        default:
            break;
    }
    if (m_read_only) return false;
    switch (command) {
        case kCmdNewLine:
            if (count >= m_max_lines || !room_for(2)) {
                platform::beep();
                return true;
            }
            // The insertion can move the strings, after which l is no longer valid; the tail is
            // copied first, and the line is then reached through m_lines again.
            m_lines.insert(m_lines.begin() + m_line + 1, l.substr(m_col));
            m_lines[m_line].resize(m_col);
            ++m_line;
            m_col = 0;
            m_modified = true;
            return true;
        case kCmdBackspace:
            if (m_col > 0) {
                l.erase(--m_col, 1);
                m_modified = true;
            } else if (m_line > 0) {
                std::string& prev = m_lines[m_line - 1];
                // Joining frees the two bytes of a line end, so only the line length needs a check
                // here, not room_for.
                if (static_cast<int>(prev.size() + l.size()) > m_max_line_length) {
                    platform::beep();
                    return true;
                }
                m_col = static_cast<int>(prev.size());
                prev += l;
                m_lines.erase(m_lines.begin() + m_line);
                --m_line;
                m_modified = true;
            }
            return true;
        case kCmdDelete:
            if (m_col < static_cast<int>(l.size())) {
                l.erase(m_col, 1);
                m_modified = true;
            } else if (m_line + 1 < count) {
                if (static_cast<int>(l.size() + m_lines[m_line + 1].size()) > m_max_line_length) {
                    platform::beep();
                    return true;
                }
                l += m_lines[m_line + 1];
                m_lines.erase(m_lines.begin() + m_line + 1);
                m_modified = true;
            }
            return true;
        case kCmdDeleteLine:
            // The only line is emptied, not removed. After the bottom line is removed, m_line
            // points one past the end until the next keep_cursor_visible.
            if (count > 1) {
                m_lines.erase(m_lines.begin() + m_line);
            } else {
                m_lines[0].clear();
            }
            m_col = 0;
            m_modified = true;
            return true;
        default:
            break;
    }
    const std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
    // Only keys without a command are typed. Codes from 0x80 up are accepted as characters.
    if (command != kCmdNone || ch < 0x20 || ch == 0x7F) return false;
    // At the end of a line there is nothing to replace, so overwrite mode inserts there and needs
    // the room checks.
    const bool overwrite = !m_insert && m_col < static_cast<int>(l.size());
    if (!overwrite && (static_cast<int>(l.size()) >= m_max_line_length || !room_for(1))) {
        platform::beep();
        return true;
    }
    if (overwrite) {
        l[m_col] = static_cast<char>(ch);
    } else {
        l.insert(static_cast<std::size_t>(m_col), 1, static_cast<char>(ch));
    }
    ++m_col;
    m_modified = true;
    return true;
}

std::uint16_t Memo::run() {
    m_last_command = kCmdNone;
    m_hot_code = 0;
    if (!visible()) draw();
    for (;;) {
        keep_cursor_visible();
        redraw();
        show_cursor(x1() + m_col - m_left, y1() + m_line - m_top, !m_insert);
        const KeyEvent e = read_input();
        if (e.key == kKeyMousePress) {
            const std::uint8_t code = hot_region_at(e.col, e.row);
            if (code != 0) {
                m_hot_code = press_hot_region(e.col, e.row);
                if (code == kHotClose) break;
                if (code != kHotMove) {
                    m_last_command = kCmdHotSpot;
                    break;
                }
            } else if (e.col >= x1() && e.col <= x2() && e.row >= y1() && e.row <= y2()) {
                m_line = m_top + e.row - y1();
                m_col = m_left + e.col - x1();
            }
            continue;
        }
        if (e.key == kKeyMouseRelease || e.key == kKeyMouseMove || e.key == kKeyRightPress) {
            continue;
        }
        const std::uint16_t command = memo_commands().command_for(e.key);
        if (command == kCmdHelp) {
            memo_commands().request_help(m_help);
            continue;
        }
        // Commands numbered below kCmdHelp end the run and go to the caller; the others are
        // offered to handle_edit.
        if (command != kCmdNone && command < kCmdHelp) {
            m_last_command = command;
            break;
        }
        handle_edit(e.key, command);
    }
    // Only the close region leaves the loop without a command, and it counts as a cancel.
    if (m_last_command == kCmdNone) m_last_command = kCmdCancel;
    hide_cursor();
    return m_last_command;
}

}  // namespace kit
