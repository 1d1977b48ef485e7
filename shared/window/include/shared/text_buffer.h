#pragma once
// Texts longer than a 255-character string: multi-line messages for the text
// boxes and the lines of a list joined for the memo window. A buffer holds at
// most 1536 characters followed by a NUL; its text ends at the first NUL.
// Positions are 0-based byte offsets.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shared {

constexpr std::uint16_t kTextBufferCapacity = 1536;

struct TextBuffer {
    std::array<char, kTextBufferCapacity + 1> bytes{};  // zero: an empty text

    std::uint16_t length() const;
    std::string_view text() const { return {bytes.data(), length()}; }
};

// The first min(length, 255) characters.
std::string CopyBufferToString(const TextBuffer& buffer);
// The string (at most 255 characters are taken) followed by a NUL.
void CopyStringToBuffer(std::string_view text, TextBuffer& buffer);
// count characters from position; count is cut to the source's end (also when
// position + count passes 16 bits); a position at or past the end gives an
// empty destination. Source and destination may be the same buffer.
void CopyBufferPart(const TextBuffer& source, std::uint16_t position, std::uint16_t count,
                    TextBuffer& destination);
// Removes count characters at position; nothing when position is at or past the end.
void DeleteBufferPart(TextBuffer& buffer, std::uint16_t position, std::uint16_t count);
// destination := source's text followed by text, cut to 1536 characters.
// Source and destination may be the same buffer.
void AppendToBuffer(const TextBuffer& source, std::string_view text, TextBuffer& destination);
// count copies of ch (at most 1536).
void FillBuffer(char ch, std::uint16_t count, TextBuffer& buffer);

}  // namespace shared
