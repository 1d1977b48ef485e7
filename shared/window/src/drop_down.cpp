/*
 * Gives dialogs text fields that open a pick list, and adds number fields with a range. A press on
 * a field's button is caught in HandleDropDownMouse, which stores the field as the target and
 * issues kCommandDropDown; from the keyboard, the current control is taken instead.
 * ProcessDropDownDialog runs the dialog, sees that command, lets OpenDropDownList copy the chosen
 * item into the field's variable, and goes back into the dialog. Other commands end the loop and
 * reach the caller. The target is set by the mouse code and read by the loop, so it is cleared
 * before the loop starts.
 */
#include "shared/drop_down.h"

#include <algorithm>
#include <typeinfo>

#include "kit/commands.h"
#include "kit/screen_io.h"
#include "platform/dos_text.h"

namespace shared {

namespace {

// Makes the comparison of field text and list items ignore case and surrounding spaces: "  ab "
// and "AB" match. Text of spaces alone gives "", which OpenDropDownList treats as no value.
std::string trimmed_upper(std::string_view s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return "";
    const std::size_t b = s.find_last_not_of(' ');
    return platform::ascii_upper(s.substr(a, b - a + 1));
}

}  // namespace

// ---- DropDownField ---------------------------------------------------------------

DropDownField::DropDownField(std::string& variable, std::size_t max_length, char picture,
                             std::unique_ptr<kit::PickList> list, std::int16_t list_column,
                             std::int16_t list_row, kit::ColorPair button_color,
                             kit::ColorPair arrow_color)
    : kit::StringField(variable, max_length, picture),
      ButtonColor(button_color),
      ArrowColor(arrow_color),
      PickList(std::move(list)),
      ListColumn(list_column),
      ListRow(list_row),
      m_variable(&variable) {}

DropDownField::~DropDownField() = default;

void DropDownField::draw(kit::Dialog& dialog, bool current) {
    kit::StringField::draw(dialog, current);
    if (field_options & kDropDownNoButton) return;
    // The button takes the three cells right after the field's text, outside the field's own
    // width. IsOnDropDownButton works out the same cells, so a change in the layout has to be made
    // in both.
    const int col = dialog.screen_col(m_col) + m_width;
    const int row = dialog.screen_row(m_row);
    kit::put_char(col, row, 0xDE, kit::screen_attr(ButtonColor));
    kit::put_char(col + 1, row, 0x1F, kit::screen_attr(ArrowColor));
    kit::put_char(col + 2, row, 0xDD, kit::screen_attr(ButtonColor));
}

// ---- DropDownDialog --------------------------------------------------------------

void DropDownDialog::process() {
    ProcessDropDownDialog(*this);
}

bool DropDownDialog::handle_mouse_press(std::uint16_t& command, int col, int row) {
    return HandleDropDownMouse(*this, command, col, row);
}

// For a field at screen column 10 with width 8, the button covers columns 18 to 20. Note the
// argument order: row comes before col here, while the mouse handler takes col first.
bool IsOnDropDownButton(const DropDownField& field, const DropDownDialog& dialog, int row,
                        int col) {
    const int first = dialog.screen_col(field.col()) + field.width();
    return row == dialog.screen_row(field.row()) && col >= first && col <= first + 2;
}

bool HandleDropDownMouse(DropDownDialog& dialog, std::uint16_t& command, int col, int row) {
    // The kit handles the press first. The search for a button goes on only if the kit did not
    // take the press and did not set command 6 or 135.
    const bool handled = dialog.kit_handle_mouse_press(command, col, row);
    if (handled || command == 6 || command == 135) return handled;
    const bool inside =
        col >= dialog.x1() && col <= dialog.x2() && row >= dialog.y1() && row <= dialog.y2();
    // Hot regions go before buttons, so a press on one is not taken for a drop-down even where the
    // two overlap.
    if (!inside || dialog.hot_region_at(col, row) != 0) return false;
    for (int i = 0; i < dialog.control_count(); ++i) {
        // The cast also accepts classes derived from DropDownField, unlike the keyboard path in
        // ProcessDropDownDialog, which asks for the exact type.
        auto* field = dynamic_cast<DropDownField*>(dialog.control(i));
        if (field == nullptr || field->hidden()) continue;
        if (!IsOnDropDownButton(*field, dialog, row, col)) continue;
        command = kCommandDropDown;
        // Both calls are needed: the target tells ProcessDropDownDialog which list to open, and
        // the next field moves the dialog to the pressed field, which need not be the current one.
        dialog.set_drop_down_target(field);
        dialog.set_next_field(i);
        return true;
    }
    return false;
}

void ProcessDropDownDialog(DropDownDialog& dialog) {
    dialog.set_drop_down_target(nullptr);
    do {
        // This has to be kit_process: process() leads back to this function and would recurse
        // without end.
        dialog.kit_process();
        if (dialog.last_command() != kCommandDropDown) break;
        DropDownField* field = nullptr;
        // The last key tells how the command arose. After a mouse press the current control may
        // still be another field, so the stored target is used.
        if (dialog.last_key() == kMousePressKey) {
            field = dialog.DropDownTarget();
        } else {
            // Only a field of exactly this type drops a list.
            kit::Control* current = dialog.current_control();
            if (current != nullptr && typeid(*current) == typeid(DropDownField)) {
                field = static_cast<DropDownField*>(current);
            }
        }
        if (field == nullptr || field->PickList == nullptr) {
            // There is no list to open. The command is cleared so that the caller does not receive
            // a drop-down request that has already been dealt with.
            dialog.set_last_command(0);
            break;
        }
        OpenDropDownList(*field, dialog);
        // OpenDropDownList reloads the field before it calls AfterDropHook. This second reload
        // takes up a value the hook may have put in the variable.
        if (field->PickList->last_command() == kCommandAccept) field->reload();
        dialog.draw_controls();
    } while (dialog.last_command() == kCommandDropDown);
}

void OpenDropDownList(DropDownField& field, DropDownDialog& dialog) {
    kit::PickList& list = *field.PickList;
    // Worked out at each opening from the dialog's present corner, so the list follows a dialog
    // that has been moved.
    list.move_to(dialog.x1() + field.ListColumn, dialog.y1() + field.ListRow);
    const std::string wanted = trimmed_upper(field.variable());
    if (wanted.empty() || (list.list_options() & kListNoCopy)) {
        list.set_current(1);
    } else {
        // Item positions start at 1. If no item matches the field's text, the list keeps the
        // position it had before.
        for (int i = 1; i <= list.item_count(); ++i) {
            if (trimmed_upper(list.item(i)) == wanted) {
                list.set_current(i);
                break;
            }
        }
    }
    // Called after the starting item is set and before the list is drawn, so the hook can still
    // change either the list or its position.
    if (field.BeforeDropHook) field.BeforeDropHook(field, dialog);
    // A press opened the list, so the button may still be down. The list is drawn at once and the
    // release is awaited before run() begins to read input.
    if (dialog.last_key() == kMousePressKey) {
        list.draw();
        kit::wait_mouse_release();
    }
    std::uint16_t command = 0;
    // Other commands put the user back in the list; 3, 4 and 5 end it.
    do {
        command = list.run();
    } while (command != 3 && command != 4 && command != 5);
    // With kListNoCopy the field keeps its text even on an accept; the choice can then be read
    // from the list, for example in AfterDropHook.
    if (command == kCommandAccept && !(list.list_options() & kListNoCopy)) {
        field.variable() = list.item(list.current());
    }
    list.erase();
    field.reload();
    field.draw(dialog, dialog.current_control() == &field);
    if (field.AfterDropHook) field.AfterDropHook(field, dialog);
}

// ---- Number fields -------------------------------------------------------------------

namespace {

// Shared by the three typed functions below. The variable arrives without its type, so size has to
// match the object it points to. Returns what add_control gives for the new field.
int add_number(DropDownDialog& dialog, std::string_view prompt, int prompt_row, int prompt_col,
               std::string_view picture, int field_row, int field_col, std::uint8_t width,
               std::uint16_t help_index, void* variable, kit::NumberField::Size size,
               std::int64_t low, std::int64_t high) {
    auto field =
        std::make_unique<kit::NumberField>(variable, size, std::string(picture), low, high);
    field->place(field_row, field_col, width);
    field->set_prompt(std::string(prompt), prompt_row, prompt_col);
    field->set_help_index(help_index);
    return dialog.add_control(std::move(field));
}

}  // namespace

int DropDownDialog::AddByteField(std::string_view prompt, int prompt_row, int prompt_col,
                                 std::string_view picture, int field_row, int field_col,
                                 std::uint8_t width, std::uint16_t help_index, std::uint8_t low,
                                 std::uint8_t high, std::uint8_t& variable) {
    // Equal bounds mean no limit, not a single permitted value: 0 and 0 as well as 5 and 5 give
    // the range 0 to 255.
    const bool whole = low == high;
    return add_number(*this, prompt, prompt_row, prompt_col, picture, field_row, field_col, width,
                      help_index, &variable, kit::NumberField::Size::byte, whole ? 0 : low,
                      whole ? 255 : high);
}

int DropDownDialog::AddWordField(std::string_view prompt, int prompt_row, int prompt_col,
                                 std::string_view picture, int field_row, int field_col,
                                 std::uint8_t width, std::uint16_t help_index, std::uint16_t low,
                                 std::uint16_t high, std::uint16_t& variable) {
    // The same rule as for bytes: equal bounds open the range to 0 to 65535.
    const bool whole = low == high;
    return add_number(*this, prompt, prompt_row, prompt_col, picture, field_row, field_col, width,
                      help_index, &variable, kit::NumberField::Size::word, whole ? 0 : low,
                      whole ? 65535 : high);
}

int DropDownDialog::AddLongIntField(std::string_view prompt, int prompt_row, int prompt_col,
                                    std::string_view picture, int field_row, int field_col,
                                    std::uint8_t width, std::uint16_t help_index, std::int32_t low,
                                    std::int32_t high, std::int32_t& variable) {
    // Equal bounds open the full signed 32-bit range. The limits are written as 64-bit constants,
    // matching the type add_number takes.
    const bool whole = low == high;
    return add_number(*this, prompt, prompt_row, prompt_col, picture, field_row, field_col, width,
                      help_index, &variable, kit::NumberField::Size::long_int,
                      whole ? -2147483648LL : low, whole ? 2147483647LL : high);
}

}  // namespace shared
