#pragma once
// A scratch DOS drive for running the real TVFPRO headless with a key
// script: drive C: maps to a temporary directory holding the home directory
// C:\TUVKPRO with the help file, the message library and a settings file.
// TUVKPRO NAME /TEST runs on the same drive, so a test reads back what the
// launcher makes of the files the editor wrote.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "launcher_harness.h"
#include "test_helpers.h"

namespace editor_test {

namespace fs = std::filesystem;

using test_support::dos_lines;
using test_support::write_file;

struct EditorRun {
    int exit_code = -1;
    std::vector<std::string> frames;  // every screen shown, as text (UTF-8)
    std::string errors;
    // The last screen that holds the text, or "" when none does.
    std::string last_with(const std::string& text) const {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->find(text) != std::string::npos) return *it;
        }
        return {};
    }
    bool showed(const std::string& text) const { return !last_with(text).empty(); }
};

class EditorDrive {
  public:
    EditorDrive() {
        std::string pattern = test_support::temp_dir() + "/tuvk_editor_XXXXXX";
        m_root = mkdtemp(pattern.data());
        fs::create_directories(home());
        fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "TVFPRO.HLP", home() / "TVFPRO.HLP");
        fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "ERRORS.OPL", home() / "ERRORS.OPL");
        level("ADVANCED");
    }
    ~EditorDrive() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path root() const { return m_root; }
    fs::path c() const { return m_root / "c"; }
    fs::path home() const { return c() / "TUVKPRO"; }

    // A settings file with the level and the given lines.
    void level(const std::string& ui, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> lines{"[OPTIONS]", "NetworkMultitasker=NO", "PrelogType=NONE",
                                       "UserInterface=" + ui};
        lines.insert(lines.end(), extra.begin(), extra.end());
        write_file(home() / "TUVKPRO.INI", dos_lines(lines));
    }

    EditorRun run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& keys,
                          const std::map<std::string, std::string>& env = {}) {
        const fs::path screen = m_root / "screen.log";
        const fs::path errors = m_root / "stderr.txt";
        const fs::path key_file = m_root / "keys.txt";
        fs::remove(screen);
        write_file(key_file, keys + "\n");
        const std::string command =
            launcher_test::headless_command(cwd.empty() ? m_root : cwd, c(), key_file, screen, env,
                                            program, args) +
            " </dev/null >/dev/null 2>'" + errors.string() + "'";
        EditorRun result;
        result.exit_code = test_support::shell_exit_code(command);
        result.frames = launcher_test::screen_frames(test_support::read_file(screen));
        result.errors = test_support::read_file(errors);
        launcher_test::expect_no_sanitizer_report(result.errors);
        return result;
    }

    // TVFPRO with the keys; the script should end the editor itself.
    EditorRun editor(const std::vector<std::string>& args, const std::string& keys,
                     const std::map<std::string, std::string>& env = {}) {
        return run_program(std::string(TUVK_BINARY_DIR) + "/editor/TVFPRO", args, keys, env);
    }

    // What TUVKPRO NAME /TEST shows: the values of every "key=value" line of
    // its boxes, in order (a list key has one value per entry).
    std::map<std::string, std::vector<std::string>> launcher_test(const std::string& name) {
        const EditorRun r =
            run_program(std::string(TUVK_BINARY_DIR) + "/runtime/TUVKPRO", {name, "/TEST"}, "");
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        std::map<std::string, std::vector<std::string>> values;
        const std::regex line("\u2502 *([A-Za-z0-9]+)=([^\u2502]*?) *\u2502");
        std::string previous;
        for (const std::string& f : r.frames) {
            if (f == previous) continue;  // a box logged twice
            previous = f;
            for (std::sregex_iterator it(f.begin(), f.end(), line), end; it != end; ++it) {
                values[(*it)[1]].push_back((*it)[2]);
            }
        }
        return values;
    }

    std::string read(const fs::path& path) const { return test_support::read_file(path); }

    // Where the programs start (the scratch root when empty).
    fs::path cwd;

  private:
    fs::path m_root;
};

// The keys that leave the main menu: Esc, then Yes to the exit question.
inline const char* kExitKeys = " Esc Enter";

}  // namespace editor_test
