#pragma once
// Plain drawing on the 80x25 text screen through the console: colours, placed
// and centred text, runs and columns of a character, single lines, a framed box
// with a two-tone edge and a shadow, a whole-screen fill, and the orderly stop
// of a program. Columns and rows count from 1, relative to the console window.
// Texts are CP437 bytes. Nothing here scrolls the screen where a routine fills
// the last cell of the screen or of a window: those routines insert a row.

#include <cstdint>
#include <string_view>

namespace shared {

// Foreground first, then background. A foreground above 15 is its low four
// bits plus blinking; a background uses its low three bits.
void SetColors(std::uint8_t foreground, std::uint8_t background);

// Writes Text on Row from column Left + (Right - Left) / 2 - length / 2,
// rounded to the nearest column, halves away from zero.
void WriteCentred(std::int16_t row, std::int16_t left, std::int16_t right, std::string_view text);
void WriteAt(std::int16_t column, std::int16_t row, std::string_view text);
// Text right-aligned in a field of Width characters; a longer text is written whole.
void WriteAtWidth(std::int16_t column, std::int16_t row, std::string_view text, std::int16_t width);
// Char Count times to the right (nothing for Count <= 0). A run on row 25 that
// ends at column 80 is put there by inserting a row, so the screen never scrolls;
// it blanks the same columns of row 24.
void WriteCharRun(std::int16_t column, std::int16_t row, std::int16_t count, std::uint8_t ch);
// Char on rows Row to Row + Count of one column: Count + 1 characters.
void WriteCharColumn(std::int16_t column, std::int16_t row, std::int16_t count, std::uint8_t ch);
void DrawHorizontalLine(std::int16_t column, std::int16_t row, std::int16_t count);  // count x 196
void DrawVerticalLine(std::int16_t column, std::int16_t row,
                      std::int16_t count);  // count + 1 x 179
// Fills the whole screen without scrolling; leaves the window at the whole
// screen, these colours set and the cursor at column 1 of row 25.
void FillScreen(std::uint8_t ch, std::uint8_t foreground, std::uint8_t background);
// Clears the box in Background and frames it with single lines, top and left in
// LightColor, right and bottom in DarkColor; with Shadow (and Right <= 78,
// Bottom <= 24) a black shadow two columns right and one row down. Right is cut
// to 80, Bottom to 25. The console window is put back; the attribute is left at
// DarkColor on Background.
void DrawShadowBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                   std::uint8_t background, std::uint8_t light_color, std::uint8_t dark_color,
                   bool shadow);

// The orderly end of every program: blanks the screen in light grey on black,
// clears it, sets the normal cursor shape and ends the process with ExitCode
// through the exit procedures.
[[noreturn]] void StopProgram(std::uint16_t exit_code);

}  // namespace shared
