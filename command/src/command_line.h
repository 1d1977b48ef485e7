#pragma once
// Internal to command/: the text rules of a command line. Variables are
// replaced first, then "<", ">" and ">>" are taken out with their file names,
// and what remains is split into the command word and its tail.

#include <string>
#include <string_view>
#include <vector>

namespace command::detail {

bool is_blank(char c);
std::string upper_ascii(std::string_view text);
std::string_view trim_blanks(std::string_view text);

// Replaces the variables of a line. In a batch file: %0 to %9 by the batch
// parameters (empty when missing), %% by %, %NAME% by the variable's value
// (empty when unset), and a lone % is dropped, as DOS does. In a command line
// given with /C only %NAME% of a variable that is set is replaced; every
// other % stays as typed.
std::string expand_variables(std::string_view line, const std::vector<std::string>* parameters);

struct Redirection {
    int handle = 1;       // 0 for "<", 1 for ">" and ">>"
    bool append = false;  // ">>"
    std::string target;   // the file name as written (double quotes removed)
};

// Takes every "<", ">" and ">>" outside double quotes, with the file name
// after it, out of line. False when an operator has no file name after it.
bool take_redirections(std::string& line, std::vector<Redirection>& redirections);

// The word of text starting at pos after any blanks: up to the next blank,
// double-quoted runs kept together with their quotes. pos moves past it.
std::string next_word(std::string_view text, std::size_t& pos);

// All words of text, as next_word reads them (the batch parameters).
std::vector<std::string> split_words(std::string_view text);

}  // namespace command::detail
