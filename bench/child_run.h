#pragma once
// Running one child process for a benchmark and measuring it: its CPU time
// (user + system) and its peak memory, as wait4 reports them; and the tree
// they measure. Shared by the benchmarks that run ziptool beside Info-ZIP.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double cpu = -1;      // seconds, user + system; -1 when the run failed
    double user = -1;     // seconds in the program itself
    double sys = -1;      // seconds in the kernel on its behalf
    double peak_mb = -1;  // largest resident set, MB
    double wall = -1;     // seconds from start to exit
    long faults = -1;     // page faults, minor and major
    int status = -1;      // as wait4 gave it
};

// A command with NAME=VALUE pairs added to (or replacing) its environment.
struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::filesystem::path cwd;
};

namespace detail {

// Waits for the child and measures it (the child and its waited-for
// descendants). A child that does not exit with 0 counts as failed.
inline ChildRun measure(pid_t pid, std::chrono::steady_clock::time_point started) {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    ChildRun r;
    r.status = status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    r.user = seconds(usage.ru_utime);
    r.sys = seconds(usage.ru_stime);
    r.cpu = r.user + r.sys;
    r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.faults = usage.ru_minflt + usage.ru_majflt;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return r;
}

[[noreturn]] inline void exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

}  // namespace detail

// Runs argv in cwd with its output discarded.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        detail::exec(argv);
    }
    return detail::measure(pid, started);
}

// Runs the command with no input, its output discarded and its standard
// error appended to the log, where a failing child's messages can be read.
inline ChildRun run_logged(const Command& c, const std::string& log) {
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(c.cwd.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        const int err = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (null < 0 || err < 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        for (const std::string& e : c.env) putenv(const_cast<char*>(e.c_str()));
        detail::exec(c.argv);
    }
    return detail::measure(pid, started);
}

// CMake's share tree (/usr/share/cmake-*), about 3,000 files of text: the
// tree the benchmarks pack and unpack beside the peers; empty when absent.
inline std::filesystem::path cmake_share() {
    for (const auto& item : std::filesystem::directory_iterator("/usr/share")) {
        if (item.path().filename().string().rfind("cmake-", 0) == 0 && item.is_directory()) {
            return item.path();
        }
    }
    return {};
}

}  // namespace bench
