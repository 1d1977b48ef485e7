#pragma once
// Raw windows: a rectangle of the screen with an optional frame, texts on the
// frame (headers and spans), hot regions on the frame, a shadow, a vertical
// scroll bar, explosion when drawn and erased, and the screen contents saved
// under the window while it is shown.
//
// Coordinates are 1-based screen columns and rows. A window is given by its
// interior; the frame lies one cell outside it. Decorations on the frame are
// placed by offsets from the frame's upper-left corner, so they move with the
// window.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/colors.h"
#include "platform/screen.h"

namespace kit {

// Window options.
constexpr std::uint32_t kWinClear = 0x01;      // the interior is cleared when drawn
constexpr std::uint32_t kWinSaveUnder = 0x02;  // the screen under the window is kept
constexpr std::uint32_t kWinFramed = 0x08;     // the window has a frame
constexpr std::uint32_t kDefaultWindowOptions = kWinClear | kWinSaveUnder;

// Frame characters in the kit's order.
struct FrameChars {
    std::uint8_t upper_left, lower_left, upper_right, lower_right, top, bottom, left, right;
};
constexpr FrameChars kSingleFrame{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3};
constexpr FrameChars kDoubleFrame{0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA};

enum class Edge { top, bottom, left, right };
enum class Placement { start, centre, end };

// Codes of frame hot regions the kit acts on.
enum FrameHotSpotCode : std::uint8_t {
    kHotMove = 7,
    kHotResize = 8,
    kHotZoom = 9,
    kHotClose = 10,
};

class RawWindow {
  public:
    RawWindow() = default;
    virtual ~RawWindow();
    RawWindow(const RawWindow&) = delete;
    RawWindow& operator=(const RawWindow&) = delete;

    // Sets the window up with interior x1..x2, y1..y2. False on failure, with
    // the status in status() and in the kit's initialisation status.
    bool init(int x1, int y1, int x2, int y2, const WindowColorSet& colors, std::uint32_t options);

    std::uint16_t status() const { return m_status; }
    void set_status(std::uint16_t status) { m_status = status; }
    void clear_status() { m_status = 0; }

    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    int width() const { return m_x2 - m_x1 + 1; }
    int height() const { return m_y2 - m_y1 + 1; }
    // The outer rectangle: the frame when framed, else the interior.
    int frame_x1() const { return framed() ? m_x1 - 1 : m_x1; }
    int frame_y1() const { return framed() ? m_y1 - 1 : m_y1; }
    int frame_x2() const { return framed() ? m_x2 + 1 : m_x2; }
    int frame_y2() const { return framed() ? m_y2 + 1 : m_y2; }
    int frame_width() const { return frame_x2() - frame_x1() + 1; }
    int frame_height() const { return frame_y2() - frame_y1() + 1; }

    std::uint32_t options() const { return m_options; }
    void set_options(std::uint32_t options) { m_options = options; }
    std::uint32_t flags() const { return m_flags; }
    void set_flags(std::uint32_t set, std::uint32_t clear = 0) {
        m_flags = (m_flags | set) & ~clear;
    }

    WindowColorSet& colors() { return m_colors; }
    const WindowColorSet& colors() const { return m_colors; }
    ColorPair text_colors() const { return window_pair(m_colors, kWinText); }
    std::uint8_t text_attr() const { return screen_attr(text_colors()); }

    // ---- Frame ---------------------------------------------------------------
    bool framed() const { return (m_options & kWinFramed) != 0; }
    void set_framed(bool on);
    void set_frame_chars(const FrameChars& chars) { m_frame_chars = chars; }
    const FrameChars& frame_chars() const { return m_frame_chars; }
    void set_frame_colors(ColorPair colors);
    ColorPair frame_colors() const { return window_pair(m_colors, kWinFrame); }

    // A text on the frame at an offset from its upper-left corner, drawn in
    // order of adding after the frame characters; vertical texts run down.
    void add_frame_text(int col_offset, int row_offset, std::string text, ColorPair colors,
                        bool vertical = false);
    // A header on an edge: at the start (offset cells from the corner), centred,
    // or at the end (offset cells before the far corner).
    void add_header(std::string_view text, Edge edge, Placement placement, int offset,
                    ColorPair colors);
    // A header in the window's header colours.
    void add_header(std::string_view text, Edge edge = Edge::top,
                    Placement placement = Placement::centre, int offset = 0);
    void clear_frame_texts() { m_texts.clear(); }

    // ---- Hot regions (first added wins where regions overlap) ---------------
    void add_hot_region(int col_offset, int row_offset, int width, int height, std::uint8_t code);
    void add_hot_edge(Edge edge, std::uint8_t code);
    void clear_hot_regions() { m_regions.clear(); }
    // The code of the region under a screen position; 0 for none.
    std::uint8_t hot_region_at(int col, int row) const;
    // Acts on a left press at a screen position: on a move region the window
    // follows the mouse until the button is released; on the close region the
    // release is awaited. Returns the region's code, 0 when there is none.
    std::uint8_t press_hot_region(int col, int row);

    // ---- Shadow, scroll bar, explosion, movement -----------------------------
    void set_shadow(bool on) { m_shadow = on; }
    bool has_shadow() const { return m_shadow; }
    void add_scroll_bar(std::int32_t low, std::int32_t high, ColorPair bar, ColorPair slider,
                        bool arrows = true, std::uint8_t slider_char = 0xFE,
                        std::uint8_t back_char = 0xB0);
    bool has_scroll_bar() const { return m_bar.present; }
    // Places the slider for item `pos` of `count` (both from 1) and redraws it.
    void set_scroll_position(long pos, long count);
    void set_explode(bool on, std::uint16_t stage_delay_ms);
    // The frame may move only inside these limits (default: the whole screen).
    void set_move_limits(int x1, int y1, int x2, int y2);
    // Moves the window so that its outer upper-left corner is at (col, row),
    // kept inside the move limits; redraws it when shown.
    void move_to(int col, int row);
    // Follows the mouse while the button is held, starting from a press at (col, row).
    void drag(int col, int row);
    // Gives a hidden window a new interior (a zoomed or resized window); the
    // caller redoes the decorations that depend on its size, then draws it.
    void set_interior(int x1, int y1, int x2, int y2) {
        m_x1 = x1;
        m_y1 = y1;
        m_x2 = x2;
        m_y2 = y2;
    }

    // ---- Drawing --------------------------------------------------------------
    bool visible() const { return m_visible; }
    // Saves the screen under the window (option), explodes when asked, then
    // draws frame, decorations and interior.
    virtual void draw();
    // Redraws frame and contents of a shown window.
    void redraw();
    // Puts back what was under the window.
    virtual void erase();
    // Frame characters and the texts on the frame.
    void draw_frame();
    void draw_frame_texts();
    // Draws what the window holds; called after the interior was cleared
    // (option) and the frame texts drawn.
    virtual void draw_contents();

    // Interior-relative writing (column and row from 1); clipped to the interior.
    void write_text(int col, int row, std::string_view text, std::uint8_t attr);
    void clear_interior(std::uint8_t attr);

  protected:
    void draw_scroll_bar();
    // Moves the window's coordinates (and what derived windows carry along).
    virtual void shift_by(int dcol, int drow);

  private:
    struct FrameText {
        int col_offset, row_offset;
        std::string text;
        ColorPair colors;
        bool vertical;
    };
    struct HotRegion {
        int col_offset, row_offset, width, height;
        std::uint8_t code;
    };
    struct ScrollBar {
        bool present = false;
        std::int32_t low = 0, high = 0;
        ColorPair bar, slider;
        bool arrows = true;
        std::uint8_t slider_char = 0xFE, back_char = 0xB0;
        long pos = 1, count = 1;
    };

    void save_under();
    void restore_under();
    void draw_shadow();
    void draw_box_stage(int x1, int y1, int x2, int y2);
    void explode_open();
    void explode_close();
    int outer_x2() const { return frame_x2() + (m_shadow ? 2 : 0); }
    int outer_y2() const { return frame_y2() + (m_shadow ? 1 : 0); }

    int m_x1 = 1, m_y1 = 1, m_x2 = 1, m_y2 = 1;
    std::uint32_t m_options = kDefaultWindowOptions;
    std::uint32_t m_flags = 0;
    std::uint16_t m_status = 0;
    WindowColorSet m_colors{};
    FrameChars m_frame_chars = kSingleFrame;
    std::vector<FrameText> m_texts;
    std::vector<HotRegion> m_regions;
    ScrollBar m_bar;
    bool m_shadow = false;
    bool m_explode = false;
    std::uint16_t m_explode_delay = 0;
    int m_limit_x1 = 1, m_limit_y1 = 1;
    int m_limit_x2 = platform::kScreenCols, m_limit_y2 = platform::kScreenRows;
    bool m_visible = false;
    // Saved screen rectangle: corners and cells.
    int m_saved_x1 = 0, m_saved_y1 = 0, m_saved_x2 = -1, m_saved_y2 = -1;
    std::vector<platform::Cell> m_saved;
};

}  // namespace kit
