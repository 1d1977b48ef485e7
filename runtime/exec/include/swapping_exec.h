#pragma once
// The swapping exec: the routine behind the exec hook. Around each child the
// launcher's memory image goes out to expanded memory, extended memory or a
// hidden swap file, and comes back (and is checked) when the child has ended.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

#include "message_numbers.h"
#include "runtime/child_starts.h"
#include "shared/dos_files.h"

namespace runtime {

// The swapped start itself, RunSwappedChild, and its switches SetSwapMessages
// and SetXmsForExecSwap are declared in runtime/child_starts.h.

constexpr std::int16_t kNoSwapSpace = -5;
constexpr std::int16_t kCommandTooLong = kStartCommandTooLong;
// The longest argument text a program receives (its command tail holds a
// length byte, the text and a carriage return in 128 bytes).
constexpr std::size_t kMaxCommandTail = kLongestCommandTail;

// Claims EMS, XMS or a disk swap file (in that order, as the settings allow)
// for size bytes; false when none can be had or space is already claimed.
bool PrepareSwapSpace(const std::string& swap_file_name, std::int32_t size);
// Gives back whatever the last preparation claimed.
void ReleaseSwapSpace();

// Drive classes: 0 to 4 the floppy formats (360 KB, 720 KB, 1.2 MB, 1.44 MB,
// 2.88 MB), 5 another removable format, 6 fixed disk, 7 RAM disk, 8 a letter
// that DOS answers for another drive (that drive's letter is given back), 9
// other, 10 no such drive, 11 a NetWare drive, 12 a CD-ROM drive.
std::uint8_t ClassifyDrive(char letter, char& answered_letter);
bool IsFloppyDrive(char letter);

// The swapping exec's start-up: nothing claimed, and the release of swap
// space on the exit chain.
void InitSwapUnit();

// What the swap holds now (for tests and the benchmark).
enum class SwapMedium { none, ems, xms, disk };
SwapMedium swap_medium();
bool swap_messages_on();

}  // namespace runtime
