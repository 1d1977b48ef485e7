#pragma once
// The windowed exec: a child whose screen output stays inside a rectangle of
// the screen, so that the status layout around it stays intact.
//
// Internal to runtime/.

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// A teletype confined to a rectangle of the screen (0-based, inclusive). It
// keeps its own cursor, always inside the rectangle, and sets the BIOS
// cursor to it after every move.
class WindowTeletype {
  public:
    // The window cursor starts at the BIOS cursor moved into the rectangle.
    WindowTeletype(int left, int top, int right, int bottom, std::uint8_t attribute);

    // One character: bell, backspace, tab, line feed and carriage return act
    // as controls; every other code is written as its glyph.
    void put(std::uint8_t ch);
    // A cursor positioning call: the place moved into the rectangle.
    void go_to(int col, int row);

    int col() const { return m_col; }
    int row() const { return m_row; }

  private:
    void scroll_up();
    void write_glyph(std::uint8_t ch);
    void show_cursor();

    int m_left, m_top, m_right, m_bottom;
    std::uint8_t m_attribute;
    int m_col = 0, m_row = 0;
};

// Feeds a Linux child's output to the teletype. A child writing to a Linux
// terminal relies on the terminal to start each new line at the left edge,
// so a lone line feed is shown as carriage return and line feed.
class ChildOutputWindow {
  public:
    explicit ChildOutputWindow(WindowTeletype& teletype) : m_teletype(teletype) {}
    void write(std::string_view bytes);

  private:
    WindowTeletype& m_teletype;
};

// Runs the command unswapped with its standard output and standard error
// drawn into the rectangle (1-based columns and rows, inclusive) in the
// attribute. 99 when the rectangle is invalid (nothing is started), else the
// DOS start error (0 when the child ran; its return code is read with
// last_child_return_code). The BIOS cursor stays where the output left it.
// transcript, when given, receives the bytes the child wrote (the last
// kTranscriptLimit of them), for the caller to pass on where the window
// cannot be read any more.
inline constexpr std::size_t kTranscriptLimit = 64 * 1024;
[[nodiscard]] std::int16_t RunWindowedChild(const std::string& command, bool use_command_processor,
                                            std::uint8_t left, std::uint8_t top, std::uint8_t right,
                                            std::uint8_t bottom, std::uint8_t attribute,
                                            std::string* transcript = nullptr);

}  // namespace runtime
