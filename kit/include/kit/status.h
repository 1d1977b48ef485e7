#pragma once
// The window kit's status codes and its initialisation status word.
//
// Every window keeps a status of its own (0 while all is well). The kit also
// keeps one initialisation status word: creation routines put their failure
// there, and the programs' own modules store a dialog's status in it so that
// later error texts can quote it.

#include <cstdint>

namespace kit {

constexpr std::uint16_t kStatusOk = 0;
constexpr std::uint16_t kStatusOutOfMemory = 8;
// A window whose frame would not fit on the screen.
constexpr std::uint16_t kStatusBadCoordinates = 1001;

std::uint16_t init_status();
void set_init_status(std::uint16_t status);

// Test switch: the next window, dialog, list or memo creation fails with the
// given status (one creation only). Lets tests reach the programs' fatal
// "cannot create" paths.
void fail_next_creation(std::uint16_t status = kStatusOutOfMemory);
// Test switch: the next control added to a dialog fails and sets the dialog's
// status to the given value.
void fail_next_control(std::uint16_t status = kStatusOutOfMemory);

// Used by the kit itself: true (once) when a failure was armed; status gets it.
bool take_creation_failure(std::uint16_t& status);
bool take_control_failure(std::uint16_t& status);

}  // namespace kit
