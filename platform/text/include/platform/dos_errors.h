#pragma once
// DOS error codes, the results of every DOS call of the machine: an int16_t
// code, 0 for success, as int 21h returns them.

#include <cstdint>

namespace platform {

// DOS error codes as int 21h returns them.
enum DosError : std::int16_t {
    kDosOk = 0,
    kDosInvalidFunction = 1,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosNotEnoughMemory = 8,
    kDosBadFormat = 11,
    kDosInvalidDrive = 15,
    kDosCurrentDirectory = 16,  // attempt to remove the current directory
    kDosNotSameDevice = 17,
    kDosNoMoreFiles = 18,
    kDosWriteFault = 29,  // also a full disk: the write could not be completed
    kDosReadFault = 30,
    kDosFileExists = 80,
};

// Maps a host errno onto the DOS error code (one table, used everywhere).
[[nodiscard]] std::int16_t dos_error_from_errno(int err);

}  // namespace platform
