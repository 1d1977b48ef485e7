/*
 * Keeps a scrolling list of texts in a window and lets the user choose one by key or mouse.
 * Indexes are 1-based: m_current is the chosen entry, or 0 while the list is empty, and m_top is
 * the entry on the first visible row. The run loop paints, reads one event and hands it to press
 * or handle_key; both go through moved, which scrolls, updates the bar and calls the move
 * procedure. Commands that end the loop are returned to the caller and kept in m_last_command. Two
 * helpers at the end split a path into its directory and its name.
 */
#include "kit/pick_list.h"

#include <algorithm>

#include "hot_press.h"
#include "kit/commands.h"
#include "kit/screen_io.h"
#include "kit/status.h"
#include "platform/dos_text.h"

namespace kit {

bool PickList::init(int x1, int y1, int x2, int y2, const WindowColorSet& colors,
                    std::uint32_t options, int max_items) {
    // A negative limit becomes 0, and add_item then refuses every entry.
    m_max = max_items < 0 ? 0 : max_items;
    m_items.clear();
    m_current = 0;
    m_top = 1;
    m_normal = window_pair(colors, kWinListItem);
    m_selected = window_pair(colors, kWinListSelected);
    // The selection looks the same with and without focus until set_item_colors gives a separate
    // pair.
    m_selected_unfocused = m_selected;
    return RawWindow::init(x1, y1, x2, y2, colors, options);
}

void PickList::set_item_colors(ColorPair normal, ColorPair selected, ColorPair selected_unfocused) {
    m_normal = normal;
    m_selected = selected;
    m_selected_unfocused = selected_unfocused;
}

void PickList::clear_items() {
    m_items.clear();
    m_current = 0;
    m_top = 1;
}

bool PickList::add_item(std::string text) {
    if (item_count() >= m_max) return false;
    m_items.push_back(std::move(text));
    // The first entry becomes current at once, without a call to the move procedure.
    if (m_current == 0) m_current = 1;
    return true;
}

const std::string& PickList::item(int index) const {
    // The result is a reference, so an index out of range needs an object that outlives the call.
    static const std::string empty;
    return index >= 1 && index <= item_count() ? m_items[index - 1] : empty;
}

// Unlike moved, this neither calls the move procedure nor touches the scroll bar.
void PickList::set_current(int index) {
    if (m_items.empty()) {
        m_current = 0;
        return;
    }
    m_current = std::clamp(index, 1, item_count());
    keep_visible();
}

void PickList::keep_visible() {
    const int rows = height();
    if (m_current < m_top) m_top = m_current;
    // With 5 rows, m_top 1 and m_current 8, the top becomes 4, so entries 4 to 8 show.
    if (m_current >= m_top + rows) m_top = m_current - rows + 1;
    // An empty list has m_current 0, which the first test copies into m_top; this brings it back
    // to 1.
    if (m_top < 1) m_top = 1;
}

void PickList::moved() {
    // The view and the bar are settled first, so the move procedure sees the list in its new
    // state.
    keep_visible();
    if (has_scroll_bar()) set_scroll_position(m_current, item_count());
    if (m_move) m_move(*this);
}

// Returns false for an empty list or a key that is no printable character, and true for a handled
// key even when the selection stays where it was.
bool PickList::handle_key(std::uint16_t key, std::uint16_t command) {
    if (m_items.empty()) return false;
    const int before = m_current;
    const int rows = height();
    switch (command) {
        case kCmdUp:
            --m_current;
            break;
        case kCmdDown:
            ++m_current;
            break;
        case kCmdPageUp:
            m_current -= rows;
            break;
        case kCmdPageDown:
            m_current += rows;
            break;
        case kCmdHome:
        case kCmdTop:
            m_current = 1;
            break;
        case kCmdEnd:
        case kCmdBottom:
            m_current = item_count();
            break;
        default: {
            // A typed letter moves to the next item that starts with it.
            const std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
            if (ch <= 0x20 || ch >= 0x7F) return false;
            const int n = item_count();
            for (int step = 1; step <= n; ++step) {
                // Starts after the current entry and wraps round to it last. With 5 entries and
                // the fourth current, the order is 5, 1, 2, 3, 4, so typing a letter again walks
                // through its matches.
                const int i = (m_current - 1 + step) % n + 1;
                const std::string shown = item_display(i);
                // Leading brackets and dashes are skipped, so "[docs]" is found under D; an entry
                // made only of them never matches.
                const std::size_t lead = shown.find_first_not_of("[-");
                if (lead != std::string::npos && platform::ascii_upper(shown[lead]) ==
                                                     platform::ascii_upper(static_cast<char>(ch))) {
                    m_current = i;
                    break;
                }
            }
            break;
        }
    }
    // Steps and pages may have run past either end; an overshoot stops at the first or last entry.
    m_current = std::clamp(m_current, 1, item_count());
    if (m_current != before) moved();
    return true;
}

void PickList::press(int, int row) {
    if (m_items.empty()) return;
    // The row is a screen row. With y1 at 5 and m_top 3, a press on row 7 means entry 5.
    const int index = m_top + (row - y1());
    // A press chooses the entry under it, the current one too: the move
    // procedure hears of it either way (a file dialog then takes its name).
    if (index >= 1 && index <= item_count()) {
        m_current = index;
        moved();
    }
}

void PickList::paint() {
    const int rows = height();
    // Without a frame the scroll bar takes the last interior column, so the text gives up one
    // cell; with a frame it lies on the border.
    const int w = width() - (has_scroll_bar() && !framed() ? 1 : 0);
    for (int r = 0; r < rows; ++r) {
        const int index = m_top + r;
        ColorPair colors = m_normal;
        if (index == m_current) colors = m_focused ? m_selected : m_selected_unfocused;
        const std::uint8_t attr = screen_attr(colors);
        std::string shown = index <= item_count() ? " " + item_display(index) : "";
        if (static_cast<int>(shown.size()) > w) shown.resize(static_cast<std::size_t>(w));
        // Padding to the full width overwrites what a longer entry left there and extends the
        // selection colour across the row.
        shown.resize(static_cast<std::size_t>(std::max(0, w)), ' ');
        put_text(x1(), y1() + r, shown, index <= item_count() ? attr : screen_attr(m_normal));
    }
    if (has_scroll_bar()) {
        set_scroll_position(std::max(1, m_current), item_count());
        draw_scroll_bar();
    }
}

void PickList::draw_contents() {
    paint();
}

std::uint16_t PickList::run() {
    m_last_command = kCmdNone;
    m_hot_code = 0;
    m_focused = true;
    if (!visible()) draw();
    keep_visible();
    for (;;) {
        paint();
        hide_cursor();
        const KeyEvent e = read_input();
        if (e.key == kKeyMousePress) {
            bool inside = false;
            const std::uint16_t ends = take_hot_region_press(*this, e, m_hot_code, inside);
            if (ends != kCmdNone) return m_last_command = ends;
            if (inside) {
                press(e.col, e.row);
                wait_mouse_release();
                // Tested after the move procedure has run, which may have changed the list. A
                // press below the last entry leaves the selection alone and fails this test, so
                // the loop goes on.
                if (m_current >= 1 && m_top + (e.row - y1()) == m_current) {
                    return m_last_command = kCmdAccept;
                }
            }
            continue;
        }
        if (e.key == kKeyMouseRelease || e.key == kKeyMouseMove) continue;
        const std::uint16_t command = pick_commands().command_for(e.key);
        if (command == kCmdHelp) {
            pick_commands().request_help(m_help);
            continue;
        }
        if (command == kCmdAccept) select();
        // Codes below kCmdHelp end the run; kCmdNone and the higher codes go on to handle_key,
        // which also looks at typed letters.
        if (command != kCmdNone && command < kCmdHelp) return m_last_command = command;
        handle_key(e.key, command);
    }
}

// ---- Paths -------------------------------------------------------------------------

std::string path_directory_part(std::string_view path) {
    // The separator stays with the directory, so "C:\A\B" gives "C:\A\" and "C:FILE" gives "C:";
    // joined to path_name_part's result it makes the whole path again.
    const std::size_t slash = path.find_last_of("\\:");
    if (slash == std::string_view::npos) return "";
    return std::string(path.substr(0, slash + 1));
}

std::string path_name_part(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\:");
    if (slash == std::string_view::npos) return std::string(path);
    return std::string(path.substr(slash + 1));
}

}  // namespace kit
