#pragma once
// The dialog type every dialog of the editor derives from, and of which the
// runtime's multi-line box makes plain instances: a kit dialog that can carry
// drop-down fields (an entry field with a button that drops a pick list
// below it) and that adds ranged number fields for bytes, words and long
// integers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/pick_list.h"

namespace shared {

// Commands the programs' own dialog loops act on.
enum DialogCommand : std::uint16_t {
    kCommandAccept = 3,         // Enter, or a button made with command 3
    kCommandCancel = 4,         // Esc, a button made with command 4, the close box
    kCommandDone = 5,           // ends every own loop but the question box's
    kCommandMouse = 6,          // mouse press; the loops ask for the hot-spot code
    kCommandHelp = 31,          // the file dialog's "Help" button
    kCommandHotSpot = 134,      // mouse press on a frame region
    kCommandFirstButton = 201,  // the text boxes' buttons
    kCommandSecondButton = 202,
    kCommandThirdButton = 203,
    kCommandDropDown = 254,  // open a drop-down field's list
};

// Key codes of mouse events as the kit reports them.
constexpr std::uint16_t kMousePressKey = 0xE800;
constexpr std::uint16_t kMouseReleaseKey = 0xEF00;

// Field option: draw no button.
constexpr std::uint32_t kDropDownNoButton = 0x02;
// Pick-list option: the list always starts at its first item and never
// copies its item into the field.
constexpr std::uint32_t kListNoCopy = 0x40;

class DropDownDialog;

class DropDownField : public kit::StringField {
  public:
    using Hook = std::function<void(DropDownField&, DropDownDialog&)>;

    // The field owns its pick list.
    DropDownField(std::string& variable, std::size_t max_length, char picture,
                  std::unique_ptr<kit::PickList> list, std::int16_t list_column,
                  std::int16_t list_row, kit::ColorPair button_color, kit::ColorPair arrow_color);
    ~DropDownField() override;  // DestroyDropDownField
    const char* kind() const override { return "DropDownField"; }
    void draw(kit::Dialog& dialog, bool current) override;  // DrawDropDownField

    kit::ColorPair ButtonColor;
    kit::ColorPair ArrowColor;
    std::unique_ptr<kit::PickList> PickList;
    std::int16_t ListColumn;
    std::int16_t ListRow;
    Hook BeforeDropHook;
    Hook AfterDropHook;
    std::uint32_t field_options = 0;
    std::string& variable() { return *m_variable; }

  private:
    std::string* m_variable;
};

class DropDownDialog : public kit::Dialog {
  public:
    void process() override;  // ProcessDropDownDialog
    bool handle_mouse_press(std::uint16_t& command, int col,
                            int row) override;  // HandleDropDownMouse

    DropDownField* DropDownTarget() const { return m_drop_down_target; }
    void set_drop_down_target(DropDownField* field) { m_drop_down_target = field; }

    // Ranged number fields; equal bounds mean the whole range of the type.
    int AddByteField(std::string_view prompt, int prompt_row, int prompt_col,
                     std::string_view picture, int field_row, int field_col, std::uint8_t width,
                     std::uint16_t help_index, std::uint8_t low, std::uint8_t high,
                     std::uint8_t& variable);
    int AddWordField(std::string_view prompt, int prompt_row, int prompt_col,
                     std::string_view picture, int field_row, int field_col, std::uint8_t width,
                     std::uint16_t help_index, std::uint16_t low, std::uint16_t high,
                     std::uint16_t& variable);
    int AddLongIntField(std::string_view prompt, int prompt_row, int prompt_col,
                        std::string_view picture, int field_row, int field_col, std::uint8_t width,
                        std::uint16_t help_index, std::int32_t low, std::int32_t high,
                        std::int32_t& variable);

    // The kit dialog's own run loop and mouse handler, for the drop-down ones.
    void kit_process() { kit::Dialog::process(); }
    bool kit_handle_mouse_press(std::uint16_t& command, int col, int row) {
        return kit::Dialog::handle_mouse_press(command, col, row);
    }

  private:
    DropDownField* m_drop_down_target = nullptr;
};

void ProcessDropDownDialog(DropDownDialog& dialog);
bool HandleDropDownMouse(DropDownDialog& dialog, std::uint16_t& command, int col, int row);
bool IsOnDropDownButton(const DropDownField& field, const DropDownDialog& dialog, int row, int col);
void OpenDropDownList(DropDownField& field, DropDownDialog& dialog);

}  // namespace shared
