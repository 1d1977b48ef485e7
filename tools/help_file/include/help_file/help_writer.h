#pragma once
// The help file writer: turns the help source (plain text of ours) into the
// packed help file the editor's help window reads.
//
// The source is a list of topics. A line ".topic N Name" starts topic N; the
// lines after it, up to the next ".topic", are its text (trailing blanks and
// trailing empty lines dropped). In the text, "{N|words}" is a
// cross-reference to topic N shown as "words", "*words*" is emphasis, and a
// backslash takes the next character as it stands. A line may show at most
// 60 columns (the help window's width). ".index N N ..." lists the
// topic index in display order (several lines add up); without it the index
// holds every named topic by name (without regard to case). Lines starting with "#" are comments.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace help_file {

struct Topic {
    std::uint16_t number = 0;
    std::string name;
    std::string text;  // unpacked: lines ended by CR, switches and references, no final NUL
};

struct HelpSource {
    std::vector<Topic> topics;
    std::vector<std::uint16_t> index;
};

// Parses the source; false with a message naming the line on any error (an
// unknown directive, a bad or repeated topic number, a reference to a topic
// that does not exist, an unclosed reference or emphasis).
bool ParseHelpSource(std::string_view source, HelpSource& out, std::string& error);

// The 15 most frequent bytes of the texts (ties by byte value), the table of
// the one-code characters.
std::array<std::uint8_t, 15> ChooseCharacterTable(const std::vector<Topic>& topics);

// Packs a text into 4-bit codes, low half of each byte first.
std::string PackHelpText(std::string_view text, const std::array<std::uint8_t, 15>& table);

// The whole file; false with a message when a figure does not fit its field.
bool BuildHelpFile(const HelpSource& source, std::string& bytes, std::string& error);

}  // namespace help_file
