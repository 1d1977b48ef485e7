#include "platform/screen.h"

// Picks the back end and routes the public screen, keyboard and mouse calls to
// it. Headless is chosen when TUVK_UI=headless or standard output is not a
// terminal. The terminal back end is created at the first call that needs the
// terminal (flush, key read or poll), never merely because cells were written.
//
// Every box a program shows is also written as one line on standard error:
// headless at once, in a terminal once the screen is given back at the end,
// so that what the boxes said can still be read there afterwards.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/lifetime.h"
#include "platform/lifetime_seams.h"
#include "screen_state.h"

namespace platform {
namespace {

enum class Choice { undecided, headless, terminal };

void write_error_line(const std::string& line) {
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The lines of the boxes shown on the terminal, in order, until the screen is
// given back. Defined before the back end, so that it outlives it: a program
// that ends by returning from main gets its lines after the terminal's
// restore too.
struct ShownBoxes {
    std::vector<std::string> lines;
    void print() {
        for (const std::string& line : lines) write_error_line(line);
        lines.clear();
    }
    ~ShownBoxes() { print(); }
};
// The back end in one place: which one was chosen, the one made, how deep
// the hand-overs nest, and the boxes shown without a screen. At exit the back
// end goes first (members end in reverse order), then the boxes are printed.
struct BackendState {
    ShownBoxes shown_boxes;
    Choice choice = Choice::undecided;
    std::unique_ptr<detail::ScreenBackend> backend;
    int suspend_depth = 0;
};
BackendState g_screen;

Choice decide() {
    if (g_screen.choice == Choice::undecided) {
        const char* ui = std::getenv("TUVK_UI");
        const bool want_headless =
            (ui != nullptr && std::strcmp(ui, "headless") == 0) || !isatty(1);
        g_screen.choice = want_headless ? Choice::headless : Choice::terminal;
    }
    return g_screen.choice;
}

detail::ScreenBackend& backend() {
    if (!g_screen.backend) {
        if (decide() == Choice::terminal) {
            std::string reason;
            g_screen.backend = detail::make_terminal_backend(reason);
            if (!g_screen.backend) {
                std::fprintf(stderr, "tuvk: %s; running without a screen\n", reason.c_str());
                g_screen.choice = Choice::headless;
            }
        }
        if (!g_screen.backend) g_screen.backend = detail::make_headless_backend();
    }
    return *g_screen.backend;
}

}  // namespace

bool headless() {
    return decide() == Choice::headless;
}

bool keys_can_answer() {
    return backend().answers_left();
}

void report_box(std::string_view title, std::string_view text) {
    // The box is about to be shown: a terminal that turns out unusable makes
    // the run headless here, before the box is reported or not.
    if (decide() == Choice::terminal) backend();
    auto add_words = [](std::string& out, std::string_view part) {
        bool blank = !out.empty();
        for (const char c : part) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                blank = !out.empty();
                continue;
            }
            if (blank) out += ' ';
            blank = false;
            out += c;
        }
    };
    std::string head;
    add_words(head, title);
    std::string body;
    add_words(body, text);
    std::string line = head.empty() ? body : body.empty() ? head : head + ": " + body;
    line = cp437_to_utf8(line) + "\n";
    if (headless()) {
        write_error_line(line);
    } else {
        g_screen.shown_boxes.lines.push_back(std::move(line));
    }
}

void report_child_output(std::string_view title, std::string_view bytes) {
    if (decide() == Choice::terminal) backend();
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view text = bytes.substr(begin, end - begin);
        begin = end + 1;
        if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::string line(title);
        line += ": ";
        line += text;
        line += '\n';
        if (headless()) {
            write_error_line(line);
        } else {
            g_screen.shown_boxes.lines.push_back(std::move(line));
        }
    }
}

void report_answer(std::string_view title, std::string_view answer) {
    if (!headless()) return;
    const std::string& reason = detail::headless_stand_in_reason();
    if (reason.empty()) return;
    std::string head;
    for (const char c : title) {
        if (c != ' ' || (!head.empty() && head.back() != ' ')) head += c;
    }
    while (!head.empty() && head.back() == ' ') head.pop_back();
    write_error_line(cp437_to_utf8(head) + (head.empty() ? "" : ": ") + "answered " +
                     std::string(answer) + " (" + reason + ")\n");
}

void reload_screen_settings() {
    if (g_screen.backend) g_screen.backend.reset();
    g_screen.choice = Choice::undecided;
}

void flush_screen() {
    detail::act_on_stop_request();
    if (decide() == Choice::terminal) backend().flush();
}

// Hand-overs nest: a caller that holds the terminal handed over around a
// child start (the swapping exec, for its messages) keeps it handed over
// through the child start's own hand-over. Stop requests are held for as
// long as the terminal is handed over: the program is not in a state to end
// (a swapped image is out) until the outermost hand-over is taken back.
void suspend_screen() {
    hold_stop_requests();
    if (g_screen.suspend_depth++ == 0 && g_screen.backend) g_screen.backend->suspend();
}

void resume_screen() {
    if (g_screen.suspend_depth == 0) {
        detail::act_on_stop_request();
        return;
    }
    if (--g_screen.suspend_depth == 0 && g_screen.backend) g_screen.backend->resume();
    release_stop_requests();
}

void beep() {
    if (g_screen.backend) g_screen.backend->beep();
}

bool mouse_present() {
    return backend().mouse();
}

bool event_waiting() {
    detail::act_on_stop_request();
    detail::screen_state().used = true;
    return backend().poll(false);
}

bool key_pressed() {
    detail::act_on_stop_request();
    detail::screen_state().used = true;
    return backend().poll(true);
}

InputEvent read_event() {
    detail::act_on_stop_request();
    detail::screen_state().used = true;
    return backend().read(false);
}

std::uint16_t read_key() {
    detail::act_on_stop_request();
    detail::screen_state().used = true;
    return backend().read(true).key;
}

namespace detail {

void redraw_backend() noexcept {
    if (g_screen.backend) g_screen.backend->redraw();
}

void shutdown_backend() noexcept {
    try {
        if (!g_screen.backend && decide() == Choice::headless && screen_state().used) backend();
        if (g_screen.backend) g_screen.backend->shutdown();
        g_screen.shown_boxes.print();
    } catch (...) {
        // The program is ending; a log that cannot be written is not worth a crash.
    }
}

}  // namespace detail
}  // namespace platform
