#pragma once
// Showing entries of the message library ERRORS.OPL in the home directory.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

#include "library_format.h"

namespace runtime {

// Shows library entry "ERRMSG" + number. A missing library shows a box that
// explains it and returns; a library that cannot be used, or an entry that
// cannot be read, shows a status box and stops the program with exit code 1.
// A detail follows the entry's text after an empty line.
void ShowLibraryMessage(std::uint8_t number, const std::string& detail = {});
// The text of library entry "ERRMSG" + number, as its box would show it, when
// the library in the home directory can be read and holds the entry as a
// message; false otherwise, with nothing shown.
[[nodiscard]] bool read_library_message_text(std::uint8_t number, std::string& text);
void ShowLibraryMessageText(std::uint8_t number, const LibraryRecord& record,
                            const std::string& detail = {});
void ShowRuntimeErrorMessage(std::uint8_t number, const LibraryRecord& record);

}  // namespace runtime
