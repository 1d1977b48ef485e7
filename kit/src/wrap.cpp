#include "kit/wrap.h"

namespace kit {

// Positions below are 1-based, as the algorithm is stated; at(i) reads s[i - 1].
void WordWrap(std::string_view text, int margin, std::string& line, std::string& rest) {
    const int length = static_cast<int>(text.size());
    if (margin < 1) margin = 1;
    if (length <= margin) {
        line = std::string(text);
        rest.clear();
        return;
    }
    auto blank = [&](int i) { return i >= 1 && i <= length && text[i - 1] == ' '; };
    int pos = margin;
    while (pos <= length && !blank(pos)) ++pos;
    if (pos > length) pos = length;
    while (pos >= 1 && blank(pos)) --pos;
    if (pos > margin) {
        while (pos >= 1 && !blank(pos)) --pos;
        while (pos >= 1 && blank(pos)) --pos;
    }
    // No blank before the word, or nothing but blanks up to the margin: cut there.
    if (pos < 1) pos = margin;
    line = std::string(text.substr(0, static_cast<std::size_t>(pos)));
    int next = pos + 1;
    while (next <= length && blank(next)) ++next;
    rest = next <= length ? std::string(text.substr(static_cast<std::size_t>(next - 1))) : "";
}

}  // namespace kit
