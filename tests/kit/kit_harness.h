#pragma once
// Headless harness for screen tests: scripted keys and clicks in, screens
// (characters and attributes) out, exit codes of programs that stop.
//
// Headless sets the environment for the headless back end (a key script, the
// screen and attribute logs, the fast clock) and reloads it; frames() reads
// back every screen the program showed while waiting for a key. run_child
// runs a function in a forked process with its own Headless, so a call that
// ends the program (StopProgram) can be observed through its exit code.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "test_helpers.h"

namespace kit_test {

struct Frame {
    std::array<std::string, 25> text;  // CP437 bytes, 80 per row
    std::array<std::array<std::uint8_t, 80>, 25> attr{};

    // 1-based column and row, as the programs count.
    std::uint8_t ch(int col, int row) const {
        return static_cast<std::uint8_t>(text[row - 1][col - 1]);
    }
    std::uint8_t at(int col, int row) const { return attr[row - 1][col - 1]; }
    std::string row(int row) const { return text[row - 1]; }
    std::string span(int col, int row, int length) const {
        return text[row - 1].substr(col - 1, length);
    }
    // Finds a text on the screen; false when absent.
    bool find(const std::string& s, int& col, int& row) const {
        for (int r = 0; r < 25; ++r) {
            const std::size_t at = text[r].find(s);
            if (at != std::string::npos) {
                col = static_cast<int>(at) + 1;
                row = r + 1;
                return true;
            }
        }
        return false;
    }
    bool contains(const std::string& s) const {
        int c = 0, r = 0;
        return find(s, c, r);
    }
};

class Headless {
  public:
    explicit Headless(const std::string& keys, const std::string& drives = "") {
        static int serial = 0;
        m_base = test_support::temp_dir() + "/kit_harness_" + std::to_string(::getpid()) + "_" +
                 std::to_string(++serial);
        std::ofstream(m_base + ".keys") << keys << "\n";
        std::filesystem::remove(m_base + ".screen");
        std::filesystem::remove(m_base + ".attr");
        ::setenv("TUVK_UI", "headless", 1);
        ::setenv("TUVK_KEYS", (m_base + ".keys").c_str(), 1);
        ::setenv("TUVK_SCREEN_LOG", (m_base + ".screen").c_str(), 1);
        ::setenv("TUVK_ATTR_LOG", (m_base + ".attr").c_str(), 1);
        ::setenv("TUVK_FAST", "1", 1);
        if (!drives.empty()) {
            ::setenv("TUVK_DRIVES", drives.c_str(), 1);
            platform::reset_drive_map();
        }
        platform::reload_screen_settings();
        platform::reset_screen_state();
    }
    ~Headless() {
        platform::reload_screen_settings();
        std::filesystem::remove(m_base + ".keys");
        std::filesystem::remove(m_base + ".screen");
        std::filesystem::remove(m_base + ".attr");
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // Every screen logged so far, oldest first.
    std::vector<Frame> frames() const {
        std::vector<Frame> out;
        std::ifstream text(m_base + ".screen");
        std::ifstream attrs(m_base + ".attr");
        std::string line;
        Frame f;
        int r = 0;
        while (std::getline(text, line)) {
            if (line == std::string(80, '-') && r == 25) {
                out.push_back(f);
                r = 0;
                continue;
            }
            if (r < 25) f.text[r++] = platform::utf8_to_cp437(line);
        }
        std::size_t index = 0;
        r = 0;
        while (std::getline(attrs, line)) {
            if (line == std::string(80, '-') && r == 25) {
                ++index;
                r = 0;
                continue;
            }
            if (index < out.size() && r < 25 && line.size() >= 160) {
                for (int c = 0; c < 80; ++c) {
                    out[index].attr[r][c] =
                        static_cast<std::uint8_t>(std::stoi(line.substr(c * 2, 2), nullptr, 16));
                }
            }
            ++r;
        }
        return out;
    }
    const std::string& base() const { return m_base; }

  private:
    std::string m_base;
};

// The screen as it is now (in-process).
inline Frame current_screen() {
    Frame f;
    for (int r = 0; r < 25; ++r) {
        f.text[r].resize(80);
        for (int c = 0; c < 80; ++c) {
            const platform::Cell cell = platform::cell_at(c, r);
            f.text[r][c] = static_cast<char>(cell.ch);
            f.attr[r][c] = cell.attr;
        }
    }
    return f;
}

struct ChildRun {
    int exit_code = -1;
    std::vector<Frame> frames;
    std::string error;  // the child's stderr
};

// Runs fn in a child process with a fresh headless screen; the child ends with
// fn's result through the exit chain, or wherever fn stops the program.
inline ChildRun run_child(const std::string& keys, const std::function<int()>& fn,
                          const std::string& drives = "") {
    ChildRun result;
    Headless headless(keys, drives);
    const std::string err_path = headless.base() + ".stderr";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        (void)err;
        platform::reload_screen_settings();
        platform::terminate_program(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.frames = headless.frames();
    std::ifstream e(err_path);
    std::stringstream ss;
    ss << e.rdbuf();
    result.error = ss.str();
    std::filesystem::remove(err_path);
    return result;
}

}  // namespace kit_test
