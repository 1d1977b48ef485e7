#pragma once
// Writer of the message library ERRORS.OPL and reader of the plain-text
// message table it is made from. The library layout is the one the launcher
// reads (see runtime/records/include/library_format.h): a 13-byte header, 37-byte
// directory entries and stored objects of stream type 1000 (seven text lines)
// or 1001 (one line and a 16-bit code).
//
// The message table (runtime/messages/errors.txt):
//   # comment lines
//   = N                 starts the entry of message N (a seven-line message)
//   = N code C          starts a run-time error entry with the code C
//   text lines          joined with one blank between them
//   an empty line       a paragraph break: an empty line in the box
// A run-time error entry holds one line of at most 80 characters.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace errors_library {

struct LibraryEntry {
    std::string name;                  // "ERRMSG" + number, at most 12 characters
    bool runtime_error = false;        // stream type 1001 (else 1000)
    std::array<std::string, 7> lines;  // type 1000: up to 80 characters each
    std::string line;                  // type 1001
    std::int16_t code = 0;             // type 1001
    std::uint16_t flags = 0;           // bit 1: deleted
};

// The whole file image for these entries, in this directory order.
std::string build_library_image(const std::vector<LibraryEntry>& entries);

struct TableMessage {
    int number = 0;
    bool runtime_error = false;
    std::int16_t code = 0;
    std::string text;  // CR (0Dh) ends a line in the box
};

// Parses the table; false with a message naming the line for a bad table.
bool parse_message_table(const std::string& table, std::vector<TableMessage>& messages,
                         std::string& error);

// Splits a message text into the seven stored lines (at most 80 characters
// each, joined again with nothing between them); false when it is longer.
bool split_into_lines(const std::string& text, std::array<std::string, 7>& lines);

// The lines the launcher's message box makes of a text: a CR ends a
// paragraph, a paragraph longer than 63 characters is word-wrapped at 63.
std::vector<std::string> box_lines(const std::string& text);

// The numbers the launcher shows from the library.
std::vector<int> required_message_numbers();

}  // namespace errors_library
