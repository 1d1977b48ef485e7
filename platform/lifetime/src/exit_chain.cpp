// The exit-procedure chain, the run-time error path and the fatal signals.
//
// Procedures run last-installed first, each once, at every orderly end
// (terminate_program, run_time_error) and after SIGTERM, SIGHUP and SIGINT, so
// a program that is told to stop still removes what it must (its slot files).
// A procedure that itself ends the program lets the rest of the chain run first.
// After the chain the screen room writes its last screen log and gives the
// terminal back.
//
// A signal may arrive anywhere, also inside malloc or stdio, so the handler
// itself does only what is async-signal-safe. A stop request is noted in a
// flag; the program acts on it at its next wait (a key read or poll, a screen
// flush, a delay, the end of a child), where it is in a sound state: the
// chain runs there, the terminal is given back and the signal is raised again.
// A second stop request before that, or one while the chain runs, ends the
// program at once from the handler, with only the terminal restored.
//
// While a child runs (and while the terminal is handed over) stop requests
// are held: the child's work (an archiver writing a tree) is never cut off
// half-way by the parent's clean-up. The request is acted on once the child
// has ended. An end that the program takes on its own (terminate_program)
// with a request pending ends by that signal, after the chain, so that a
// stop is never lost and its caller sees it.
//
// SIGPIPE is ignored: a closed pipe shows as a failed write instead, and a
// standard output or standard error that can no longer be written is then a
// stop request by SIGPIPE, acted on as any other. Only handles that were open
// at start count, so a program started with a closed handle is not stopped.
//
// At every end the terminal settings of the start are put back.
//
// Crash signals (SIGSEGV, SIGBUS, SIGABRT, SIGFPE) only restore the terminal,
// from the handler: after a crash the program's own state cannot be trusted
// to run procedures. Every handled signal is then raised again with its
// default action, so the parent sees the real cause.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/lifetime.h"
#include "platform/lifetime_seams.h"

namespace platform {
namespace {

std::vector<std::function<void()>>& chain() {
    static std::vector<std::function<void()>> procedures;
    return procedures;
}

// The process's end, in one place (the procedures themselves are in chain()).
// The signal handlers read and write only the sig_atomic_t members.
struct ExitState {
    int run_time_error = 0;
    volatile sig_atomic_t chain_running = 0;
    volatile sig_atomic_t stop_signal = 0;  // a stop request not yet acted on
    volatile sig_atomic_t in_fatal_handler = 0;
    int stop_hold = 0;            // holds in force (children, hand-overs)
    bool stdout_watched = false;  // standard output was open at start
    bool stderr_watched = false;
};
ExitState g_exit;

void run_exit_chain() {
    g_exit.chain_running = 1;
    auto& c = chain();
    while (!c.empty()) {
        std::function<void()> procedure = std::move(c.back());
        c.pop_back();
        procedure();
    }
    g_exit.chain_running = 0;
}

bool is_stop_request(int sig) {
    return sig == SIGTERM || sig == SIGHUP || sig == SIGINT;
}

// Ends the process by the signal's default action.
[[noreturn]] void raise_default(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Async-signal-safe throughout.
void fatal_signal_handler(int sig) {
    if (is_stop_request(sig) && g_exit.stop_signal == 0 && !g_exit.chain_running) {
        g_exit.stop_signal = sig;
        return;
    }
    if (!g_exit.in_fatal_handler) {
        g_exit.in_fatal_handler = 1;
        detail::restore_terminal_on_crash();
        detail::restore_start_terminal();
    }
    raise_default(sig);
}

bool handle_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// A failed write to a watched standard handle becomes a stop by SIGPIPE.
void note_lost_output() {
    if (g_exit.stop_signal != 0) return;
    if ((g_exit.stdout_watched && std::ferror(stdout)) ||
        (g_exit.stderr_watched && std::ferror(stderr))) {
        g_exit.stop_signal = SIGPIPE;
    }
}

// Puts the terminal back and flushes what is buffered, at an orderly end.
void give_back_terminal() {
    detail::shutdown_screen();
    detail::restore_start_terminal();
    std::fflush(nullptr);
}

}  // namespace

namespace detail {

void install_fatal_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    remember_start_terminal();
    g_exit.stdout_watched = handle_open(1);
    g_exit.stderr_watched = handle_open(2);
    signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // started with it ignored: keep it so
        struct sigaction sa {};
        sa.sa_handler = fatal_signal_handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

bool stop_requested() noexcept {
    return g_exit.stop_signal != 0;
}

void act_on_stop_request() {
    note_lost_output();
    const int sig = g_exit.stop_signal;
    if (sig == 0 || g_exit.chain_running || g_exit.stop_hold > 0) return;
    run_exit_chain();
    give_back_terminal();
    raise_default(sig);
}

}  // namespace detail

void stop_point() {
    detail::act_on_stop_request();
}

bool output_reader_gone() {
    for (int fd : {1, 2}) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) continue;
        // A pipe whose reading end every reader closed polls as an error.
        struct pollfd p {
            fd, POLLOUT, 0
        };
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0) return true;
    }
    return false;
}

bool stop_pending() {
    note_lost_output();
    return g_exit.stop_signal != 0;
}

void hold_stop_requests() {
    ++g_exit.stop_hold;
}

void release_stop_requests() {
    if (g_exit.stop_hold > 0) --g_exit.stop_hold;
    detail::act_on_stop_request();
}

void add_exit_procedure(std::function<void()> procedure) {
    detail::install_fatal_signal_handlers();
    chain().push_back(std::move(procedure));
}

void terminate_program(int exit_code) {
    run_exit_chain();
    give_back_terminal();
    // A stop asked for on the way here is not lost: the program ends by it.
    note_lost_output();
    if (g_exit.stop_signal != 0) raise_default(g_exit.stop_signal);
    std::exit(exit_code);
}

void run_time_error(int error_number) {
    g_exit.run_time_error = error_number;
    run_exit_chain();
    detail::shutdown_screen();
    detail::restore_start_terminal();
    std::fprintf(stderr, "Runtime error %d\n", error_number);
    std::fflush(nullptr);
    std::exit(3);
}

int run_time_error_code() {
    return g_exit.run_time_error;
}

}  // namespace platform
