// A network-mode unpack killed while it writes a file, then the editor's
// clean-up by hand, then the next run: no file of the tree is ever there cut
// short, so none can be packed. The unpack writes each file without a name
// and names it only whole, so the kill leaves whole files or none.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "launcher_harness.h"
#include "program_tree.h"
#include "waiting.h"

namespace launcher_test {
namespace {

// A file the launcher (pid) has open for writing in folder, or below it,
// other than except; its path as the kernel names it ("#inode (deleted)" for
// a file without a name), empty when there is none.
std::string file_written_below(pid_t pid, const fs::path& folder, const fs::path& except) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec)) {
        std::error_code link_error;
        const fs::path target = fs::read_symlink(e.path(), link_error);
        if (link_error || target == except) continue;
        const std::string text = target.string();
        if (text.rfind(folder.string() + "/", 0) != 0) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                           e.path().filename().string());
        std::string key;
        std::string flags;
        while (info >> key >> flags) {
            if (key != "flags:") continue;
            // O_WRONLY or O_RDWR in the access mode's octal digit.
            if ((std::stoul(flags, nullptr, 8) & 3) != 0) return text;
            break;
        }
    }
    return "";
}

// The first file of the program that the tree holds other than whole.
std::string first_file_cut_short(const ScratchDrive& d, const TreeSnapshot& program) {
    for (const auto& [name, facts] : program) {
        const fs::path path = d.program_dir() / name;
        if (fs::exists(path) && read_file(path) != facts.bytes) return name;
    }
    return "";
}

TEST(KilledUnpack, NoFileCutShortIsLeftOrPackedAfterTheCleanUp) {
    ScratchDrive d;
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
    d.information({"CompressionType=INTZIP", "ProgramConcurrentAccess=1"});
    make_program_tree(d.program_dir(), 60, 9, 64 * 1024);
    // A large file first in the archive: its writing takes long enough to
    // be caught half-way.
    std::string big;
    for (int i = 0; big.size() < 24u * 1024 * 1024; ++i) {
        big += "record " + std::to_string(static_cast<long>(i) * 7919 % 100003) +
               " of the large file\n";
    }
    write_file(d.program_dir() / "0BIG.DAT", big);
    d.script(d.program_dir() / "DEMO.EXE", "exit 0");
    std::string keys;
    for (int i = 0; i < 400; ++i) keys += "Enter\n";
    write_file(d.root() / "keys", keys);
    const TreeSnapshot program = snapshot(d.program_dir());
    ASSERT_EQ(wait_for(start_demo_in_background(d, true)), 0);  // packs the tree
    const fs::path archive = d.program_dir() / "DEMO.ZIP";
    ASSERT_TRUE(fs::exists(archive));

    // Killed while it writes a file of the tree.
    bool killed = false;
    for (int attempt = 0; !killed && attempt < 20; ++attempt) {
        const pid_t pid = start_demo_in_background(d, true);
        const bool caught = test_support::wait_until([&] {
            return !file_written_below(pid, d.program_dir(), archive).empty() ||
                   waitpid(pid, nullptr, WNOHANG) == pid;
        });
        kill(pid, SIGSTOP);
        if (caught && !file_written_below(pid, d.program_dir(), archive).empty()) {
            kill(-pid, SIGKILL);
            wait_for(pid);
            killed = true;
        } else {
            kill(pid, SIGCONT);
            wait_for(pid);
        }
    }
    ASSERT_TRUE(killed);
    EXPECT_EQ(first_file_cut_short(d, program), "");

    // The clean-up by hand, answered Yes, then the next run.
    fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "TVFPRO.HLP", d.home() / "TVFPRO.HLP");
    const fs::path cleanup_keys = d.root() / "cleanup-keys";
    write_file(cleanup_keys, "Enter Esc");
    const std::string cleanup =
        headless_command(d.root(), d.c(), cleanup_keys, d.root() / "cleanup-screen.log", {},
                         std::string(TUVK_BINARY_DIR) + "/editor/TVFPRO", {"/CLEANUP"}) +
        " </dev/null >/dev/null 2>&1";
    EXPECT_EQ(test_support::shell_exit_code(cleanup), 0)
        << screen_words(read_file(d.root() / "cleanup-screen.log"));
    const RunResult again = d.run({"demo"}, {}, read_file(d.root() / "keys"));
    EXPECT_EQ(again.exit_code, 0) << again.errors << screen_words(again.screen);

    // What is packed now is the program, whole.
    ASSERT_TRUE(fs::exists(archive));
    const fs::path out = d.root() / "check";
    ASSERT_EQ(std::system(
                  ("unzip -qq '" + archive.string() + "' -d '" + out.string() + "' >/dev/null 2>&1")
                      .c_str()),
              0);
    for (const auto& [name, facts] : program) {
        EXPECT_TRUE(read_file(out / name) == facts.bytes)
            << name << " holds " << read_file(out / name).size() << " bytes of "
            << facts.bytes.size();
    }
}

}  // namespace
}  // namespace launcher_test
