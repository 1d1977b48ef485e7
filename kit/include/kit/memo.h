#pragma once
// The memo window: views or edits a text of lines (CR LF or LF line ends,
// ended by Ctrl-Z or NUL) inside a window, with a line and column status.
//
// The text may use at most buffer size - 2 bytes (lines plus CR LF between
// them), at most max_lines lines of at most max_line_length characters;
// typing past a limit is refused with a beep. A read-only memo moves but
// never changes. The run ends on 4 (Esc, the close box), 5 (Ctrl+Enter), 134
// (another hot region) or a binding added to the memo command table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/window.h"

namespace kit {

class Memo : public RawWindow {
  public:
    Memo() = default;
    bool init(int x1, int y1, int x2, int y2, const WindowColorSet& colors, std::uint32_t options,
              std::size_t buffer_size);

    void set_text(std::string_view text);
    // The lines joined with CR LF, followed by Ctrl-Z.
    std::string text() const;
    const std::vector<std::string>& lines() const { return m_lines; }
    void set_read_only(bool on) { m_read_only = on; }
    bool read_only() const { return m_read_only; }
    void set_limits(int max_lines, int max_line_length);
    std::size_t buffer_size() const { return m_buffer_size; }
    std::size_t bytes_used() const;
    bool modified() const { return m_modified; }
    void set_help_index(std::uint16_t index) { m_help = index; }

    int line() const { return m_line + 1; }
    int column() const { return m_col + 1; }

    std::uint16_t run();
    std::uint16_t last_command() const { return m_last_command; }
    std::uint8_t hot_spot_code() const { return m_hot_code; }

    void draw_contents() override;
    // Writes the status; the kit's own shows " Line: n  Col: n " on the bottom
    // frame line. Derived memos write their own.
    virtual void show_status();

  private:
    bool handle_edit(std::uint16_t key, std::uint16_t command);
    void keep_cursor_visible();
    bool room_for(std::size_t bytes) const;

    std::vector<std::string> m_lines{std::string()};
    std::size_t m_buffer_size = 0;
    int m_max_lines = 0x7FFF;
    int m_max_line_length = 255;
    bool m_read_only = false;
    bool m_modified = false;
    bool m_insert = true;
    int m_line = 0, m_col = 0;
    int m_top = 0, m_left = 0;
    std::uint16_t m_help = 0;
    std::uint16_t m_last_command = 0;
    std::uint8_t m_hot_code = 0;
};

}  // namespace kit
