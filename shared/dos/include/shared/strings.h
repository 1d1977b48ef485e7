#pragma once
// String routines for paths and text files, and the text scrambler.
//
// Texts are length-prefixed strings of at most 255 characters (a Pascal string): every
// result is cut to 255 characters. Counts are signed 16-bit.

#include <cstdint>
#include <string>
#include <string_view>

namespace shared {

constexpr std::size_t kMaxText = 255;

std::string AddBackslash(std::string_view text);
std::string StripTrailingBackslash(std::string_view text);
std::string KeepLeft(std::string_view text, std::int16_t count);
std::string KeepRight(std::string_view text, std::int16_t count);
std::string RemoveSubstring(std::string_view text, std::string_view substring);
std::string TrimBlanks(std::string_view text);
std::string FormatHexWord(std::uint16_t value);

// The scrambler's key: the editor passes DefaultScrambleKey() at each use.
// It is the setting TUVKPRO_SCRAMBLE_KEY when that is set and not empty, else
// the built-in 12-character key (four letters, a hyphen, seven letters), which
// must never change: passwords stored with it have to read back.
constexpr const char* kBuiltInScrambleKey = "TUVK-PROTECT";
std::string DefaultScrambleKey();

// Each scrambler call takes its key; only the key's first 80 characters count.
std::string ScrambleText(std::string_view text, std::string_view key);
std::string ScrambleToHex(std::string_view text, std::string_view key);
std::string UnscrambleFromHex(std::string_view stored, std::string_view key);

}  // namespace shared
