#pragma once
// Internal to command/: the internal commands that work on files and
// directories (COPY, DEL/ERASE, TYPE, MD/MKDIR, RD/RMDIR, REN/RENAME, DIR) and
// VER, with the messages DOS gives. Each takes the text after its name and
// answers false when it failed; its message is then already on standard
// error. Normal output ("1 file(s) copied", listings, prompts) goes to
// standard output.

#include <string_view>

namespace command::detail {

bool copy_command(std::string_view arguments);
bool delete_command(std::string_view arguments);
bool type_command(std::string_view arguments);
bool make_directory_command(std::string_view arguments);
bool remove_directory_command(std::string_view arguments);
bool rename_command(std::string_view arguments);
bool directory_command(std::string_view arguments);
bool version_command(std::string_view arguments);

}  // namespace command::detail
