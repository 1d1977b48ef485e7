#pragma once
// Pick lists: a window showing one item per row, with a highlighted current
// item, run on its own or held by a dialog (ListControl). Directory lists
// fill themselves from a DOS directory search.
//
// Lists hold at most the number of items they were created for; more are
// not taken (the list stays usable). Item texts are kept whole and cut to
// the window's width when shown.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

class PickList : public RawWindow {
  public:
    using MoveProc = std::function<void(PickList&)>;

    PickList() = default;
    bool init(int x1, int y1, int x2, int y2, const WindowColorSet& colors, std::uint32_t options,
              int max_items);

    // Colours of items, of the highlighted item, and of the highlighted item
    // while the list is not current in its dialog.
    void set_item_colors(ColorPair normal, ColorPair selected, ColorPair selected_unfocused);

    void clear_items();
    // False (and nothing added) when the list is full.
    bool add_item(std::string text);
    int item_count() const { return static_cast<int>(m_items.size()); }
    int max_items() const { return m_max; }
    // Items count from 1; 0 means none (an empty list).
    const std::string& item(int index) const;
    int current() const { return m_current; }
    void set_current(int index);
    virtual std::string item_display(int index) const { return item(index); }

    std::uint32_t list_options() const { return m_list_options; }
    void set_list_options(std::uint32_t set, std::uint32_t clear = 0) {
        m_list_options = (m_list_options | set) & ~clear;
    }
    void set_move_proc(MoveProc proc) { m_move = std::move(proc); }
    void set_focused(bool on) { m_focused = on; }
    std::uint16_t help_index() const { return m_help; }
    void set_help_index(std::uint16_t index) { m_help = index; }

    // Runs the list on its own until a command ends it: 3 (Enter or a press
    // on an item), 4 (Esc, close box), 5, 134 (another hot region) or a binding
    // added to the pick-list command table.
    std::uint16_t run();
    std::uint16_t last_command() const { return m_last_command; }
    std::uint8_t hot_spot_code() const { return m_hot_code; }

    // Movement keys; true when the key was used.
    bool handle_key(std::uint16_t key, std::uint16_t command);
    // A left press inside the list highlights the item under it.
    void press(int col, int row);
    // Enter on the list (directory lists change directory).
    virtual void select() {}

    // Draws the items (and scroll bar) without touching the saved screen.
    void paint();
    void draw_contents() override;
    void shift_window(int dcol, int drow) { shift_by(dcol, drow); }

  protected:
    void moved();
    void keep_visible();

    std::vector<std::string> m_items;
    int m_max = 0;
    int m_current = 0;
    int m_top = 1;

  private:
    ColorPair m_normal, m_selected, m_selected_unfocused;
    std::uint32_t m_list_options = 0;
    MoveProc m_move;
    bool m_focused = true;
    std::uint16_t m_help = 0;
    std::uint16_t m_last_command = 0;
    std::uint8_t m_hot_code = 0;
};

// A list of the files matching a mask (attribute 20h) or of the
// subdirectories of a directory followed by the drives (attribute 10h).
class DirectoryList : public PickList {
  public:
    bool init(int x1, int y1, int x2, int y2, const WindowColorSet& colors, std::uint32_t options,
              int max_items, bool show_drives, bool change_directory);

    // Reads the entries for a path with a mask ("C:\DATA\*.TVD"; a relative
    // path is made full first). Returns 0 or the DOS error; on success path()
    // is the full path with the mask.
    [[nodiscard]] std::uint16_t read(std::string_view mask_path, std::uint8_t attr);
    const std::string& path() const { return m_path; }
    // Takes another list's path (same directory) without reading.
    void set_path(std::string path) { m_path = std::move(path); }
    // The entry's name as it goes into a path: a directory's or file's name,
    // ".." for the parent, the drive letter for a drive entry.
    const std::string& entry_name(int index) const { return item(index); }
    bool is_drive(int index) const;
    bool is_directory(int index) const;
    std::string item_display(int index) const override;
    // Enter: with the change-directory selection, a directory or drive entry
    // becomes the list's directory (the mask kept) and the list is read again.
    void select() override;

  private:
    std::vector<std::uint8_t> m_kinds;  // 0 file, 1 directory, 2 drive
    std::string m_path;
    std::uint8_t m_attr = 0x20;
    bool m_show_drives = false;
    bool m_change_directory = false;
};

// The directory part of a full path ("C:\DATA\*.TVD" gives "C:\DATA\";
// "C:*.TVD" gives "C:") and its name part ("*.TVD").
std::string path_directory_part(std::string_view path);
std::string path_name_part(std::string_view path);

}  // namespace kit
