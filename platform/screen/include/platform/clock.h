#pragma once
// The clock of the DOS machine: delays and BIOS ticks. A delay is a wait of
// the program: it draws the screen first and acts on a stop request.

#include <cstdint>

namespace platform {

// ---- Clock ----------------------------------------------------------------------

// Waits ms milliseconds; instant when TUVK_FAST=1.
void delay_ms(unsigned ms);
bool fast_clock();
// BIOS tick count (18.2 per second) since midnight, local time.
std::uint32_t bios_ticks();

}  // namespace platform
