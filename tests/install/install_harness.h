#pragma once
// A scratch machine for running the real installer headless: drive C: (the
// boot drive, where AUTOEXEC.BAT lives) and drive D:, both temporary
// directories. The installer starts in its source directory D:\SOURCE, so
// that its source field starts there, as when it is run from a
// distribution's folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "installer.h"
#include "launcher_harness.h"
#include "test_helpers.h"

namespace install_test {

namespace fs = std::filesystem;
using launcher_test::write_file;

// The installation source the build laid out.
inline fs::path built_source() {
    return fs::path(TUVK_BINARY_DIR) / "install-source";
}

struct InstallRun {
    int exit_code = -1;
    std::string screen;  // every screen shown, as the headless log has them
    std::string errors;  // standard error
    // True when the text was shown (blanks squeezed, box frames and line ends removed).
    bool shows(const std::string& text) const { return launcher_test::screen_shows(screen, text); }
};

class InstallMachine {
  public:
    InstallMachine() {
        std::string pattern = test_support::temp_dir() + "/tuvk_install_run_XXXXXX";
        m_root = mkdtemp(pattern.data());
        fs::create_directories(c());
        fs::create_directories(source());
    }
    ~InstallMachine() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(m_root, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_root, ec);
    }

    fs::path c() const { return m_root / "c"; }
    fs::path d() const { return m_root / "d"; }
    fs::path source() const { return d() / "SOURCE"; }

    // The source as the build laid it out.
    void use_built_source() {
        fs::copy(built_source(), source(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // A small source: the built installer, INSTALL.REF and a short file under
    // each name of the product's list.
    void use_small_source() {
        fs::copy_file(built_source() / "install", source() / "install",
                      fs::copy_options::overwrite_existing);
        write_file(source() / "INSTALL.REF", "[Tuvik PRO]\r\n");
        for (const install::ProductFile& f : install::ProductTable()[0].files) {
            write_file(source() / std::string(f.name), "new " + std::string(f.name) + "\r\n");
        }
    }

    // Runs the installer from the source directory with a key script;
    // `limits` are shell commands run first (a file-size limit); `wrapper`
    // is a program and its words that start the installer (a tracer).
    InstallRun run(const std::string& keys, const std::string& limits = "",
                   const std::string& wrapper = "") const {
        InstallRun result;
        result.exit_code = test_support::shell_exit_code(command(keys, limits, wrapper));
        result.screen = test_support::read_file(m_root / "screen.log");
        result.errors = test_support::read_file(m_root / "stderr.txt");
        launcher_test::expect_no_sanitizer_report(result.errors);
        return result;
    }

    // Starts the installer without waiting; the process id is the installer's.
    pid_t start(const std::string& keys) const {
        const std::string line = command(keys, "");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

  private:
    std::string command(const std::string& keys, const std::string& limits,
                        const std::string& wrapper = "") const {
        const fs::path screen = m_root / "screen.log";
        const fs::path errors = m_root / "stderr.txt";
        const fs::path key_file = m_root / "keys.txt";
        fs::remove(screen);
        write_file(key_file, keys + "\n");
        return "cd '" + source().string() + "' && " + limits + " exec " + wrapper +
               " env -u TUVKPRO" + " 'TUVK_DRIVES=C=" + c().string() + ";D=" + d().string() + "'" +
               " TUVK_UI=headless TUVK_FAST=1 'TUVK_KEYS=" + key_file.string() +
               "' 'TUVK_SCREEN_LOG=" + screen.string() + "' '" + (source() / "install").string() +
               "' </dev/null >/dev/null 2>'" + errors.string() + "'";
    }

    fs::path m_root;
};

// The installer's temporary files in a directory.
inline std::vector<std::string> temporary_files_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == "." + std::string(install::kTemporaryExtension))
            out.push_back(e.path().filename());
    }
    return out;
}

// Keys that accept the source directory and the destination `destination`
// (empty: the product's default), answering Yes when asked to create it.
inline std::string keys_for_destination(const std::string& destination) {
    if (destination.empty()) return "Tab Enter Enter";
    return "Tab Ctrl+Y \"" + destination + "\" Enter Enter";
}

}  // namespace install_test
