#pragma once
// Running one child process for a benchmark and measuring it: its CPU time
// (user + system) and its peak memory, as wait4 reports them; and the tree
// they measure. Shared by the benchmarks that run ziptool beside Info-ZIP.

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
};

// Runs argv in cwd with its output discarded. A child that cannot start or
// does not exit with 0 counts as failed.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    ChildRun r;
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.user = static_cast<double>(usage.ru_utime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    r.sys = static_cast<double>(usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return r;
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
