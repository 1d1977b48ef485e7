// The windowed exec.
//
// A child's screen output is its standard output and standard error, taken
// through one pipe, so the two arrive in the order written. Each byte goes
// through a teletype that knows nothing but its rectangle:
//
//   07h bell             nothing
//   08h backspace        one column back and a blank written there, not past
//                        the left edge
//   09h tab              blanks up to the next stop; stops every 8 columns
//                        counted from the left edge (1 to 8 blanks)
//   0Ah line feed        next row, same column; on the bottom row the
//                        rectangle scrolls up one line instead
//   0Dh carriage return  back to the left edge
//   anything else        written in the attribute at the cursor; past the
//                        right edge the cursor wraps to the left edge of the
//                        next row, scrolling on the bottom row
//
// Scrolling moves only the cells of the rectangle and brings in a blank line
// in the attribute, so the screen around it never moves. The screen is shown
// after each piece of output the pipe delivers.

#include "windowed_exec.h"

#include <algorithm>

#include "child_exec.h"
#include "platform/screen.h"

namespace runtime {

WindowTeletype::WindowTeletype(int left, int top, int right, int bottom, std::uint8_t attribute)
    : m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_attribute(attribute) {
    go_to(platform::cursor_col(), platform::cursor_row());
}

void WindowTeletype::show_cursor() {
    platform::set_cursor(m_col, m_row);
}

void WindowTeletype::go_to(int col, int row) {
    m_col = std::clamp(col, m_left, m_right);
    m_row = std::clamp(row, m_top, m_bottom);
    show_cursor();
}

void WindowTeletype::scroll_up() {
    for (int row = m_top; row < m_bottom; ++row) {
        for (int col = m_left; col <= m_right; ++col) {
            platform::cell_at(col, row) = platform::cell_at(col, row + 1);
        }
    }
    for (int col = m_left; col <= m_right; ++col) {
        platform::cell_at(col, m_bottom) = platform::Cell{' ', m_attribute};
    }
}

void WindowTeletype::write_glyph(std::uint8_t ch) {
    platform::cell_at(m_col, m_row) = platform::Cell{ch, m_attribute};
    if (++m_col > m_right) {
        m_col = m_left;
        if (m_row < m_bottom) {
            ++m_row;
        } else {
            scroll_up();
        }
    }
    show_cursor();
}

void WindowTeletype::put(std::uint8_t ch) {
    switch (ch) {
        case 0x07:
            break;
        case 0x08:
            if (m_col > m_left) {
                --m_col;
                show_cursor();
                platform::cell_at(m_col, m_row) = platform::Cell{' ', m_attribute};
            }
            break;
        case 0x09:
            for (int blanks = ((m_col - m_left + 8) & 0xF8) + m_left - m_col; blanks > 0;
                 --blanks) {
                write_glyph(' ');
            }
            break;
        case 0x0A:
            if (m_row < m_bottom) {
                ++m_row;
                show_cursor();
            } else {
                scroll_up();
            }
            break;
        case 0x0D:
            m_col = m_left;
            show_cursor();
            break;
        default:
            write_glyph(ch);
            break;
    }
}

void ChildOutputWindow::write(std::string_view bytes) {
    for (char c : bytes) {
        const auto ch = static_cast<std::uint8_t>(c);
        if (ch == 0x0A) m_teletype.put(0x0D);
        m_teletype.put(ch);
    }
}

std::int16_t RunWindowedChild(const std::string& command, bool use_command_processor,
                              std::uint8_t left, std::uint8_t top, std::uint8_t right,
                              std::uint8_t bottom, std::uint8_t attribute,
                              std::string* transcript) {
    if (left > right || top > bottom || left < 1 || top < 1) return 99;
    // Corners beyond the screen are held at its edge, as the cell array is.
    const int right0 = std::min<int>(right, platform::kScreenCols) - 1;
    const int bottom0 = std::min<int>(bottom, platform::kScreenRows) - 1;
    WindowTeletype teletype(std::min(left - 1, right0), std::min(top - 1, bottom0), right0, bottom0,
                            attribute);
    ChildOutputWindow window(teletype);
    platform::flush_screen();
    if (transcript != nullptr) transcript->clear();
    const platform::ChildOutput output = [&window, transcript](std::string_view bytes) {
        window.write(bytes);
        if (transcript != nullptr) {
            transcript->append(bytes);
            if (transcript->size() > kTranscriptLimit)
                transcript->erase(0, transcript->size() - kTranscriptLimit);
        }
        platform::flush_screen();
    };
    const std::int16_t result = run_unswapped_child(command, use_command_processor, &output);
    platform::flush_screen();
    return result;
}

}  // namespace runtime
