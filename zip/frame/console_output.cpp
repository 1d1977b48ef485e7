#include "console_output.h"

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace zip::detail {
namespace {

struct ConsoleState {
    bool chosen = false;
    ConsoleMode mode = ConsoleMode::lines;
    std::string line;        // lines mode: the open line as a screen shows it
    std::size_t cursor = 0;  // the column the next character goes to
};

ConsoleState& state() {
    static ConsoleState s;
    return s;
}

}  // namespace

ConsoleMode console_mode() {
    ConsoleState& s = state();
    if (!s.chosen) {
        s.chosen = true;
        s.mode = platform::handle_is_console(1) ? ConsoleMode::terminal : ConsoleMode::lines;
    }
    return s.mode;
}

void set_console_mode(ConsoleMode mode) {
    ConsoleState& s = state();
    s.chosen = true;
    s.mode = mode;
    s.line.clear();
    s.cursor = 0;
}

void console_write(std::string_view text) {
    if (console_mode() == ConsoleMode::terminal) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    ConsoleState& s = state();
    for (char c : text) {
        if (c == '\b') {
            if (s.cursor > 0) --s.cursor;
            continue;
        }
        // A line break inside a text (an archive comment) would split the line.
        if (c == '\r' || c == '\n') c = ' ';
        if (s.cursor < s.line.size()) {
            s.line[s.cursor] = c;
        } else {
            s.line += c;
        }
        ++s.cursor;
    }
}

void console_end_line() {
    if (console_mode() == ConsoleMode::terminal) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    ConsoleState& s = state();
    const std::size_t end = s.line.find_last_not_of(' ');
    s.line.resize(end == std::string::npos ? 0 : end + 1);
    s.line += '\n';
    // What the program wrote before this line comes first.
    std::fflush(stdout);
    std::fwrite(s.line.data(), 1, s.line.size(), stderr);
    std::fflush(stderr);
    s.line.clear();
    s.cursor = 0;
}

}  // namespace zip::detail
