/*
 * Draws text windows straight onto the screen cells, with optional frame, shadow, header texts,
 * hot regions, scroll bar and growing or shrinking animation. The members m_x1 to m_y2 hold the
 * interior, while frame texts and hot regions are stored as offsets from the frame's corner and so
 * follow a moved window. A window is set up with init, shown by draw and taken away by erase; with
 * kWinSaveUnder, draw first copies the cells beneath and erase puts them back. Moving is an erase,
 * a shift and a new draw, and dragging repeats that for each mouse move. Derived windows supply
 * their inside through draw_contents.
 */
#include "kit/window.h"

#include <algorithm>

#include "kit/commands.h"
#include "kit/screen_io.h"
#include "kit/status.h"
#include "platform/clock.h"

namespace kit {

RawWindow::~RawWindow() {
    if (m_visible) erase();
}

bool RawWindow::init(int x1, int y1, int x2, int y2, const WindowColorSet& colors,
                     std::uint32_t options) {
    // The coordinates and options are stored before the checks, because the frame functions used
    // there work on the window's own state.
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_colors = colors;
    m_options = options;
    m_status = kStatusOk;
    std::uint16_t forced = 0;
    // A failure asked for through fail_next_creation is used up here and hides any coordinate
    // error. The shadow is not part of the check below, as put_attr clips it at the screen edge.
    if (take_creation_failure(forced)) {
        m_status = forced;
    } else if (x2 < x1 || y2 < y1 || frame_x1() < 1 || frame_y1() < 1 ||
               frame_x2() > platform::kScreenCols || frame_y2() > platform::kScreenRows) {
        m_status = kStatusBadCoordinates;
    }
    set_init_status(m_status);
    return m_status == kStatusOk;
}

void RawWindow::set_framed(bool on) {
    if (on) {
        m_options |= kWinFramed;
    } else {
        m_options &= ~kWinFramed;
    }
}

void RawWindow::set_frame_colors(ColorPair colors) {
    m_colors[kWinFrame] = colors.color;
    // Each window colour takes two neighbouring entries, the colour attribute and then the
    // monochrome one.
    m_colors[kWinFrame + 1] = colors.mono;
}

void RawWindow::add_frame_text(int col_offset, int row_offset, std::string text, ColorPair colors,
                               bool vertical) {
    m_texts.push_back(FrameText{col_offset, row_offset, std::move(text), colors, vertical});
}

// Turns an edge and a placement into an offset from the frame's corner, worked out once from the
// frame size at the time of the call. The offset argument has no effect on centred text.
void RawWindow::add_header(std::string_view text, Edge edge, Placement placement, int offset,
                           ColorPair colors) {
    const bool horizontal = edge == Edge::top || edge == Edge::bottom;
    const int length = static_cast<int>(text.size());
    const int span = horizontal ? frame_width() : frame_height();
    int along = offset;
    if (placement == Placement::centre) along = (span - length) / 2;
    // The last character ends offset cells before the frame's far end: in a frame 20 wide, 6
    // characters with offset 0 start at 14 and end at 19.
    if (placement == Placement::end) along = span - 1 - offset - (length - 1);
    // A text longer than its edge starts at the corner.
    if (along < 0) along = 0;
    int col = along, row = along;
    if (edge == Edge::top) row = 0;
    if (edge == Edge::bottom) row = frame_height() - 1;
    if (edge == Edge::left) col = 0;
    if (edge == Edge::right) col = frame_width() - 1;
    add_frame_text(col, row, std::string(text), colors, !horizontal);
}

void RawWindow::add_header(std::string_view text, Edge edge, Placement placement, int offset) {
    add_header(text, edge, placement, offset, window_pair(m_colors, kWinHeader));
}

void RawWindow::add_hot_region(int col_offset, int row_offset, int width, int height,
                               std::uint8_t code) {
    m_regions.push_back(HotRegion{col_offset, row_offset, width, height, code});
}

void RawWindow::add_hot_edge(Edge edge, std::uint8_t code) {
    switch (edge) {
        case Edge::top:
            add_hot_region(0, 0, frame_width(), 1, code);
            break;
        case Edge::bottom:
            add_hot_region(0, frame_height() - 1, frame_width(), 1, code);
            break;
        case Edge::left:
            add_hot_region(0, 0, 1, frame_height(), code);
            break;
        case Edge::right:
            add_hot_region(frame_width() - 1, 0, 1, frame_height(), code);
            break;
    }
}

// Where regions overlap, the one added first wins. The result 0 means no region, so a region needs
// another code to be noticed.
std::uint8_t RawWindow::hot_region_at(int col, int row) const {
    const int dc = col - frame_x1();
    const int dr = row - frame_y1();
    for (const HotRegion& r : m_regions) {
        if (dc >= r.col_offset && dc < r.col_offset + r.width && dr >= r.row_offset &&
            dr < r.row_offset + r.height) {
            return r.code;
        }
    }
    return 0;
}

// After a press on a region the mouse release has been consumed, either by the drag or by the
// wait. With code 0 nothing is read, and the release is left for the caller.
std::uint8_t RawWindow::press_hot_region(int col, int row) {
    const std::uint8_t code = hot_region_at(col, row);
    if (code == kHotMove) {
        drag(col, row);
    } else if (code != 0) {
        wait_mouse_release();
    }
    return code;
}

void RawWindow::add_scroll_bar(std::int32_t low, std::int32_t high, ColorPair bar, ColorPair slider,
                               bool arrows, std::uint8_t slider_char, std::uint8_t back_char) {
    m_bar.present = true;
    m_bar.low = low;
    m_bar.high = high;
    m_bar.bar = bar;
    m_bar.slider = slider;
    m_bar.arrows = arrows;
    m_bar.slider_char = slider_char;
    m_bar.back_char = back_char;
}

void RawWindow::set_scroll_position(long pos, long count) {
    m_bar.pos = pos;
    m_bar.count = count;
    // A hidden window only remembers the position; draw shows it later.
    if (m_visible) draw_scroll_bar();
}

void RawWindow::set_explode(bool on, std::uint16_t stage_delay_ms) {
    m_explode = on;
    m_explode_delay = stage_delay_ms;
}

// The limits are inclusive screen positions for the whole frame, and take effect at the next
// move_to.
void RawWindow::set_move_limits(int x1, int y1, int x2, int y2) {
    m_limit_x1 = x1;
    m_limit_y1 = y1;
    m_limit_x2 = x2;
    m_limit_y2 = y2;
}

void RawWindow::shift_by(int dcol, int drow) {
    m_x1 += dcol;
    m_x2 += dcol;
    m_y1 += drow;
    m_y2 += drow;
}

// Moves the frame's upper left corner to the given place, held within the move limits.
void RawWindow::move_to(int col, int row) {
    const int w = frame_width();
    const int h = frame_height();
    // With limits 1 to 80 and a frame 30 wide, the column may reach 51. The inner max keeps the
    // clamp's range valid when the frame is wider than the limits; it then stays at the low limit.
    col = std::clamp(col, m_limit_x1, std::max(m_limit_x1, m_limit_x2 - w + 1));
    row = std::clamp(row, m_limit_y1, std::max(m_limit_y1, m_limit_y2 - h + 1));
    const int dcol = col - frame_x1();
    const int drow = row - frame_y1();
    // Mouse moves that end on the same place cause no redraw.
    if (dcol == 0 && drow == 0) return;
    const bool shown = m_visible;
    const bool explode = m_explode;
    // Switched off so that neither the erase nor the draw animates at each step of a move, and put
    // back at the end.
    m_explode = false;
    // Must come before the new draw: erase brings back the old background and clears m_visible,
    // which makes draw save the cells at the new place without the old window among them.
    if (shown) erase();
    shift_by(dcol, drow);
    if (shown) draw();
    m_explode = explode;
}

void RawWindow::drag(int col, int row) {
    // Keeps the grabbed cell under the mouse. With the frame at column 10 and a press at 14 the
    // distance is 4, so a mouse at 20 puts the frame at 16.
    const int grab_col = col - frame_x1();
    const int grab_row = row - frame_y1();
    for (;;) {
        const KeyEvent e = read_input();
        if (e.key == kKeyMouseMove) {
            move_to(e.col - grab_col, e.row - grab_row);
            continue;
        }
        if (e.key == kKeyMouseRelease) {
            move_to(e.col - grab_col, e.row - grab_row);
        }
        // A key ends the drag as a release does; it is not acted on.
        return;
    }
}

// ---- Drawing -----------------------------------------------------------------

void RawWindow::save_under() {
    m_saved_x1 = frame_x1();
    m_saved_y1 = frame_y1();
    m_saved_x2 = std::min(outer_x2(), platform::kScreenCols);
    m_saved_y2 = std::min(outer_y2(), platform::kScreenRows);
    m_saved.clear();
    for (int r = m_saved_y1; r <= m_saved_y2; ++r) {
        for (int c = m_saved_x1; c <= m_saved_x2; ++c) {
            m_saved.push_back(platform::cell_at(c - 1, r - 1));
        }
    }
}

void RawWindow::restore_under() {
    std::size_t i = 0;
    for (int r = m_saved_y1; r <= m_saved_y2; ++r) {
        for (int c = m_saved_x1; c <= m_saved_x2; ++c) {
            if (i < m_saved.size()) platform::cell_at(c - 1, r - 1) = m_saved[i];
            ++i;
        }
    }
}

// The shadow is two columns wide on the right and one row high below, shifted away from the upper
// left corner. A frame on columns 10 to 20 and rows 5 to 10 shades columns 21 and 22 on rows 6 to
// 11, then columns 12 to 20 on row 11.
void RawWindow::draw_shadow() {
    const std::uint8_t attr = screen_attr(window_pair(m_colors, kWinShadow));
    for (int r = frame_y1() + 1; r <= frame_y2() + 1; ++r) {
        put_attr(frame_x2() + 1, r, attr);
        put_attr(frame_x2() + 2, r, attr);
    }
    for (int c = frame_x1() + 2; c <= frame_x2(); ++c) put_attr(c, frame_y2() + 1, attr);
}

namespace {
// The lines and corners of a frame on the rectangle from (x1, y1) to (x2, y2).
void draw_box_lines(const FrameChars& f, int x1, int y1, int x2, int y2, std::uint8_t attr) {
    for (int c = x1 + 1; c < x2; ++c) {
        put_char(c, y1, f.top, attr);
        put_char(c, y2, f.bottom, attr);
    }
    for (int r = y1 + 1; r < y2; ++r) {
        put_char(x1, r, f.left, attr);
        put_char(x2, r, f.right, attr);
    }
    put_char(x1, y1, f.upper_left, attr);
    put_char(x1, y2, f.lower_left, attr);
    put_char(x2, y1, f.upper_right, attr);
    put_char(x2, y2, f.lower_right, attr);
}
}  // namespace

void RawWindow::draw_box_stage(int x1, int y1, int x2, int y2) {
    const std::uint8_t fa = screen_attr(frame_colors());
    fill_rect(x1, y1, x2, y2, ' ', text_attr());
    // A stage less than two cells wide or high has no room for a border and stays a plain filled
    // box.
    if (!framed() || x2 - x1 < 1 || y2 - y1 < 1) return;
    draw_box_lines(m_frame_chars, x1, y1, x2, y2, fa);
}

namespace {
// Half the shorter side, at least 1: a frame of 20 by 6 gives 3 stages. The inset is at most one
// less than this, so no stage turns inside out.
int stage_count(int w, int h) {
    return std::max(1, std::min(w, h) / 2);
}
}  // namespace

// Explosion: boxes grow from the centre in stages, one stage delay apart.
void RawWindow::explode_open() {
    const int fx1 = frame_x1(), fy1 = frame_y1(), fx2 = frame_x2(), fy2 = frame_y2();
    const int stages = stage_count(fx2 - fx1 + 1, fy2 - fy1 + 1);
    // The full size is left out, since draw follows with the finished window. With 3 stages the
    // insets are 2 and then 1.
    for (int s = 1; s < stages; ++s) {
        const int inset = stages - s;
        draw_box_stage(fx1 + inset, fy1 + inset, fx2 - inset, fy2 - inset);
        // Each stage has to reach the screen before the delay, or the growth would not be seen.
        platform::flush_screen();
        platform::delay_ms(m_explode_delay);
    }
}

// Implosion: the saved screen comes back around shrinking boxes.
void RawWindow::explode_close() {
    const int fx1 = frame_x1(), fy1 = frame_y1(), fx2 = frame_x2(), fy2 = frame_y2();
    const int stages = stage_count(fx2 - fx1 + 1, fy2 - fy1 + 1);
    for (int s = stages - 1; s >= 1; --s) {
        // Each box is smaller than the one before, so the background must return first or the
        // older border would stay around it. The last box is removed by the restore in erase.
        restore_under();
        const int inset = stages - s;
        draw_box_stage(fx1 + inset, fy1 + inset, fx2 - inset, fy2 - inset);
        platform::flush_screen();
        platform::delay_ms(m_explode_delay);
    }
}

void RawWindow::draw() {
    // Saving comes before the first animation stage draws over the cells. A window already visible
    // is not saved again, as that would store its own image as background.
    if (!m_visible && (m_options & kWinSaveUnder)) save_under();
    if (!m_visible && m_explode) explode_open();
    // Set before redraw, because contents that call set_scroll_position draw the bar only in a
    // visible window.
    m_visible = true;
    redraw();
}

void RawWindow::redraw() {
    if (m_shadow) draw_shadow();
    draw_frame();
    // Texts on the frame may cross the interior (separator lines): they go
    // over the cleared interior and under the contents.
    if (m_options & kWinClear) clear_interior(text_attr());
    // The frame texts were drawn with the frame already, but clearing the interior wipes those
    // that cross it.
    draw_frame_texts();
    draw_contents();
    // The bar comes last, since without a frame it shares the interior's last column with the
    // contents.
    if (m_bar.present) draw_scroll_bar();
}

// Without kWinSaveUnder the cells stay as they are and only the visible mark is cleared.
void RawWindow::erase() {
    if (!m_visible) return;
    if (m_options & kWinSaveUnder) {
        if (m_explode) explode_close();
        restore_under();
    }
    m_visible = false;
}

void RawWindow::draw_frame() {
    if (framed()) {
        draw_box_lines(m_frame_chars, frame_x1(), frame_y1(), frame_x2(), frame_y2(),
                       screen_attr(frame_colors()));
    }
    draw_frame_texts();
}

void RawWindow::draw_frame_texts() {
    for (const FrameText& t : m_texts) {
        const std::uint8_t a = screen_attr(t.colors);
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            const int step = static_cast<int>(i);
            const int col = frame_x1() + t.col_offset + (t.vertical ? 0 : step);
            const int row = frame_y1() + t.row_offset + (t.vertical ? step : 0);
            put_char(col, row, static_cast<std::uint8_t>(t.text[i]), a);
        }
    }
}

void RawWindow::draw_scroll_bar() {
    const int col = framed() ? frame_x2() : m_x2;
    int top = m_y1, bottom = m_y2;
    const std::uint8_t bar = screen_attr(m_bar.bar);
    // The arrows need at least three rows, so that one cell is left for the slider between them.
    if (m_bar.arrows && bottom - top >= 2) {
        put_char(col, top++, 0x1E, bar);
        put_char(col, bottom--, 0x1F, bar);
    }
    for (int r = top; r <= bottom; ++r) put_char(col, r, m_bar.back_char, bar);
    // The slider's place: the position within the count, scaled to the bar.
    const long count = std::max(1L, m_bar.count);
    // A position of 0, as for an empty list, counts as 1, and one past the end as the last.
    const long pos = std::clamp(m_bar.pos, 1L, count);
    const long cells = bottom - top + 1;
    long offset = 0;
    // Position 1 falls on the first cell and only the last position reaches the last cell. With 10
    // cells, position 10 of 20 gives 9 * 9 / 19 = 4, rounded down. The test also keeps a count of
    // 1 from dividing by zero.
    if (count > 1 && cells > 1) offset = (pos - 1) * (cells - 1) / (count - 1);
    put_char(col, top + static_cast<int>(offset), m_bar.slider_char, screen_attr(m_bar.slider));
}

// A plain window has nothing inside; derived windows such as PickList override this, and redraw
// calls it.
void RawWindow::draw_contents() {}

// Column and row count from 1 inside the window, and what falls outside the interior is dropped
// character by character: "ABCD" at column -1 shows only "CD", from column 1 on.
void RawWindow::write_text(int col, int row, std::string_view text, std::uint8_t attr) {
    if (row < 1 || row > height()) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = col + static_cast<int>(i);
        if (c < 1 || c > width()) continue;
        put_char(m_x1 + c - 1, m_y1 + row - 1, static_cast<std::uint8_t>(text[i]), attr);
    }
}

// Fills the interior only, so the frame and its border stay.
void RawWindow::clear_interior(std::uint8_t attr) {
    fill_rect(m_x1, m_y1, m_x2, m_y2, ' ', attr);
}

}  // namespace kit
