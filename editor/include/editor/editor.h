#pragma once
// TVFPRO, the editor of the information files (*.TVD) and of the settings
// file TUVKPRO.INI: a desktop with a main menu, the edit dialog of one
// information file with its sub-dialogs and list editors, the settings
// dialogs, the signal-file clean-up and context help.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The program: start-up, main menu loop, shut-down. Ends the process with
// exit code 0 after a confirmed exit or a clean-up from the command line, 1
// when the help file is missing or damaged, a window cannot be created, or a
// clean-up from the command line was refused.
[[noreturn]] void EditorMain(int argc, char** argv);

// True when the text holds ".", ":" and "\" (each anywhere).
bool IsFullPath(std::string_view text);
// Cuts a text that holds a "." to its directory part, then appends "\"
// unless it is empty or ends in "\" or ":".
std::string ExtractDirectory(std::string_view text);

// Every help topic a menu item, dialog or control of the editor asks for.
const std::vector<std::uint16_t>& UsedHelpTopics();

}  // namespace editor
