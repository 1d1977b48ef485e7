// The help window: lays an unpacked topic out as lines of cells (character,
// attribute switch in force, cross-reference), scrolls it, walks and chooses
// its cross-references, and shows the topic index.
//
// Attribute switches nest up to four deep: a switch equal to the innermost
// one turns it off, any other turns on. A cross-reference (byte 4 and a
// topic word) owns the cells shown while switch 5 is on after it; at most 50
// references per page can be chosen.

#include <algorithm>

#include "kit/commands.h"
#include "kit/help.h"
#include "kit/screen_io.h"
#include "kit/status.h"

namespace kit {

std::string HelpWindow::frame_title(std::string_view name) {
    return " " + std::string(name.substr(0, 58)) + " ";
}

std::uint16_t HelpWindow::init(int x1, int y1, int x2, int y2, const WindowColorSet& colors,
                               std::uint32_t options, std::string_view help_path, bool paged) {
    if (!RawWindow::init(x1, y1, x2, y2, colors, options)) return status();
    const std::uint16_t status = m_file.open(help_path);
    set_status(status);
    set_init_status(status);
    m_paged = paged;
    return status;
}

// Loads a topic and shows its first page. Members change only after read_topic succeeds, so on
// failure the window keeps what it was showing, the error procedure, if set, gets a message, and
// the status goes back to the caller.
std::uint16_t HelpWindow::show_topic(std::uint16_t topic) {
    std::string text;
    std::uint16_t status = m_file.read_topic(topic, text);
    if (status != 0) {
        if (m_error) {
            m_error(0, status,
                    "Help topic " + std::to_string(topic) + ": status " + std::to_string(status));
        }
        return status;
    }
    m_topic = topic;
    m_in_index = false;
    m_pages.clear();
    if (m_paged) {
        std::size_t start = 0;
        // Splits the text at each page-end byte, which is dropped: two such bytes give three
        // pages. The part after the last one is stored too, so m_pages[0] exists even for an empty
        // topic.
        for (;;) {
            const std::size_t end = text.find(static_cast<char>(kHelpPageEnd), start);
            m_pages.push_back(text.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } else {
        // Without paging the whole topic is one page, and layout treats a page-end byte left in it
        // as a line end.
        m_pages.push_back(text);
    }
    m_page = 0;
    layout(m_pages[0]);
    if (visible()) redraw();
    return 0;
}

void HelpWindow::show_index() {
    m_in_index = true;
    m_top = 0;
    m_index_item = 0;
    if (visible()) redraw();
}

// Turns one page of topic bytes into m_lines and m_refs, replacing both, so a cell's ref index is
// valid only for the page laid out last. m_lines begins with one empty line, which makes
// m_lines.back() valid from the first byte on.
void HelpWindow::layout(const std::string& text) {
    m_lines.assign(1, {});
    m_refs.clear();
    m_ref = -1;
    m_top = 0;
    // Holds the switches in force, innermost last. For the bytes 1, 2, x, 2, y, 1 the stack is {1,
    // 2} at x and {1} at y, so x gets kind 2 and y kind 1.
    std::vector<std::uint8_t> stack;
    int open_ref = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
        switch (b) {
            case kHelpLineEnd:
            case kHelpPageEnd:
                m_lines.emplace_back();
                continue;
            case 10:  // a line feed after CR carries nothing
                continue;
            case 1:
            case 2:
            case 3:
            case kHelpRefText:
                if (!stack.empty() && stack.back() == b) {
                    stack.pop_back();
                    // Closing the reference text also ends the reference, so text under a later
                    // switch 5 belongs to none until another cross-reference byte comes.
                    if (b == kHelpRefText) open_ref = -1;
                } else if (stack.size() < 4) {
                    stack.push_back(b);
                }
                continue;
            case kHelpCrossRef: {
                if (i + 2 >= text.size()) {
                    i = text.size();  // a reference cut off by the end of the topic
                    continue;
                }
                // The topic number is stored low byte first: the bytes 0x2C 0x01 give 0x012C,
                // topic 300. The inner casts keep a byte above 0x7F from being sign-extended into
                // the result.
                const std::uint16_t topic =
                    static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[i + 1]) |
                                               (static_cast<std::uint8_t>(text[i + 2]) << 8));
                i += 2;
                if (static_cast<int>(m_refs.size()) < kMaxRefsPerPage) {
                    open_ref = static_cast<int>(m_refs.size());
                    m_refs.push_back({topic, static_cast<int>(m_lines.size()) - 1,
                                      static_cast<int>(m_lines.back().size())});
                } else {
                    // Past the limit the text is still shown, but its cells must not be tied to
                    // the previous reference.
                    open_ref = -1;
                }
                continue;
            }
            default:
                break;
        }
        const std::uint8_t kind = stack.empty() ? 0 : stack.back();
        // The reference text switch counts at any depth. After a reference, with switches 5 and
        // then 2 open, a character is drawn as kind 2 yet still belongs to the reference.
        const bool in_ref =
            open_ref >= 0 && std::find(stack.begin(), stack.end(), kHelpRefText) != stack.end();
        m_lines.back().push_back({b, kind, static_cast<std::int16_t>(in_ref ? open_ref : -1)});
    }
    while (m_lines.size() > 1 && m_lines.back().empty()) m_lines.pop_back();
    if (!m_refs.empty()) m_ref = 0;
}

// Keeps the background of the window's text attribute (high four bits) and puts in a foreground by
// kind: with text 0x17, kind 2 gives 0x1E. Selected cells ignore the kind and take the list
// selection colours.
std::uint8_t HelpWindow::kind_attr(std::uint8_t kind, bool selected) const {
    if (selected) return screen_attr(window_pair(colors(), kWinListSelected));
    const std::uint8_t text = text_attr();
    const std::uint8_t back = text & 0xF0;
    std::uint8_t colour = text;
    switch (kind) {
        case 1:
            colour = back | 0x0F;
            break;
        case 2:
            colour = back | 0x0E;
            break;
        case 3:
            colour = back | 0x0B;
            break;
        case kHelpRefText:
            colour = back | 0x0A;
            break;
        default:
            break;
    }
    return monochrome_screen() ? mono_attribute(colour) : colour;
}

void HelpWindow::draw_contents() {
    RawWindow::draw_contents();
    const std::uint8_t header = screen_attr(window_pair(colors(), kWinHeader));
    const std::string title =
        m_in_index ? std::string(" Topic Index ") : frame_title(m_file.topic_name(m_topic));
    const int title_col = frame_x1() + (frame_width() - static_cast<int>(title.size())) / 2;
    put_text(title_col, frame_y1(), title, header);
    if (m_in_index) {
        const auto& index = m_file.index();
        for (int r = 0; r < visible_lines(); ++r) {
            const int item = m_top + r;
            if (item >= static_cast<int>(index.size())) break;
            const bool selected = item == m_index_item;
            const std::uint8_t attr =
                selected ? screen_attr(window_pair(colors(), kWinListSelected)) : text_attr();
            fill_rect(x1(), y1() + r, x2(), y1() + r, ' ', attr);
            put_text(x1() + 1, y1() + r, m_file.topic_name(index[item]).substr(0, width() - 1),
                     attr);
        }
        set_scroll_position(m_index_item + 1, std::max<long>(1, static_cast<long>(index.size())));
        return;
    }
    for (int r = 0; r < visible_lines(); ++r) {
        const int line = m_top + r;
        if (line >= static_cast<int>(m_lines.size())) break;
        const auto& cells = m_lines[line];
        for (int c = 0; c < width() && c < static_cast<int>(cells.size()); ++c) {
            const Cell& cell = cells[c];
            // All cells of the selected reference are highlighted together, even when its text
            // runs over several lines. Cells outside a reference hold -1, so the first test keeps
            // them plain when m_ref is -1 too.
            put_char(x1() + c, y1() + r, cell.ch,
                     kind_attr(cell.kind, cell.ref >= 0 && cell.ref == m_ref));
        }
    }
    set_scroll_position(m_top + 1, std::max<long>(1, static_cast<long>(m_lines.size())));
}

// Runs the procedure at once on a cleared frame. reshape clears the frame and runs it again, so
// frame texts and hot regions added by other means are lost at the next zoom or resize.
void HelpWindow::set_decorate(DecorateProc proc) {
    m_decorate = std::move(proc);
    clear_frame_texts();
    clear_hot_regions();
    if (m_decorate) m_decorate(*this);
}

// The window is erased while its old coordinates still hold, and drawn again only if it was
// visible. scroll_to with the unchanged m_top pulls the view back when a taller window would show
// rows past the last line.
void HelpWindow::reshape(int x1, int y1, int x2, int y2) {
    const bool shown = visible();
    if (shown) erase();
    set_interior(x1, y1, x2, y2);
    clear_frame_texts();
    clear_hot_regions();
    if (m_decorate) m_decorate(*this);
    scroll_to(m_top);
    if (shown) draw();
}

void HelpWindow::zoom() {
    if (m_zoomed) {
        m_zoomed = false;
        reshape(m_normal_x1, m_normal_y1, m_normal_x2, m_normal_y2);
        return;
    }
    m_normal_x1 = x1();
    m_normal_y1 = y1();
    m_normal_x2 = x2();
    m_normal_y2 = y2();
    m_zoomed = true;
    // The whole screen but the last row, leaving room for the shadow's column.
    reshape(2, 2, platform::kScreenCols - 3, platform::kScreenRows - 2);
}

void HelpWindow::resize_to(int new_x2, int new_y2) {
    // At least a line of 20 characters and three lines; the frame and the
    // shadow stay on the screen.
    new_x2 = std::clamp(new_x2, x1() + 19, platform::kScreenCols - 3);
    new_y2 = std::clamp(new_y2, y1() + 2, platform::kScreenRows - 2);
    // Mouse moves that leave the size unchanged stop here, which avoids a needless erase and draw
    // and keeps m_zoomed. A real change ends the zoomed state, so the next zoom saves this new
    // size.
    if (new_x2 == x2() && new_y2 == y2()) return;
    m_zoomed = false;
    reshape(x1(), y1(), new_x2, new_y2);
}

// The lower right corner follows the mouse until the button is released.
void HelpWindow::follow_resize() {
    // The pointer is on the frame corner, one column and row outside the interior, hence the minus
    // 1. The release position is applied too, then the loop ends; a key press also ends it and is
    // used up.
    for (;;) {
        const KeyEvent e = read_input();
        if (e.key == kKeyMouseMove || e.key == kKeyMouseRelease) resize_to(e.col - 1, e.row - 1);
        if (e.key != kKeyMouseMove) return;
    }
}

// Keeps the last screenful full: with 30 lines and 10 visible, top goes from 0 to 20, and with
// fewer lines than fit it is 0. Callers may pass values out of range; the End key passes 1 << 20
// to reach the bottom.
void HelpWindow::scroll_to(int top) {
    const int count =
        m_in_index ? static_cast<int>(m_file.index().size()) : static_cast<int>(m_lines.size());
    const int last = std::max(0, count - visible_lines());
    m_top = std::clamp(top, 0, last);
}

void HelpWindow::select_ref(int ref) {
    if (m_refs.empty()) return;
    const int n = static_cast<int>(m_refs.size());
    // Wraps round in both directions. % keeps the sign of a negative number, so n is added before
    // the second %: with 5 references, -1 becomes 4 and 5 becomes 0.
    m_ref = ((ref % n) + n) % n;
    const int line = m_refs[m_ref].line;
    if (line < m_top || line >= m_top + visible_lines()) scroll_to(line - visible_lines() / 2);
}

// Handles input until a command ends the run. A choice is only reported, through m_chosen and
// kCmdAccept; loading that topic is left to the caller. Handlers just change state and continue,
// and the redraw at the top of the loop shows the result.
std::uint16_t HelpWindow::run() {
    m_last_command = kCmdNone;
    m_hot_code = 0;
    m_chosen = 0;
    if (!visible()) draw();
    for (;;) {
        redraw();
        hide_cursor();
        const KeyEvent e = read_input();
        if (e.key == kKeyMousePress) {
            const std::uint8_t code = hot_region_at(e.col, e.row);
            if (code == kHotResize) {
                m_hot_code = code;
                follow_resize();
                continue;
            }
            if (code != 0) {
                m_hot_code = press_hot_region(e.col, e.row);
                if (code == kHotClose) return m_last_command = kCmdCancel;
                if (code == kHotZoom) zoom();
                continue;
            }
            if (e.col < x1() || e.col > x2() || e.row < y1() || e.row > y2()) continue;
            wait_mouse_release();
            const int line = m_top + e.row - y1();
            if (m_in_index) {
                if (line < static_cast<int>(m_file.index().size())) {
                    m_index_item = line;
                    m_chosen = m_file.index()[line];
                    return m_last_command = kCmdAccept;
                }
                continue;
            }
            if (line < static_cast<int>(m_lines.size())) {
                const int col = e.col - x1();
                const auto& cells = m_lines[line];
                if (col < static_cast<int>(cells.size()) && cells[col].ref >= 0) {
                    m_ref = cells[col].ref;
                    m_chosen = m_refs[m_ref].topic;
                    return m_last_command = kCmdAccept;
                }
            }
            continue;
        }
        if (e.key == kKeyMouseRelease || e.key == kKeyMouseMove || e.key == kKeyRightPress)
            continue;
        const std::uint16_t command = help_commands().command_for(e.key);
        // Paging moves one line less than the window holds, so one line stays in view; a one-line
        // window still moves by 1.
        const int page = std::max(1, visible_lines() - 1);
        switch (command) {
            case kCmdCancel:
            case kCmdQuit:
                return m_last_command = command;
            case kCmdHelp:
                if (!m_in_index) show_index();
                continue;
            case kCmdAccept:
                if (m_in_index) {
                    if (m_index_item < static_cast<int>(m_file.index().size())) {
                        m_chosen = m_file.index()[m_index_item];
                        return m_last_command = kCmdAccept;
                    }
                } else if (m_ref >= 0) {
                    m_chosen = m_refs[m_ref].topic;
                    return m_last_command = kCmdAccept;
                }
                continue;
            case kCmdUp:
            case kCmdDown:
                if (m_in_index) {
                    const int n = static_cast<int>(m_file.index().size());
                    m_index_item = std::clamp(m_index_item + (command == kCmdUp ? -1 : 1), 0,
                                              std::max(0, n - 1));
                    if (m_index_item < m_top) m_top = m_index_item;
                    if (m_index_item >= m_top + visible_lines()) {
                        m_top = m_index_item - visible_lines() + 1;
                    }
                } else {
                    scroll_to(m_top + (command == kCmdUp ? -1 : 1));
                }
                continue;
            case kCmdPageUp:
            case kCmdPageDown:
                // In a topic of several pages these keys change the page, and layout starts it at
                // its top with its first reference selected. Before the first or after the last
                // page nothing happens. A single page and the index scroll instead.
                if (!m_in_index && m_paged && m_pages.size() > 1) {
                    const int next = m_page + (command == kCmdPageUp ? -1 : 1);
                    if (next >= 0 && next < static_cast<int>(m_pages.size())) {
                        m_page = next;
                        layout(m_pages[m_page]);
                    }
                } else {
                    scroll_to(m_top + (command == kCmdPageUp ? -page : page));
                }
                continue;
            case kCmdHome:
            case kCmdTop:
                scroll_to(0);
                continue;
            case kCmdEnd:
            case kCmdBottom:
                scroll_to(1 << 20);
                continue;
            case kCmdNextField:
            case kCmdRight:
                select_ref(m_ref + 1);
                continue;
            case kCmdPrevField:
            case kCmdLeft:
                select_ref(m_ref - 1);
                continue;
            default:
                continue;
        }
    }
}

}  // namespace kit
