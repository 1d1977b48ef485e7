#pragma once
// A scratch DOS drive for running the real TUVKPRO headless: drive C: maps
// to a temporary directory holding the home directory C:\TUVKPRO (settings
// file, message library) and a program directory C:\GAMES\DEMO. Programs and
// commands are small shell scripts that append a line to a log, so a test
// reads back what ran, in which directory and with which arguments.
//
// The pieces of a headless run (its command line, the screens of its log, the
// check of its standard error) serve the editor's and the installer's
// harnesses too. Header only, like the rest of tests/support.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace launcher_test {

namespace fs = std::filesystem;

using test_support::dos_lines;
using test_support::have;
using test_support::read_file;
using test_support::run_quiet;
using test_support::write_file;

// The shell command that runs a program headless from dir: drive C: is c,
// the keys come from key_file, every screen goes to screen, the clock is
// fast and the home directory is C:\TUVKPRO; env adds or replaces variables
// (an empty value unsets one) and COMSPEC is unset. The caller adds the
// redirections.
inline std::string headless_command(const fs::path& dir, const fs::path& c,
                                    const fs::path& key_file, const fs::path& screen,
                                    const std::map<std::string, std::string>& env,
                                    const std::string& program,
                                    const std::vector<std::string>& args) {
    std::map<std::string, std::string> vars{
        {"TUVK_DRIVES", "C=" + c.string()},
        {"TUVK_UI", "headless"},
        {"TUVK_FAST", "1"},
        {"TUVK_KEYS", key_file.string()},
        {"TUVK_SCREEN_LOG", screen.string()},
        {"TUVKPRO", "C:\\TUVKPRO"},
    };
    for (const auto& [k, v] : env) vars[k] = v;
    // env takes its -u options before the first assignment.
    std::string command = "cd '" + dir.string() + "' && env -u COMSPEC";
    for (const auto& [k, v] : vars) {
        if (v.empty()) command += " -u " + k;
    }
    for (const auto& [k, v] : vars) {
        if (!v.empty()) command += " '" + k + "=" + v + "'";
    }
    command += " '" + program + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return command;
}

// Under the sanitizer build a fault shows in a program's standard error
// whatever its exit code.
inline void expect_no_sanitizer_report(const std::string& errors) {
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error:"), std::string::npos) << errors;
}

// The screens of a headless screen log, each as its 25 lines of text.
inline std::vector<std::string> screen_frames(const std::string& log) {
    std::vector<std::string> frames;
    const std::string rule = std::string(80, '-') + "\n";
    std::size_t at = 0;
    for (std::size_t next; (next = log.find(rule, at)) != std::string::npos;
         at = next + rule.size()) {
        frames.push_back(log.substr(at, next - at));
    }
    return frames;
}

struct RunResult {
    int exit_code = -1;
    std::string screen;  // every screen the launcher showed, as the headless log has them
    std::string log;     // lines the scripts wrote
    std::string errors;  // the launcher's standard error
    std::string output;  // the launcher's standard output
};

class ScratchDrive {
  public:
    ScratchDrive() {
        std::string pattern = test_support::temp_dir() + "/tuvk_launcher_XXXXXX";
        m_root = mkdtemp(pattern.data());
        fs::create_directories(c() / "TUVKPRO");
        fs::create_directories(c() / "GAMES" / "DEMO");
        fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "ERRORS.OPL", home() / "ERRORS.OPL");
        settings({"NetworkMultitasker=NO", "PrelogType=NONE"});
        // A recorder every test can use: REC.EXE appends its directory and words.
        script(program_dir() / "REC.EXE", "echo \"REC $(pwd) $*\" >> " + log_path().string());
    }
    ~ScratchDrive() {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }

    fs::path root() const { return m_root; }
    fs::path c() const { return m_root / "c"; }
    fs::path home() const { return c() / "TUVKPRO"; }
    fs::path program_dir() const { return c() / "GAMES" / "DEMO"; }
    fs::path log_path() const { return m_root / "run.log"; }

    void settings(const std::vector<std::string>& lines) {
        std::vector<std::string> all{"[OPTIONS]"};
        all.insert(all.end(), lines.begin(), lines.end());
        write_file(home() / "TUVKPRO.INI", dos_lines(all));
    }
    // DEMO.TVD with the lines given after a valid minimal program.
    void information(const std::vector<std::string>& extra, bool with_defaults = true) {
        std::vector<std::string> all{"[TVF]"};
        if (with_defaults) {
            all.insert(all.end(),
                       {"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=DEMO.EXE",
                        "CompressedFileName=DEMO", "CompressionType=NONE"});
        }
        all.insert(all.end(), extra.begin(), extra.end());
        write_file(home() / "DEMO.TVD", dos_lines(all));
    }
    // A shell script under the DOS drive (no execute bit needed).
    void script(const fs::path& path, const std::string& body) {
        write_file(path, "#!/bin/sh\n" + body + "\n");
    }
    // The program: records its directory and arguments, then exits with code.
    void program(const std::string& name = "DEMO.EXE", int code = 0) {
        script(program_dir() / name, "echo \"PROGRAM $(pwd) $*\" >> " + log_path().string() +
                                         "\nexit " + std::to_string(code));
    }

    RunResult run(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {},
                  const std::string& keys = "") const {
        const fs::path screen = m_root / "screen.log";
        const fs::path errors = m_root / "stderr.txt";
        const fs::path output = m_root / "stdout.txt";
        const fs::path key_file = m_root / "keys.txt";
        fs::remove(screen);
        write_file(key_file, keys);
        const std::string command =
            headless_command(m_root, c(), key_file, screen, env,
                             std::string(TUVK_BINARY_DIR) + "/runtime/TUVKPRO", args) +
            " </dev/null >'" + output.string() + "' 2>'" + errors.string() + "'";
        RunResult result;
        result.exit_code = test_support::shell_exit_code(command);
        result.screen = read_file(screen);
        result.log = read_file(log_path());
        result.errors = read_file(errors);
        result.output = read_file(output);
        expect_no_sanitizer_report(result.errors);
        fs::remove(log_path());
        fs::remove(output);
        return result;
    }

    // Every file under the scratch root (relative names), for "nothing left
    // behind" and "nothing changed" checks.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(m_root)) {
            const std::string rel = fs::relative(e.path(), m_root).string();
            if (rel == "screen.log" || rel == "stderr.txt" || rel == "stdout.txt" ||
                rel == "keys.txt")
                continue;
            out.insert(rel);
        }
        return out;
    }

  private:
    fs::path m_root;
};

// The folder of the launcher and of the archivers' adapters, as built.
inline const fs::path kPrograms = fs::path(TUVK_BINARY_DIR) / "runtime";

// Starts the launcher for DEMO in the background from folder dir with
// exactly the environment env, its standard input and output on /dev/null
// and its standard error into errors. With own_group the launcher leads a
// process group of its own, so that a kill of the group takes the program
// and the archivers it runs too.
inline pid_t start_demo(const fs::path& dir, const std::vector<std::string>& env,
                        const fs::path& errors = "/dev/null", bool own_group = true) {
    const char* const launcher = TUVK_BINARY_DIR "/runtime/TUVKPRO";
    const pid_t pid = fork();
    if (pid == 0) {
        if (own_group) setpgid(0, 0);
        std::vector<char*> vars;
        for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
        vars.push_back(nullptr);
        char* argv[] = {const_cast<char*>(launcher), const_cast<char*>("demo"), nullptr};
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null_fd = ::open("/dev/null", O_RDWR);
        const int err_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(err_fd, 2);
        execve(launcher, argv, vars.data());
        _exit(127);
    }
    if (own_group) setpgid(pid, pid);
    return pid;
}

// start_demo with drive C: of the scratch drive and the key script in the
// drive's root file "keys", standard error on /dev/null.
inline pid_t start_demo_in_background(const ScratchDrive& d, bool own_group) {
    return start_demo(
        d.root(),
        {"TUVK_DRIVES=C=" + d.c().string(), "TUVK_UI=headless", "TUVK_FAST=1",
         "TUVK_KEYS=" + (d.root() / "keys").string(), "TUVKPRO=C:\\TUVKPRO", "PATH=/usr/bin:/bin"},
        "/dev/null", own_group);
}

// The outside archive types a program can have, with the real tool that
// must be there to pack one and the command line of the format's own tool
// that unpacks one into the current folder.
struct ArchiveKind {
    const char* type;     // CompressionType
    const char* archive;  // DEMO's archive
    const char* tool;
    std::vector<std::string> unpack;
};

inline const std::vector<ArchiveKind>& archive_kinds() {
    static const std::vector<ArchiveKind> kinds = {
        {"ZIP", "DEMO.ZIP", "zip", {"unzip", "-qq", "-o"}},
        {"ARJ", "DEMO.ARJ", "arj", {"arj", "x", "-y"}},
        {"LHA", "DEMO.LZH", "jlha", {"lhasa", "xq"}},
    };
    return kinds;
}

inline const ArchiveKind& archive_kind(const std::string& type) {
    for (const ArchiveKind& k : archive_kinds()) {
        if (type == k.type) return k;
    }
    ADD_FAILURE() << "no archive type " << type;
    return archive_kinds().front();
}

// Unpacks archive into the folder out (made when missing) with the format's
// own tool; the tool's exit code.
inline int unpack_with_tool(const ArchiveKind& kind, const fs::path& archive, const fs::path& out) {
    fs::create_directories(out);
    std::string command = "cd '" + out.string() + "' &&";
    for (const std::string& word : kind.unpack) command += " '" + word + "'";
    return run_quiet(command + " '" + archive.string() + "'");
}

// The exit code of a launcher started in the background, once it has ended;
// -1 when it did not end by exiting.
inline int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of a log that start with a word.
inline std::vector<std::string> log_lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// A screen log's text with box frames and line ends removed, so that a
// message wrapped over several box lines can be found whole.
inline std::string screen_words(const std::string& screen) {
    std::string out;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line)) {
        std::string cleaned;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c >= 0x80) {
                cleaned += ' ';
                while (i + 1 < line.size() &&
                       (static_cast<unsigned char>(line[i + 1]) & 0xC0) == 0x80)
                    ++i;
            } else {
                cleaned += static_cast<char>(c);
            }
        }
        out += cleaned + ' ';
    }
    return test_support::squeeze_blanks(out);
}

// True when a screen log shows the text (blanks squeezed as on the screen).
inline bool screen_shows(const std::string& screen, const std::string& text) {
    return screen_words(screen).find(test_support::squeeze_blanks(text)) != std::string::npos;
}

// True when the text (blanks squeezed as on the screen) was shown.
inline bool shows(const RunResult& r, const std::string& text) {
    return screen_shows(r.screen, text);
}

}  // namespace launcher_test
