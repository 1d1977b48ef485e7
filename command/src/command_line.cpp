/*
 * Turns one raw command line into the pieces the processor runs, keeping no state between calls.
 * expand_variables comes first, so a quote or redirection sign inside a variable's value counts as
 * if it had been typed. take_redirections then cuts out operators and file names, and next_word
 * and split_words read words from the rest. Words keep their double quotes; redirection targets
 * lose them.
 */
#include "command_line.h"

#include "platform/dos_text.h"
#include "platform/environment.h"

namespace command::detail {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string upper_ascii(std::string_view text) {
    return platform::ascii_upper(text);
}

// The result points into text, so the caller's characters must outlive it. A carriage return is
// dropped at the end only.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

namespace {

// A variable as DOS names it: set names are kept in upper case, so a name
// that is not found as written is looked up in upper case too.
bool lookup_variable(std::string_view name, std::string& value) {
    value = platform::get_environment(name);
    // An empty value counts as unset, so it leads to the second lookup and, if still empty, to
    // false.
    if (value.empty()) value = platform::get_environment(upper_ascii(name));
    return !value.empty();
}

}  // namespace

std::string expand_variables(std::string_view line, const std::vector<std::string>* parameters) {
    const bool batch = parameters != nullptr;
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Tested before names, and output is not scanned again: "%%A%%" in a batch file gives
        // "%A%".
        if (batch && i + 1 < line.size() && line[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // One digit only: "%10" is parameter 1 followed by "0".
        if (batch && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(line[i + 1] - '0');
            if (index < parameters->size()) out += (*parameters)[index];
            ++i;
            continue;
        }
        const std::size_t close = line.find('%', i + 1);
        if (close != std::string_view::npos && close > i + 1) {
            std::string value;
            const bool found = lookup_variable(line.substr(i + 1, close - i - 1), value);
            if (found || batch) {
                out += value;
                i = close;
                continue;
            }
        }
        // Only the opening % is passed here, so the closing one may open the next name: with only
        // B set, "%A%B%" gives "%A" and B's value.
        if (!batch) out += c;  // a lone % stays on a command line, vanishes in a batch file
    }
    return out;
}

bool take_redirections(std::string& line, std::vector<Redirection>& redirections) {
    std::string rest;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        if (quoted || (c != '<' && c != '>')) {
            rest += c;
            ++i;
            continue;
        }
        Redirection r;
        r.handle = c == '<' ? 0 : 1;
        ++i;
        if (c == '>' && i < line.size() && line[i] == '>') {
            r.append = true;
            ++i;
        }
        while (i < line.size() && is_blank(line[i])) ++i;
        bool name_quoted = false;
        while (i < line.size()) {
            const char n = line[i];
            if (n == '"') {
                name_quoted = !name_quoted;
                ++i;
                continue;
            }
            // An operator ends the name too, so "<IN>OUT" yields two redirections.
            if (!name_quoted && (is_blank(n) || n == '<' || n == '>' || n == '|')) break;
            r.target += n;
            ++i;
        }
        // line is still unchanged here, but redirections may already hold earlier entries.
        if (r.target.empty()) return false;
        redirections.push_back(r);
        rest += ' ';
    }
    line = rest;
    return true;
}

std::string next_word(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    std::string word;
    bool quoted = false;
    while (pos < text.size() && (quoted || !is_blank(text[pos]))) {
        if (text[pos] == '"') quoted = !quoted;
        word += text[pos++];
    }
    return word;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    for (;;) {
        std::string word = next_word(text, pos);
        // Empty only at the end of text: a typed "" comes back as its two quotes.
        if (word.empty()) break;
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace command::detail
