#pragma once
// A scratch drive for running the launcher's archiver steps in-process: drive
// C: maps to a temporary directory with the home directory C:\TUVKPRO (the
// message library in it) and C:\BIN, where scripted stand-ins of the outside
// archivers record their words and answer with a chosen exit code. The steps
// run in a child process (kit_test::run_child), since a failing run ends the
// process through the launcher's exit path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../kit/kit_harness.h"
#include "runtime_records.h"
#include "shared/dos_files.h"
#include "swapping_exec.h"
#include "test_helpers.h"

namespace archiver_test {

namespace fs = std::filesystem;

// The first line of message N of the launcher's message table, as the box
// shows it (the table's lines joined with a blank).
inline std::string message_text(int number) {
    std::istringstream in(
        test_support::read_file(fs::path(TUVK_SOURCE_DIR) / "runtime/messages/errors.txt"));
    std::string line;
    const std::string head = "= " + std::to_string(number);
    while (std::getline(in, line)) {
        if (line != head && line.rfind(head + " ", 0) != 0) continue;
        std::getline(in, line);
        return line;
    }
    return {};
}

// The words of a box, wrapped over several rows, joined with single blanks.
inline std::string screen_words(const kit_test::Frame& f) {
    std::string out;
    for (int r = 1; r <= 25; ++r) {
        for (char c : f.row(r)) {
            const unsigned char u = static_cast<unsigned char>(c);
            const char shown = (u < 0x20 || u >= 0x80) ? ' ' : c;
            if (shown == ' ' && !out.empty() && out.back() == ' ') continue;
            out += shown;
        }
        if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

// True when the words of text (blanks squeezed) were on the screen.
inline bool shown(const kit_test::Frame& f, const std::string& text) {
    return screen_words(f).find(test_support::squeeze_blanks(text)) != std::string::npos;
}

class ArchiverDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk-archiver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(c() / "TUVKPRO");
        fs::create_directories(c() / "BIN");
        fs::create_directories(c() / "GAMES" / "DEMO");
        fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "ERRORS.OPL",
                      c() / "TUVKPRO" / "ERRORS.OPL");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path c() const { return m_root / "c"; }
    std::string drives() const { return "C=" + c().string() + m_more_drives; }
    fs::path log_path() const { return m_root / "argv.log"; }
    std::string log() const { return test_support::read_file(log_path()); }

    // A stand-in archiver C:\BIN\<name>: appends "<name> <words>" and whether
    // its standard output is a pipe to the log, prints `output` to standard
    // output and "to stderr" to standard error, then exits with `code`
    // ("INT" kills it with Ctrl-C's signal).
    void stand_in(const std::string& name, const std::string& code,
                  const std::string& output = "") {
        const fs::path out = m_root / (name + ".out");
        std::ofstream(out, std::ios::binary) << output;
        std::string body = "#!/bin/sh\n";
        body += "if [ -p /dev/stdout ]; then how=pipe; else how=plain; fi\n";
        body += "printf '%s\\n' \"" + name + " $* [$how]\" >> '" + log_path().string() + "'\n";
        body += "cat '" + out.string() + "'\n";
        body += "echo to stderr >&2\n";
        body += code == "INT" ? "kill -INT $$\nsleep 5\n" : "exit " + code + "\n";
        std::ofstream(c() / "BIN" / name, std::ios::binary) << body;
    }

    // Runs fn in a child with a launcher state for program C:\GAMES\DEMO and
    // archive C:\ARC\DEMO; the child's standard output goes to a file, so
    // that only a windowed run hands its children a pipe. Exit code 7 when
    // fn returned, with `returned` set from fn's result.
    kit_test::ChildRun run(const std::string& keys, const std::function<int()>& fn) {
        const std::string out = (m_root / "stdout.txt").string();
        return kit_test::run_child(
            keys,
            [&] {
                std::FILE* redirected = std::freopen(out.c_str(), "w", stdout);
                (void)redirected;
                runtime::InitializeRuntimeRecords();
                runtime::RunState& s = runtime::run_state();
                s.paths.TUVKPROPath = "C:\\TUVKPRO\\";
                s.paths.Banner = "Tuvik Pro";
                s.paths.CurrentDriveLetter = "C";
                s.paths.CurrentDrive = "C:";
                s.paths.ArchivePath = "C:\\ARC\\DEMO";
                s.info.ProgramDrive = "C:";
                s.info.ProgramDirectory = "\\GAMES\\DEMO";
                s.info.ProgramName = "DEMO.EXE";
                s.info.CompressedFileDrive = "C:";
                s.info.CompressedFileDirectory = "\\ARC";
                s.info.CompressedFileName = "DEMO";
                s.settings.ARJPath = "C:\\BIN\\";
                s.settings.LHAPath = "C:\\BIN\\";
                s.settings.ZIPPath = "C:\\BIN\\";
                shared::ExecRoutine = runtime::RunSwappedChild;
                return fn();
            },
            drives());
    }

    fs::path m_root;
    std::string m_more_drives;  // ";D=..." entries after drive C:
};

}  // namespace archiver_test
