#pragma once
// Detection of the multitaskers a DOS program may run under: DESQview, a host
// that lets the program give up its time slice, and OS/2. DetectMultitaskers
// sets the three flags once at start-up; they read false before that.

#include <cstdint>

namespace shared {

bool DesqviewPresent();
bool TimeSliceAvailable();
bool OS2Present();

// (DOS major version div 10) * 256 + minor: 256 or more only under OS/2.
std::uint16_t GetOS2Version();
// DESQview's version word (major in the high byte) and sets DesqviewPresent;
// 0 when DESQview does not answer, leaving the flag as it was.
std::uint16_t DetectDesqview();
// The start-up step: DESQview, the time-slice host, OS/2.
void DetectMultitaskers();

}  // namespace shared
