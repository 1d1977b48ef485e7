#pragma once
// Internal to the window modules.

#include <string>
#include <vector>

namespace shared {

// Drops one waiting key press; never waits.
void flush_key();

}  // namespace shared
