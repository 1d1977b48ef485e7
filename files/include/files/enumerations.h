#pragma once
// The value sets of the settings file and the information files. Each
// enumeration's code is the editor's record value; the file holds the word
// (see settings_file.cpp and information_file.cpp for the word tables).
// The underlying type is a byte, so a record can hold a code outside the set;
// the writers spell such a code as the word each key falls back to.

#include <cstdint>

namespace files {

enum class NetworkMultitasker : std::uint8_t { NO = 0, YES = 1, AUTO = 2 };

enum class AccurateFileSizeCalculation : std::uint8_t {
    LEVEL1 = 0,
    LEVEL2 = 1,
    LEVEL3 = 2,
    LEVEL4 = 3
};

enum class ClusterSizeCalculation : std::uint8_t { AUTO = 0, MANUAL = 1 };

// ClusterSize is a code n standing for 512 * 2^n bytes (0 = 512 ... 7 = 65536).
constexpr std::uint8_t kClusterSizeCodes = 8;

// The swap policy of every swap key of both files.
enum class SwapPolicy : std::uint8_t { DEFAULT = 0, AUTO = 1, YES = 2, NO = 3 };

enum class ScreenWrites : std::uint8_t { BIOS = 0, DIRECT = 1, AUTO = 2 };

enum class ScanActivityIndicator : std::uint8_t { TWIRLINGBARS = 0, FILECOUNT = 1, NONE = 2 };

// The editor's menu and dialog level.
enum class UserInterface : std::uint8_t { BEGINNER = 0, INTERMEDIATE = 1, ADVANCED = 2 };

// ZIPVersion codes: 0 = 1.1, 1 = 2.04G.
enum class ZipVersion : std::uint8_t { V1_1 = 0, V2_04G = 1 };

enum class CompressionType : std::uint8_t { NONE = 0, ARJ = 1, INTZIP = 2, LHA = 3, ZIP = 4 };

enum class IntZipCompressionMode : std::uint8_t {
    BEST = 0,
    DEFLATE = 1,
    IMPLODE = 2,
    SHRINK = 3,
    STORE = 4
};

enum class FloppyFormat : std::uint8_t { ERASE = 0, QUICK = 1, FULL = 2, LDQUICK = 3, LDFULL = 4 };

// CompressionOptions codes 0 to 14; the texts are in information_file.cpp.
// 1 to 5 are the PKZIP levels, 6 to 14 the ARJ method switches.
constexpr std::uint8_t kCompressionOptionsCount = 15;
constexpr std::uint8_t kCompressionOptionsDefault = 4;  // "en"

}  // namespace files
