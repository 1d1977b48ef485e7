#pragma once
// The message library ERRORS.OPL, read from its bytes. Layout (little-endian;
// a stored text is a length byte and that many characters):
//
//   header, 13 bytes:   stored text id "ERRORS" in 9 bytes, u16 entry count,
//                       u16 entry size (37; the reader uses 37 whatever it says)
//   directory, at 13:   count entries of 37 bytes: u16 type 45, u16 0,
//                       mark "OP", stored name in 13 bytes, u32 object offset,
//                       u32 unused, u16 flags (bit 1: deleted), 3 x u16 unused,
//                       u16 0, u16 FFFFh
//   objects:            u16 stream type (1000 message, 1001 run-time error),
//                       u16 0, then the data: 1000 holds seven stored texts,
//                       1001 one stored text and a u16 code
//
// Every length and offset is checked against the bytes that are there; a
// damaged library gives a status or a failed load, never a read past the end.
//
// Internal to runtime/.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

constexpr std::uint16_t kLibraryMessageType = 1000;
constexpr std::uint16_t kRuntimeErrorMessageType = 1001;
constexpr std::size_t kLibraryHeaderSize = 13;
constexpr std::size_t kLibraryEntrySize = 37;
constexpr std::uint16_t kLibraryDirectoryType = 45;

// The window kit's status numbers for a library that cannot be used.
constexpr int kLibraryStatusTruncated = 10100;  // ends inside the header or directory
constexpr int kLibraryStatusWrongId = 1202;     // id other than "ERRORS", or a bad entry
constexpr int kLibraryStatusDosBase = 10000;    // + the DOS error of a failed open or read

struct LibraryDirectoryEntry {
    std::string name;
    std::uint32_t offset = 0;
    std::uint16_t flags = 0;
};

struct MessageLibrary {
    std::string bytes;  // the whole file
    std::vector<LibraryDirectoryEntry> entries;
};

// A loaded entry: a LibraryMessage (seven lines) or a RuntimeErrorMessage
// (one line and a code). Texts longer than 80 characters are cut to 80.
struct LibraryRecord {
    std::uint16_t type = 0;
    std::array<std::string, 7> lines;
    std::string line;
    std::int16_t code = 0;
};

// Reads the header and the directory. Answers 0, or the status number.
int open_message_library(std::string bytes, MessageLibrary& library);

// Looks up "ERRMSG" + number (first equal name in directory order, deleted
// entries not found) and loads it as the record type the number calls for
// (1001 for 105 to 207, 1000 otherwise). False when the entry is missing,
// damaged or of another type.
bool load_library_message(const MessageLibrary& library, std::uint8_t number,
                          LibraryRecord& record);

}  // namespace runtime
