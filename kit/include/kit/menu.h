#pragma once
// Vertical menus: a framed window with one item per row, separators between
// groups, hot letters, and at most one submenu per item.
//
// Up and Down move (skipping separators and protected items, wrapping at the
// ends); Enter or an item's hot letter chooses it; an item with a submenu
// opens the submenu instead (Right does too). A choice ends the run with
// command 3 and the item's code (chosen_code). Esc ends the run with 4; in a
// submenu Esc and Left close it and the parent goes on.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

class Menu : public RawWindow {
  public:
    Menu() = default;
    // The window's interior; items go on its rows from the first.
    bool init(int x1, int y1, int x2, int y2, const WindowColorSet& colors, std::uint32_t options);

    void add_item(std::string label, std::uint16_t code, std::uint16_t help_index = 0);
    void add_separator();
    // Colours of separator lines and of their right end (the frame's by default).
    void set_separator_colors(ColorPair line, ColorPair right_end) {
        m_separator = line;
        m_separator_end = right_end;
        m_separator_colors = true;
    }
    // An empty row between items.
    void add_blank();
    // The last added item opens this menu (the caller keeps it alive).
    void attach_submenu(Menu& submenu);
    void protect_item(std::uint16_t code, bool on);
    int item_count() const { return static_cast<int>(m_items.size()); }

    std::uint16_t run();
    std::uint16_t last_command() const { return m_last_command; }
    std::uint16_t chosen_code() const { return m_chosen; }
    std::uint8_t hot_spot_code() const { return m_hot_code; }
    // The highlighted item's code.
    std::uint16_t current_code() const;

    void draw_contents() override;

  private:
    struct Item {
        std::string label;
        std::uint16_t code = 0;
        std::uint16_t help = 0;
        bool separator = false;
        bool blank = false;
        bool is_protected = false;
        Menu* submenu = nullptr;
    };
    bool selectable(int index) const;
    void step(int direction);
    // Chooses an item; true when the run ends.
    bool choose(int index);

    std::vector<Item> m_items;
    int m_current = -1;
    std::uint16_t m_last_command = 0;
    std::uint16_t m_chosen = 0;
    std::uint8_t m_hot_code = 0;
    bool m_is_submenu = false;
    bool m_separator_colors = false;
    ColorPair m_separator, m_separator_end;
};

}  // namespace kit
