#pragma once
// The IBM PC character set (code page 437) and Unicode. Screen cells hold CP437
// bytes; terminals, logs and host file names speak Unicode (UTF-8).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The glyph a PC shows for a byte: 0x00 as a blank, 0x01-0x1F and 0x7F as their
// pictures (smileys, arrows, house), 0x80-0xFF as in the Unicode mapping CP437.TXT.
char32_t cp437_to_unicode(std::uint8_t ch);
// The byte that shows a character; false when CP437 has none. U+0020 gives 0x20
// (not 0x00), and the control characters U+0000-U+001F, U+007F give themselves.
bool unicode_to_cp437(char32_t cp, std::uint8_t& ch);

// Whole texts. Decoding turns a malformed UTF-8 sequence or a character that
// CP437 lacks into "?".
std::string cp437_to_utf8(std::string_view text);
std::string utf8_to_cp437(std::string_view text);
void append_utf8(std::string& out, char32_t cp);
// The characters a terminal shows for a UTF-8 text: one per character, and
// one per byte of a malformed sequence.
std::size_t utf8_character_count(std::string_view text);

}  // namespace platform
