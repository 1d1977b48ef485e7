#pragma once
// Showing entries of the message library ERRORS.OPL in the home directory.
//
// Internal to runtime/.

#include <cstdint>

#include "library_format.h"

namespace runtime {

// Shows library entry "ERRMSG" + number. A missing library shows a box that
// explains it and returns; a library that cannot be used, or an entry that
// cannot be read, shows a status box and stops the program with exit code 1.
void ShowLibraryMessage(std::uint8_t number);
void ShowLibraryMessageText(std::uint8_t number, const LibraryRecord& record);
void ShowRuntimeErrorMessage(std::uint8_t number, const LibraryRecord& record);

}  // namespace runtime
