/*
 * Shows a column of items and lets the user choose one by keys, hot letter or mouse. Item i sits
 * on interior row i, with separators and blank rows counted, so a row turns straight into an
 * index. run reads the input and passes each choice to choose, which either takes the item's code
 * or runs its submenu by the same loop. Results come back through m_last_command and m_chosen.
 * Items must be added after init, which empties the list.
 */
#include "kit/menu.h"

#include "hot_press.h"
#include "kit/commands.h"
#include "kit/screen_io.h"
#include "platform/dos_text.h"
#include "platform/screen.h"

namespace kit {

bool Menu::init(int x1, int y1, int x2, int y2, const WindowColorSet& colors,
                std::uint32_t options) {
    m_items.clear();
    m_current = -1;
    return RawWindow::init(x1, y1, x2, y2, colors, options);
}

void Menu::add_item(std::string label, std::uint16_t code, std::uint16_t help_index) {
    Item item;
    item.label = std::move(label);
    item.code = code;
    item.help = help_index;
    m_items.push_back(std::move(item));
}

void Menu::add_separator() {
    Item item;
    item.separator = true;
    m_items.push_back(std::move(item));
}

void Menu::add_blank() {
    Item item;
    item.blank = true;
    m_items.push_back(std::move(item));
}

// The submenu goes to the item added last, so this must follow its add_item. Only a pointer is
// kept, so the submenu must live as long as this menu can open it.
void Menu::attach_submenu(Menu& submenu) {
    if (!m_items.empty()) m_items.back().submenu = &submenu;
    submenu.m_is_submenu = true;
}

void Menu::protect_item(std::uint16_t code, bool on) {
    for (Item& item : m_items) {
        if (!item.separator && !item.blank && item.code == code) item.is_protected = on;
    }
}

std::uint16_t Menu::current_code() const {
    return m_current >= 0 && m_current < item_count() ? m_items[m_current].code : 0;
}

// Indexes out of range give false, so callers can pass -1 or a row below the last item.
bool Menu::selectable(int index) const {
    return index >= 0 && index < item_count() && !m_items[index].separator &&
           !m_items[index].blank && !m_items[index].is_protected;
}

// Goes to the next item that can be chosen, wrapping at both ends: with 4 items, -1 from item 0
// tries item 3 first. After n tries every item has been seen, and m_current stays if none will do.
void Menu::step(int direction) {
    const int n = item_count();
    if (n == 0) return;
    int i = m_current;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + direction) % n + n) % n;
        if (selectable(i)) {
            m_current = i;
            return;
        }
    }
}

void Menu::draw_contents() {
    RawWindow::draw_contents();
    const FrameChars& f = frame_chars();
    for (int i = 0; i < item_count() && i < height(); ++i) {
        const Item& item = m_items[i];
        const int row = y1() + i;
        if (item.separator) {
            // A separator runs across the frame: tees at both edges.
            const std::uint8_t fa = screen_attr(m_separator_colors ? m_separator : frame_colors());
            const int left = framed() ? x1() - 1 : x1();
            const int right = framed() ? x2() + 1 : x2();
            for (int c = left; c <= right; ++c) put_char(c, row, f.top, fa);
            if (framed()) {
                put_char(left, row, 0xC3, fa);
                put_char(right, row, 0xB4, m_separator_colors ? screen_attr(m_separator_end) : fa);
            }
            continue;
        }
        if (item.blank) {
            fill_rect(x1(), row, x2(), row, ' ', screen_attr(window_pair(colors(), kWinMenuItem)));
            continue;
        }
        const bool current = i == m_current;
        int offset = current ? kWinMenuSelected : kWinMenuItem;
        if (item.is_protected) offset = kWinMenuProtected;
        const std::uint8_t attr = screen_attr(window_pair(colors(), offset));
        const std::uint8_t hot =
            screen_attr(window_pair(colors(), current ? kWinMenuSelHot : kWinMenuHot));
        fill_rect(x1(), row, x2(), row, ' ', attr);
        std::string label = item.label;
        put_label(x1() + 1, row, label, attr, item.is_protected ? attr : hot);
        if (item.submenu != nullptr) put_char(x2(), row, 0x10, attr);
    }
}

// Returns true when run must end. A code accepted in a submenu is copied up level by level, so the
// caller reads it from the outermost menu, and kCmdQuit ends every level. Any other end of the
// submenu, such as a cancel, returns false and this menu goes on.
bool Menu::choose(int index) {
    if (!selectable(index)) return false;
    m_current = index;
    Item& item = m_items[index];
    if (item.submenu == nullptr) {
        m_chosen = item.code;
        m_last_command = kCmdAccept;
        return true;
    }
    // run redraws only at the top of its loop, so the new selection must be shown here before the
    // submenu takes over.
    redraw();
    const std::uint16_t sub = item.submenu->run();
    item.submenu->erase();
    if (sub == kCmdAccept) {
        m_chosen = item.submenu->chosen_code();
        m_last_command = kCmdAccept;
        return true;
    }
    if (sub == kCmdQuit) {
        m_last_command = sub;
        return true;
    }
    return false;
}

std::uint16_t Menu::run() {
    m_last_command = kCmdNone;
    m_chosen = 0;
    m_hot_code = 0;
    // The selection of an earlier run is kept unless it can no longer be chosen, for example after
    // protect_item; then the first selectable item is taken.
    if (!selectable(m_current)) {
        m_current = -1;
        step(1);
    }
    if (!visible()) draw();
    for (;;) {
        redraw();
        hide_cursor();
        const KeyEvent e = read_input();
        if (e.key == kKeyMousePress) {
            bool inside = false;
            const std::uint16_t ends = take_hot_region_press(*this, e, m_hot_code, inside);
            if (ends != kCmdNone) return m_last_command = ends;
            if (inside) {
                wait_mouse_release();
                if (choose(e.row - y1())) return m_last_command;
            }
            continue;
        }
        if (e.key == kKeyMouseRelease || e.key == kKeyMouseMove || e.key == kKeyRightPress) {
            continue;
        }
        const std::uint16_t command = menu_commands().command_for(e.key);
        switch (command) {
            case kCmdUp:
                step(-1);
                continue;
            case kCmdDown:
                step(1);
                continue;
            case kCmdHome:
            case kCmdTop:
                // Starting from -1, one step forward tries item 0 first; End starts from 0, so one
                // step back wraps to the last item.
                m_current = -1;
                step(1);
                continue;
            case kCmdEnd:
            case kCmdBottom:
                m_current = 0;
                step(-1);
                continue;
            case kCmdHelp:
                menu_commands().request_help(m_current >= 0 ? m_items[m_current].help : 0);
                continue;
            case kCmdAccept:
                if (choose(m_current)) return m_last_command;
                continue;
            case kCmdRight:
                if (m_current >= 0 && m_items[m_current].submenu != nullptr && choose(m_current)) {
                    return m_last_command;
                }
                continue;
            case kCmdLeft:
                if (m_is_submenu) return m_last_command = kCmdCancel;
                continue;
            case kCmdNone:
                break;
            default:
                if (command < kCmdHelp) return m_last_command = command;
                continue;
        }
        // A hot letter, typed plain or with Alt, chooses its item at once.
        const std::uint8_t ch = static_cast<std::uint8_t>(e.key & 0xFF);
        // letter stays 0 for a key that is neither a printable character nor Alt with a letter,
        // and the search through the items is then skipped.
        char letter = ch > 0x20 && ch < 0x7F ? platform::ascii_upper(static_cast<char>(ch)) : 0;
        for (char l = 'A'; l <= 'Z' && letter == 0; ++l) {
            if (platform::alt_key_code(l) == e.key) letter = l;
        }
        for (int i = 0; i < item_count() && letter != 0; ++i) {
            if (selectable(i) && label_hot_letter(m_items[i].label) == letter) {
                if (choose(i)) return m_last_command;
                // The first selectable match settles it: after a cancelled submenu, other items
                // with the same letter are not tried.
                break;
            }
        }
    }
}

}  // namespace kit
