// Child processes: posix_spawn, never a shell.
//
// A child is started with posix_spawn, which shares this process's memory
// until the exec instead of copying its page tables as fork does (most of the
// cost of starting a small program from a large one). A start failure comes
// back as its errno; so a program that cannot start gives a DOS error code,
// and a program that ran gives its return code; the two never mix. Only an
// ELF file run from a memory copy (below) takes fork and execveat, which
// posix_spawn cannot do; its start failure travels back through a
// close-on-exec pipe that simply closes when the exec succeeds.
//
// What runs:
// - An ELF file or a "#!" script counts as a DOS program (.COM/.EXE); any other
//   content is kDosBadFormat, as DOS answers for a file that is no program.
// - A program with its execute bit runs from its own path. One that lacks it
//   still runs (a file on a file system mounted noexec, or one that came in
//   some other way than an unpack, which gives programs their bit): an
//   ELF file is copied into an anonymous memory file (memfd) that is executed;
//   a script's "#!" line is read here and its interpreter is started with the
//   script as its argument, as the kernel would do. The file on disk is never
//   changed.
// - ".BAT" and ".BTM" go to the command processor as  PROCESSOR /C "LINE".
// - Arguments are the command tail split at blanks (double-quoted runs kept
//   together), passed as argv.
//
// A redirection of the children's standard output (the listings captured by
// the launcher) is applied in the child, before the exec, so that the
// launcher's own terminal output never reaches the file.
//
// While a child runs, this process ignores SIGINT and SIGQUIT, holds stop
// requests (they are acted on once the child has ended) and hands the
// terminal over (suspend_screen/resume_screen); the child gets the default
// dispositions and the current DOS directory as its working directory. After
// the child the terminal settings of the start are put back, whatever the
// child left set.
//
// A piped child keeps the screen with this process: its standard output and
// standard error are one pipe, read here in the order written and handed to
// the caller. The pipe is read with a short poll so that a grandchild that
// keeps the pipe open after the child ended cannot hold the caller: once the
// child is gone, what is already in the pipe is taken and the run is over.
// The terminal stays in this program's mode for drawing, but its input side
// is the start's while the child runs (echo, line editing, Enter as a new
// line), so that a question the child asks on its own can be answered; what
// the child echoed is painted over afterwards.
//
// A caller with nothing left to do after the program (a command processor's
// last command) can have the program take its place instead: the same plan,
// set up the same way, exec'd in this process, which saves a process and
// its wait. Its end is then this process's end.
//
// Return code: low byte the exit status; high byte 0 for a normal end, 1 when
// the child died of SIGINT, 2 for any other signal (low byte 0 then).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/host_files.h"
#include "platform/lifetime.h"
#include "platform/lifetime_seams.h"
#include "platform/process.h"
#include "platform/screen.h"

extern char** environ;

namespace platform {
namespace {

// The file every child gets as its standard output; -1 for none.
int g_child_stdout = -1;

struct ExecPlan {
    std::string path;               // the file to exec (by path) ...
    int fd = -1;                    // ... or this descriptor (a memfd), when >= 0
    std::vector<std::string> argv;  // argv[0] first
};

[[nodiscard]] std::int16_t read_head(int fd, std::string& head) {
    char buf[256];
    ssize_t n;
    do {
        n = pread(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return dos_error_from_errno(errno);
    head.assign(buf, static_cast<std::size_t>(n));
    return kDosOk;
}

// An anonymous executable copy of an ELF file that lacks its execute bit.
int memory_copy(int src) {
    int mem = static_cast<int>(syscall(SYS_memfd_create, "dos-program", MFD_CLOEXEC));
    if (mem < 0) return -1;
    char buf[65536];
    off_t off = 0;
    for (;;) {
        ssize_t n = pread(src, buf, sizeof buf, off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(mem);
            return -1;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(mem, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                close(mem);
                return -1;
            }
            done += w;
        }
        off += n;
    }
    return mem;
}

// Decides how to start host_path with args; a DOS error when it cannot start.
[[nodiscard]] std::int16_t plan_exec(const std::string& host_path,
                                     const std::vector<std::string>& args, ExecPlan& plan) {
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return dos_error_from_errno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kDosAccessDenied;
    }
    std::string head;
    if (std::int16_t e = read_head(fd, head); e != kDosOk) {
        close(fd);
        return e;
    }
    const detail::ProgramKind kind = detail::program_kind(head);
    const bool elf = kind == detail::ProgramKind::elf;
    if (kind == detail::ProgramKind::none) {
        close(fd);
        return kDosBadFormat;
    }
    plan.argv.clear();
    // access() also answers no for a file system mounted noexec (a RAM drive
    // often is): such a file takes the same road as one without its bit.
    if (access(host_path.c_str(), X_OK) == 0) {
        close(fd);
        plan.path = host_path;
        plan.argv.push_back(host_path);
    } else if (elf) {
        plan.fd = memory_copy(fd);
        close(fd);
        if (plan.fd < 0) return dos_error_from_errno(errno);
        plan.argv.push_back(host_path);
    } else {
        close(fd);
        // "#!INTERPRETER [ONE ARGUMENT]" up to the line end, as the kernel reads it.
        std::size_t end = head.find('\n');
        if (end == std::string::npos) return kDosBadFormat;
        std::string line = head.substr(2, end - 2);
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) return kDosBadFormat;
        std::size_t e = line.find_first_of(" \t", b);
        std::string interpreter = line.substr(b, e == std::string::npos ? e : e - b);
        std::string option;
        if (e != std::string::npos) {
            std::size_t ob = line.find_first_not_of(" \t", e);
            std::size_t oe = line.find_last_not_of(" \t\r");
            if (ob != std::string::npos && oe != std::string::npos && oe >= ob) {
                option = line.substr(ob, oe - ob + 1);
            }
        }
        while (!interpreter.empty() && interpreter.back() == '\r') interpreter.pop_back();
        if (interpreter.empty() || interpreter[0] != '/') return kDosBadFormat;
        plan.path = interpreter;
        plan.argv.push_back(interpreter);
        if (!option.empty()) plan.argv.push_back(option);
        plan.argv.push_back(host_path);
    }
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    return kDosOk;
}

// Reads the piped child's output until the pipe closes or the child has
// ended and the pipe holds nothing more; status is the child's wait status.
void pump_output(int fd, pid_t pid, const ChildOutput& output, int& status) {
    char buf[4096];
    bool ended = false;
    for (;;) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        int ready = poll(&p, 1, ended ? 0 : 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // every writer closed it
            output(std::string_view(buf, static_cast<std::size_t>(n)));
            continue;
        }
        if (ended) break;  // the child is gone and the pipe is drained
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) ended = true;
    }
    if (!ended) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// The signals a child starts with at their default action, whatever this
// process does with them meanwhile; and no signal blocked.
constexpr int kChildDefaultSignals[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGTERM, SIGHUP,
                                        SIGSEGV, SIGBUS,  SIGABRT, SIGFPE,  SIGTSTP,
                                        SIGTTIN, SIGTTOU, SIGCHLD};

// Starts plan.path with posix_spawn: the piped output on 1 and 2, the
// redirected standard output on 1, cwd (when not empty) as its working
// directory. 0 and the child's pid, or the errno of the failed start.
int spawn_child(const ExecPlan& plan, char* const argv[], const std::string& cwd, int out_fd,
                pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    }
    if (g_child_stdout >= 0) posix_spawn_file_actions_adddup2(&actions, g_child_stdout, 1);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (int sig : kChildDefaultSignals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawn(&pid, plan.path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Starts the memory copy plan.fd with fork and execveat, set up as
// spawn_child does. 0 and the child's pid, or the errno of the failed start.
int fork_memory_copy(const ExecPlan& plan, char* const argv[], const std::string& cwd, int out_fd,
                     pid_t& pid) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
    pid = fork();
    if (pid == 0) {
        // The child: only async-signal-safe calls until the exec.
        close(pipe_fds[0]);
        if (out_fd >= 0) {
            dup2(out_fd, 1);
            dup2(out_fd, 2);
        }
        for (int sig : kChildDefaultSignals) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (g_child_stdout >= 0 && dup2(g_child_stdout, 1) < 0) {
            // Nothing to report to: the child writes where its parent does.
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            // The DOS directory vanished: the child starts where we are.
        }
        syscall(SYS_execveat, plan.fd, "", argv, environ, AT_EMPTY_PATH);
        int err = errno;
        ssize_t w = write(pipe_fds[1], &err, sizeof err);
        (void)w;
        _exit(127);
    }
    const int fork_errno = errno;
    close(pipe_fds[1]);
    if (pid < 0) {
        close(pipe_fds[0]);
        return fork_errno;
    }
    int err = 0;
    ssize_t n;
    do {
        n = read(pipe_fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(pipe_fds[0]);
    if (n != static_cast<ssize_t>(sizeof err)) return 0;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err;
}

// The DOS error of a failed exec. The file was there when it was opened: a
// missing interpreter or loader means the file is no program we can run.
[[nodiscard]] std::int16_t start_error(int error) {
    return error == ENOENT ? std::int16_t{kDosBadFormat} : dos_error_from_errno(error);
}

// Execs the plan in this process, set up as spawn_child sets up a child:
// the children's standard output, the current DOS directory, the default
// actions of kChildDefaultSignals and no signal blocked, the terminal handed
// over. Returns only when the exec fails, with its errno, after putting back
// what it changed (the working directory already is the DOS directory's, or
// stays where it was).
int exec_in_place(const ExecPlan& plan, char* const argv[], const std::string& cwd) {
    std::fflush(nullptr);
    int saved_stdout = -1;
    if (g_child_stdout >= 0) {
        saved_stdout = fcntl(1, F_DUPFD_CLOEXEC, 3);
        dup2(g_child_stdout, 1);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        // The DOS directory vanished: the program starts where we are.
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    constexpr std::size_t kCount = sizeof kChildDefaultSignals / sizeof kChildDefaultSignals[0];
    struct sigaction old_actions[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
        sigaction(kChildDefaultSignals[i], &defaults, &old_actions[i]);
    }
    sigset_t none, old_mask;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, &old_mask);
    suspend_screen();
    if (plan.fd >= 0) {
        syscall(SYS_execveat, plan.fd, "", argv, environ, AT_EMPTY_PATH);
    } else {
        execve(plan.path.c_str(), argv, environ);
    }
    const int error = errno;
    resume_screen();
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    for (std::size_t i = 0; i < kCount; ++i) {
        sigaction(kChildDefaultSignals[i], &old_actions[i], nullptr);
    }
    if (saved_stdout >= 0) {
        dup2(saved_stdout, 1);
        close(saved_stdout);
    }
    return error;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ChildResult start_and_wait(ExecPlan& plan, const ChildOutput* output) {
    ChildResult result;
    std::vector<char*> argv;
    for (auto& a : plan.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string cwd = detail::current_host_directory(current_drive());

    int out_fds[2] = {-1, -1};
    if (output && pipe2(out_fds, O_CLOEXEC) != 0) {
        result.dos_error = dos_error_from_errno(errno);
        if (plan.fd >= 0) close(plan.fd);
        return result;
    }
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    detail::remember_start_terminal();
    hold_stop_requests();
    if (!output) suspend_screen();
    termios held{};
    const bool input_given = output != nullptr && detail::give_child_start_input(held);

    pid_t pid = -1;
    int error = 0;
    if (plan.fd >= 0) {
        error = fork_memory_copy(plan, argv.data(), cwd, out_fds[1], pid);
        close(plan.fd);
    } else {
        error = spawn_child(plan, argv.data(), cwd, out_fds[1], pid);
        if (error != 0 && !cwd.empty() && !is_directory(cwd)) {
            // The DOS directory vanished: the child starts where we are.
            error = spawn_child(plan, argv.data(), std::string(), out_fds[1], pid);
        }
    }
    if (output) close(out_fds[1]);
    if (error != 0) {
        result.dos_error = start_error(error);
    } else {
        int status = 0;
        if (output) {
            pump_output(out_fds[0], pid, *output, status);
        } else {
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (WIFEXITED(status)) {
            result.return_code = static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
        } else if (WIFSIGNALED(status)) {
            result.return_code = WTERMSIG(status) == SIGINT ? 0x0100 : 0x0200;
        }
    }
    if (output) close(out_fds[0]);
    if (input_given) {
        detail::take_back_input(held);
        detail::redraw_whole_screen();
    } else {
        detail::restore_start_terminal();
    }
    if (!output) resume_screen();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    release_stop_requests();
    return result;
}

std::string extension_of(std::string_view dos_path) {
    std::string_view name = detail::last_component(dos_path);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    for (auto& c : ext) c = ascii_upper(c);
    return ext;
}

bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string directory_of_self() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string p(buf, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/'));
}

}  // namespace

std::vector<std::string> split_command_tail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        if (i >= tail.size()) break;
        std::string word;
        bool quoted = false;
        while (i < tail.size() && (quoted || (tail[i] != ' ' && tail[i] != '\t'))) {
            if (tail[i] == '"') {
                quoted = !quoted;
            } else {
                word += tail[i];
            }
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string command_processor_host_path() {
    if (const char* c = std::getenv("COMSPEC"); c && *c) {
        if (c[0] == '/') return executable_file(c) ? std::string(c) : std::string();
        MappedPath m = map_path(c);
        if (m.error == kDosOk && m.exists && executable_file(m.host)) return m.host;
        // A bare name ("COMMAND.COM") is then searched along the DOS PATH.
        const std::string_view name = c;
        if (name.find_first_of("\\:") != std::string_view::npos) return {};
        const std::string path = get_environment("PATH");
        std::size_t begin = 0;
        while (begin < path.size()) {
            std::size_t end = path.find(';', begin);
            if (end == std::string::npos) end = path.size();
            std::string directory = path.substr(begin, end - begin);
            begin = end + 1;
            if (directory.empty()) continue;
            if (directory.back() != '\\' && directory.back() != ':') directory += '\\';
            m = map_path(directory + c);
            if (m.error == kDosOk && m.exists && executable_file(m.host)) return m.host;
        }
        return {};
    }
    // The bundled command processor: beside this program, or in the build
    // tree. Where it was found is kept: a run asks several times, and a
    // processor removed meanwhile fails at its start as a missing file.
    static std::string bundled;
    if (!bundled.empty()) return bundled;
    std::string self = directory_of_self();
    if (!self.empty()) {
        for (const char* rel : {"/tuvkcmd", "/../command/tuvkcmd"}) {
            std::string p = self + rel;
            if (executable_file(p)) {
                if (char* real = realpath(p.c_str(), nullptr)) {
                    p = real;
                    std::free(real);
                }
                bundled = p;
                return p;
            }
        }
    }
    return {};
}

std::int16_t begin_child_output_redirection(std::string_view dos_path) {
    end_child_output_redirection();
    MappedPath m = detail::map_file_path(dos_path);
    if (m.error != kDosOk) return m.error;
    const int fd =
        ::open(m.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return dos_error_from_errno(errno);
    g_child_stdout = fd;
    return kDosOk;
}

void end_child_output_redirection() {
    if (g_child_stdout >= 0) close(g_child_stdout);
    g_child_stdout = -1;
}

namespace {

ChildResult start_host_program(const std::string& host_program, std::string_view command_tail,
                               const ChildOutput* output) {
    ExecPlan plan;
    ChildResult result;
    result.dos_error = plan_exec(host_program, split_command_tail(command_tail), plan);
    if (result.dos_error != kDosOk) return result;
    return start_and_wait(plan, output);
}

ChildResult start_command_processor(std::string_view line, const ChildOutput* output) {
    ChildResult result;
    std::string processor = command_processor_host_path();
    if (processor.empty()) {
        result.dos_error = kDosFileNotFound;
        return result;
    }
    ExecPlan plan;
    result.dos_error = plan_exec(processor, {"/C", std::string(line)}, plan);
    if (result.dos_error != kDosOk) return result;
    return start_and_wait(plan, output);
}

// How a program given by DOS path starts: by itself, or (".BAT", ".BTM")
// through the command processor. A DOS error when it cannot start.
[[nodiscard]] std::int16_t plan_program(std::string_view dos_program, std::string_view command_tail,
                                        ExecPlan& plan) {
    MappedPath m = detail::map_file_path(dos_program);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    std::string ext = extension_of(m.dos);
    if (ext == "BAT" || ext == "BTM") {
        std::string line = m.dos;
        std::size_t b = command_tail.find_first_not_of(" \t");
        if (b != std::string_view::npos) {
            line += ' ';
            line += command_tail.substr(b);
        }
        const std::string processor = command_processor_host_path();
        if (processor.empty()) return kDosFileNotFound;
        return plan_exec(processor, {"/C", line}, plan);
    }
    return plan_exec(m.host, split_command_tail(command_tail), plan);
}

ChildResult start_program(std::string_view dos_program, std::string_view command_tail,
                          const ChildOutput* output) {
    ExecPlan plan;
    ChildResult result;
    result.dos_error = plan_program(dos_program, command_tail, plan);
    if (result.dos_error != kDosOk) return result;
    return start_and_wait(plan, output);
}

[[nodiscard]] std::int16_t replace_with(ExecPlan& plan) {
    std::vector<char*> argv;
    for (auto& a : plan.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error =
        exec_in_place(plan, argv.data(), detail::current_host_directory(current_drive()));
    if (plan.fd >= 0) close(plan.fd);
    return start_error(error);
}

}  // namespace

std::int16_t replace_with_program(std::string_view dos_program, std::string_view command_tail) {
    ExecPlan plan;
    const std::int16_t error = plan_program(dos_program, command_tail, plan);
    return error != kDosOk ? error : replace_with(plan);
}

std::int16_t replace_with_host_program(const std::string& host_program,
                                       std::string_view command_tail) {
    ExecPlan plan;
    const std::int16_t error = plan_exec(host_program, split_command_tail(command_tail), plan);
    return error != kDosOk ? error : replace_with(plan);
}

ChildResult run_host_program(const std::string& host_program, std::string_view command_tail) {
    return start_host_program(host_program, command_tail, nullptr);
}

ChildResult run_command_processor(std::string_view line) {
    return start_command_processor(line, nullptr);
}

ChildResult run_program(std::string_view dos_program, std::string_view command_tail) {
    return start_program(dos_program, command_tail, nullptr);
}

ChildResult run_program_piped(std::string_view dos_program, std::string_view command_tail,
                              const ChildOutput& output) {
    return start_program(dos_program, command_tail, &output);
}

ChildResult run_command_processor_piped(std::string_view line, const ChildOutput& output) {
    return start_command_processor(line, &output);
}

}  // namespace platform
