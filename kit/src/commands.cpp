#include "kit/commands.h"

#include <algorithm>

#include "platform/screen.h"

namespace kit {

namespace k = platform::keys;

std::uint16_t CommandProcessor::command_for(std::uint16_t key) const {
    for (auto it = m_table.rbegin(); it != m_table.rend(); ++it) {
        if (it->key == key) return it->command;
    }
    return 0;
}

void CommandProcessor::add_command(std::uint16_t key, std::uint16_t command) {
    remove_command(key);
    m_table.push_back(Binding{key, command});
}

void CommandProcessor::remove_command(std::uint16_t key) {
    m_table.erase(std::remove_if(m_table.begin(), m_table.end(),
                                 [key](const Binding& b) { return b.key == key; }),
                  m_table.end());
}

bool CommandProcessor::request_help(std::uint16_t help_index) const {
    if (help_index == 0 || !m_help) return false;
    m_help(help_index);
    return true;
}

namespace {

// Bindings every processor shares: leaving, quitting and help.
void add_common(CommandProcessor& p) {
    p.add_command(k::kEsc, kCmdCancel);
    p.add_command(kQuitKey, kCmdQuit);
    p.add_command(k::function_key(1), kCmdHelp);
}

void add_movement(CommandProcessor& p) {
    p.add_command(k::kUp, kCmdUp);
    p.add_command(k::kDown, kCmdDown);
    p.add_command(k::kLeft, kCmdLeft);
    p.add_command(k::kRight, kCmdRight);
    p.add_command(k::kHome, kCmdHome);
    p.add_command(k::kEnd, kCmdEnd);
    p.add_command(k::kPgUp, kCmdPageUp);
    p.add_command(k::kPgDn, kCmdPageDown);
    p.add_command(k::kCtrlHome, kCmdTop);
    p.add_command(k::kCtrlPgUp, kCmdTop);
    p.add_command(k::kCtrlEnd, kCmdBottom);
    p.add_command(k::kCtrlPgDn, kCmdBottom);
}

// Bindings of the text editors (fields and memos): words, deleting, insert mode.
void add_editing(CommandProcessor& p) {
    p.add_command(k::kCtrlLeft, kCmdWordLeft);
    p.add_command(k::kCtrlRight, kCmdWordRight);
    p.add_command(k::kBackspace, kCmdBackspace);
    p.add_command(k::kDel, kCmdDelete);
    p.add_command(k::kIns, kCmdInsertMode);
    p.add_command(platform::ctrl_key_code('Y'), kCmdDeleteLine);
}

CommandProcessor make_dialog() {
    CommandProcessor p;
    add_common(p);
    p.add_command(k::kEnter, kCmdEnterKey);
    p.add_command(k::kTab, kCmdNextField);
    p.add_command(k::kShiftTab, kCmdPrevField);
    return p;
}

CommandProcessor make_field() {
    CommandProcessor p;
    add_movement(p);
    add_editing(p);
    return p;
}

CommandProcessor make_pick() {
    CommandProcessor p;
    add_common(p);
    add_movement(p);
    p.add_command(k::kEnter, kCmdAccept);
    return p;
}

// A menu starts with the keys of a pick list; it keeps a table of its own, so a
// program may rebind one without the other.
CommandProcessor make_menu() {
    return make_pick();
}

CommandProcessor make_memo() {
    CommandProcessor p;
    add_common(p);
    add_movement(p);
    add_editing(p);
    p.add_command(k::kEnter, kCmdNewLine);
    return p;
}

// The help window walks its cross-references with Tab and Shift+Tab.
CommandProcessor make_help() {
    CommandProcessor p = make_pick();
    p.add_command(k::kTab, kCmdNextField);
    p.add_command(k::kShiftTab, kCmdPrevField);
    return p;
}

// The kit's command processors, one per kind of view, made together at the
// first use of any; a program adds keys to them and sets their help hook.
struct KitCommands {
    CommandProcessor dialog = make_dialog();
    CommandProcessor field = make_field();
    CommandProcessor pick = make_pick();
    CommandProcessor menu = make_menu();
    CommandProcessor memo = make_memo();
    CommandProcessor help = make_help();
};

KitCommands& kit_commands() {
    static KitCommands commands;
    return commands;
}

}  // namespace

CommandProcessor& dialog_commands() {
    return kit_commands().dialog;
}
CommandProcessor& field_commands() {
    return kit_commands().field;
}
CommandProcessor& pick_commands() {
    return kit_commands().pick;
}
CommandProcessor& menu_commands() {
    return kit_commands().menu;
}
CommandProcessor& memo_commands() {
    return kit_commands().memo;
}
CommandProcessor& help_commands() {
    return kit_commands().help;
}

void set_help_hook_everywhere(CommandProcessor::HelpHook hook) {
    dialog_commands().set_help_hook(hook);
    field_commands().set_help_hook(hook);
    pick_commands().set_help_hook(hook);
    menu_commands().set_help_hook(hook);
    memo_commands().set_help_hook(hook);
    help_commands().set_help_hook(hook);
}

}  // namespace kit
