#pragma once
// Key codes, command codes and the kit's command processors.
//
// Keys are DOS key words (scan code << 8 | character). Mouse events are
// reported as key codes too: kKeyMousePress for a left press, kKeyRightPress
// for a right press, kKeyMouseRelease for the release, kKeyMouseMove while a
// button is held. A command processor turns keys into command codes through
// its key table; keys the table does not know go to the current control.
//
// Six processors exist, one per kind of object: dialogs, entry fields, pick
// lists, menus, memos and the help window. Their tables start with the kit's bindings; programs
// may add their own, which stay for the rest of the run. Each processor has a
// help hook: the help key calls it with the current item's help index (never
// with index 0: an item without help ignores the key).

#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

constexpr std::uint16_t kKeyMousePress = 0xE800;
constexpr std::uint16_t kKeyMouseMove = 0xED00;
constexpr std::uint16_t kKeyRightPress = 0xEE00;
constexpr std::uint16_t kKeyMouseRelease = 0xEF00;

// Commands that end a run loop and that callers test.
enum Command : std::uint16_t {
    kCmdNone = 0,
    kCmdAccept = 3,     // Enter, or a button made with command 3
    kCmdCancel = 4,     // Esc, or the close box
    kCmdQuit = 5,       // Ctrl+Enter: ends a run as cancel does
    kCmdMouse = 6,      // mouse press that the object does not handle
    kCmdHotSpot = 134,  // mouse press on a hot region of the frame
};

// Commands that the kit's objects act on themselves (never seen by callers).
enum InternalCommand : std::uint16_t {
    kCmdHelp = 0xF001,
    kCmdNextField = 0xF002,
    kCmdPrevField = 0xF003,
    kCmdUp = 0xF010,
    kCmdDown = 0xF011,
    kCmdLeft = 0xF012,
    kCmdRight = 0xF013,
    kCmdHome = 0xF014,
    kCmdEnd = 0xF015,
    kCmdPageUp = 0xF016,
    kCmdPageDown = 0xF017,
    kCmdTop = 0xF018,     // Ctrl+Home / Ctrl+PgUp
    kCmdBottom = 0xF019,  // Ctrl+End / Ctrl+PgDn
    kCmdWordLeft = 0xF01A,
    kCmdWordRight = 0xF01B,
    kCmdBackspace = 0xF020,
    kCmdDelete = 0xF021,
    kCmdInsertMode = 0xF022,
    kCmdDeleteLine = 0xF023,  // Ctrl+Y
    kCmdNewLine = 0xF024,     // Enter in a memo
    kCmdToggle = 0xF025,      // Space in a cluster
    kCmdEnterKey = 0xF026,    // Enter in a dialog: the current or default button, else 3
};

class CommandProcessor {
  public:
    using HelpHook = std::function<void(std::uint16_t help_index)>;

    // The command bound to a key; 0 when the key is not in the table.
    std::uint16_t command_for(std::uint16_t key) const;
    // Binds a key (a later binding of the same key replaces the earlier one).
    void add_command(std::uint16_t key, std::uint16_t command);
    void remove_command(std::uint16_t key);

    void set_help_hook(HelpHook hook) { m_help = std::move(hook); }
    // Calls the help hook for an index other than 0; true when a hook ran.
    bool request_help(std::uint16_t help_index) const;

  private:
    struct Binding {
        std::uint16_t key;
        std::uint16_t command;
    };
    std::vector<Binding> m_table;
    HelpHook m_help;
};

CommandProcessor& dialog_commands();
CommandProcessor& field_commands();
CommandProcessor& pick_commands();
CommandProcessor& menu_commands();
CommandProcessor& memo_commands();
CommandProcessor& help_commands();

// The help index an object asks for with F1 goes to this processor's hook;
// programs install one procedure in all six with this call.
void set_help_hook_everywhere(CommandProcessor::HelpHook hook);

// The kit's key for command 5 (also in every default table).
constexpr std::uint16_t kQuitKey = 0x1C0A;  // Ctrl+Enter

}  // namespace kit
