#pragma once
// The kit's word wrap: splits a text into the first line that fits a margin
// and the rest.

#include <string>
#include <string_view>

namespace kit {

// When the text fits the margin it is the line and nothing remains. Otherwise
// the line ends before the first blank at or after the margin, stepped back
// over blanks; when that is still beyond the margin the line ends before the
// last word that crosses it, and a word with no blank before it is cut at the
// margin (as is a text whose first margin columns are all blank). The rest
// starts after the blanks that follow the line.
void WordWrap(std::string_view text, int margin, std::string& line, std::string& rest);

}  // namespace kit
