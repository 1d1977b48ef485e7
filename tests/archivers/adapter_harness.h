#pragma once
// A scratch DOS drive for the archiver adapters: C: maps to a temporary
// directory with a program directory C:\GAMES\DEMO holding a small tree of
// the kinds of files a DOS program keeps (text, binary, nested directories,
// an empty file, a hidden and system file, a long name with blanks). The
// adapters are the built programs beside TUVKPRO, run in a chosen directory
// as the launcher runs them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "test_helpers.h"

namespace adapter_test {

namespace fs = std::filesystem;
using test_support::have;
using test_support::read_file;
using test_support::write_file;

inline const fs::path kPrograms = fs::path(TUVK_BINARY_DIR) / "runtime";

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs a host program with argv in a directory; stdout and stderr are captured.
inline Outcome run_in(const fs::path& dir, const std::vector<std::string>& argv,
                      const std::string& stdin_text = "") {
    std::string out_name = test_support::temp_dir() + "/tuvk_adapter_out_XXXXXX";
    const int out_fd = mkstemp(out_name.data());
    std::string err_name = test_support::temp_dir() + "/tuvk_adapter_err_XXXXXX";
    const int err_fd = mkstemp(err_name.data());
    std::string in_name = test_support::temp_dir() + "/tuvk_adapter_in_XXXXXX";
    const int in_fd = mkstemp(in_name.data());
    (void)!write(in_fd, stdin_text.data(), stdin_text.size());
    lseek(in_fd, 0, SEEK_SET);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_fd);
    close(err_fd);
    close(in_fd);
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out_name);
    r.err = read_file(err_name);
    unlink(out_name.c_str());
    unlink(err_name.c_str());
    unlink(in_name.c_str());
    return r;
}

// Every regular file below a directory (relative names) with its size and a
// hash of its bytes, short enough to show when two trees differ.
inline std::map<std::string, std::string> tree_of(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string bytes = read_file(e.path());
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        out[fs::relative(e.path(), dir).string()] =
            std::to_string(bytes.size()) + ":" + std::to_string(h);
    }
    return out;
}

class AdapterDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk_adapters_XXXXXX";
        m_root = mkdtemp(pattern.data());
        fs::create_directories(program_dir());
        setenv("TUVK_DRIVES", ("C=" + c().string()).c_str(), 1);
        platform::reset_drive_map();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path c() const { return m_root / "c"; }
    fs::path program_dir() const { return c() / "GAMES" / "DEMO"; }

    // The sample tree, in the program directory.
    void make_tree() {
        const fs::path d = program_dir();
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += "Line " + std::to_string(i) + " of the read-me file.\r\n";
        write_file(d / "README.TXT", text);
        write_file(d / "GAME.EXE", test_support::garbage_bytes(7, 50000));
        std::string level;
        for (int i = 0; i < 3000; ++i) level += "ABCD"[i % 4];
        write_file(d / "DATA" / "LEVEL1.DAT", level + test_support::garbage_bytes(3, 2000));
        write_file(d / "DATA" / "SAVE" / "SLOT1.SAV", "slot one");
        write_file(d / "EMPTY.CFG", "");
        write_file(d / "Long Name With Blanks.txt", "a long name\n");
        write_file(d / "HIDDEN.SYS", "hidden and system");
        ASSERT_EQ(platform::set_attributes("C:\\GAMES\\DEMO\\HIDDEN.SYS",
                                           platform::kAttrHidden | platform::kAttrSystem),
                  platform::kDosOk);
    }

    // Runs an adapter (PKZIP.EXE, ...) in the program directory.
    Outcome adapter(const std::string& name, const std::vector<std::string>& args,
                    const fs::path& dir = {}) const {
        std::vector<std::string> argv{(kPrograms / name).string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_in(dir.empty() ? program_dir() : dir, argv);
    }

    fs::path m_root;
};

// A stored ZIP entry with any name, crafted byte by byte.
inline std::string zip_with_entry(const std::string& name, const std::string& data) {
    auto le = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    };
    const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    std::string local = "PK\3\4";
    le(local, 10, 2), le(local, 0, 2), le(local, 0, 2), le(local, 0, 4), le(local, crc, 4);
    le(local, data.size(), 4), le(local, data.size(), 4), le(local, name.size(), 2),
        le(local, 0, 2);
    local += name + data;
    std::string central = "PK\1\2";
    le(central, 20, 2), le(central, 10, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 4);
    le(central, crc, 4), le(central, data.size(), 4), le(central, data.size(), 4);
    le(central, name.size(), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0x20, 4), le(central, 0, 4);
    central += name;
    std::string end = "PK\5\6";
    le(end, 0, 2), le(end, 0, 2), le(end, 1, 2), le(end, 1, 2), le(end, central.size(), 4);
    le(end, local.size(), 4), le(end, 0, 2);
    return local + central + end;
}

}  // namespace adapter_test
