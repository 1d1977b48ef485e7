#pragma once
// Internal to the ZIP engine: where the console hooks' text goes.
//
// On a terminal the hooks write to standard output as they go, as a
// command-line archiver does, and the progress redraws the end of the open
// line with backspaces. Anywhere else (a pipe, a file, a log) the lines go to
// standard error, so they never mix with a program's own standard output, and
// each is written whole once it ends: the backspaces are applied to the line
// first, so it reads as a screen would finally show it, and progress drawn
// only for the eye (the dots of an extraction) is left out.

#include <string_view>

namespace zip::detail {

enum class ConsoleMode {
    terminal,  // standard output, written as it comes
    lines,     // standard error, one whole line at a time
};

// The mode in force: from the kind of standard output at the first text,
// unless set_console_mode chose one.
ConsoleMode console_mode();
void set_console_mode(ConsoleMode mode);

// Text within the open line ("\b" moves back one column), and its end.
void console_write(std::string_view text);
void console_end_line();

}  // namespace zip::detail
