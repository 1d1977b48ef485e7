#pragma once
// Small helpers that several test folders share: the folder for scratch
// files, a host file read and written whole, DOS text lines, shell commands
// and their exit codes, reproducible noise for the readers' bad-input cases,
// and commands on a test's own tmux server. Header only; a test folder that uses it adds
// tests/support to its include path.

#include <stdio.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// The folder under which tests make their scratch files and folders: TMPDIR
// when it names one, else /tmp. Suites run side by side with TMPDIRs of their
// own then never meet in a shared folder.
inline std::string temp_dir() {
    const char* t = std::getenv("TMPDIR");
    return t != nullptr && *t != '\0' ? t : "/tmp";
}

// The whole of a host file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a host file whole, making the directories above it.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lines joined with CR LF, as the DOS programs write their text files.
inline std::string dos_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// The text with each run of blanks cut to one, as a screen's words are
// compared when a box may have wrapped them.
inline std::string squeeze_blanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// Runs a command line through the shell; the command's exit code, -1 when it
// did not end by exiting.
inline int shell_exit_code(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command's exit code, its output and errors thrown away.
inline int run_quiet(const std::string& command) {
    return shell_exit_code(command + " >/dev/null 2>&1");
}

// Whether a tool is on the host PATH (tests that need one skip without it).
inline bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// count bytes of noise: the high byte of a linear congruential generator
// started at seed, so a failing case gives the same bytes on every run.
inline std::string garbage_bytes(std::uint32_t seed, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Whether tmux can be run (the real-terminal checks are skipped without it).
inline bool tmux_available() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// Runs a tmux command on the server named socket, so that each test has a
// server of its own; answers what the command writes on its standard output.
inline std::string tmux_on(const std::string& socket, const std::string& args) {
    const std::string command = "tmux -L '" + socket + "' -f /dev/null " + args + " 2>/dev/null";
    std::string output;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
        pclose(p);
    }
    return output;
}

}  // namespace test_support
