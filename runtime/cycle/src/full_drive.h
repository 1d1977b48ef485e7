#pragma once
// The words a pack that ran out of room adds to the engine's error number.
//
// Private to the cycle room.

#include <cstdint>
#include <string>

namespace runtime {

// For an engine or DOS write error that a full drive caused: which drive is
// full, the room the archive needed at the least (what the drive has free
// once the failed archive is gone), and that nothing was lost, as lines to
// follow the error text. Empty for any other failure.
std::string full_drive_text(std::uint16_t error);

}  // namespace runtime
