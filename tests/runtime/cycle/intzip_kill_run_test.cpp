// kill -9 at random moments of an internal-ZIP program's unpack, run and
// repack, end to end: after every kill each file of the program can still be
// had whole, from its tree or from its archive; and the run after the kill,
// whatever it finds (a half-written tree, an archive and a tree together),
// never makes that worse. Fifty kills, spread over the whole cycle (fewer in
// a sanitizer build: see RoundBudget).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "launcher_harness.h"
#include "program_tree.h"
#include "waiting.h"

namespace launcher_test {
namespace {

const char* const kLauncher = TUVK_BINARY_DIR "/runtime/TUVKPRO";

// Starts the launcher for DEMO; keys answer Yes to every duplicate-file
// question a run after a kill asks.
pid_t start(const ScratchDrive& d) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string drives = "TUVK_DRIVES=C=" + d.c().string();
        const std::string keys = "TUVK_KEYS=" + (d.root() / "keys").string();
        char* env[] = {const_cast<char*>(drives.c_str()),
                       const_cast<char*>("TUVK_UI=headless"),
                       const_cast<char*>("TUVK_FAST=1"),
                       const_cast<char*>(keys.c_str()),
                       const_cast<char*>("TUVKPRO=C:\\TUVKPRO"),
                       const_cast<char*>("PATH=/usr/bin:/bin"),
                       nullptr};
        char* argv[] = {const_cast<char*>(kLauncher), const_cast<char*>("demo"), nullptr};
        if (chdir(d.root().c_str()) != 0) _exit(127);
        const int null_fd = ::open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execve(kLauncher, argv, env);
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file of the program, whole, from the tree or else from the archive.
std::string first_lost_file(const ScratchDrive& d, const TreeSnapshot& program) {
    const fs::path archive = d.program_dir() / "DEMO.ZIP";
    const fs::path out = d.root() / "recovered";
    fs::remove_all(out);
    if (fs::exists(archive)) {
        std::system(
            ("unzip -qq -o '" + archive.string() + "' -d '" + out.string() + "' >/dev/null 2>&1")
                .c_str());
    }
    for (const auto& [name, facts] : program) {
        const fs::path in_tree = d.program_dir() / name;
        if (fs::exists(in_tree) && read_file(in_tree) == facts.bytes) continue;
        const fs::path in_archive = out / name;
        if (fs::exists(in_archive) && read_file(in_archive) == facts.bytes) continue;
        return name;
    }
    return "";
}

TEST(IntZipKill, KillsAtRandomMomentsLoseNoFile) {
    ScratchDrive d;
    make_program_tree(d.program_dir(), 150, 5, 16 * 1024);
    d.script(d.program_dir() / "DEMO.EXE", "exit 0");
    d.information({"CompressionType=INTZIP"});
    std::string keys;
    for (int i = 0; i < 400; ++i) keys += "Enter\n";
    write_file(d.root() / "keys", keys);
    const TreeSnapshot program = snapshot(d.program_dir());

    // One whole run packs the tree; a second, timed, is a whole cycle.
    ASSERT_EQ(wait_for(start(d)), 0);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(start(d)), 0);
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
    std::mt19937 rng(2026);
    const test_support::RoundBudget budget(50, 12, std::chrono::seconds(150));
    for (int kill_number = 0; budget.runs(kill_number); ++kill_number) {
        const pid_t pid = start(d);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (cycle + 1)));
        ::kill(pid, SIGKILL);
        wait_for(pid);
        ASSERT_EQ(first_lost_file(d, program), "") << "after kill " << kill_number;
        // The next run, whatever it finds, leaves everything recoverable.
        wait_for(start(d));
        ASSERT_EQ(first_lost_file(d, program), "") << "after the run after kill " << kill_number;
    }
    // Whatever the kills left behind, the program is never stuck: runs left
    // alone unpack, run and pack it again, whole.
    ASSERT_EQ(wait_for(start(d)), 0);
    ASSERT_EQ(wait_for(start(d)), 0);
    EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_EQ(first_lost_file(d, program), "");
}

// A first run packs the tree into a new archive. Killed at any moment of it,
// the archive's name holds nothing or a whole archive, never a fragment that
// every later run would stop at.
TEST(IntZipKill, AKilledFirstPackLeavesNoFragmentUnderTheArchivesName) {
    ScratchDrive d;
    make_program_tree(d.program_dir(), 150, 5, 16 * 1024);
    d.script(d.program_dir() / "DEMO.EXE", "exit 0");
    d.information({"CompressionType=INTZIP"});
    write_file(d.root() / "keys", "");
    const TreeSnapshot program = snapshot(d.program_dir());
    const fs::path archive = d.program_dir() / "DEMO.ZIP";
    const fs::path pristine = d.root() / "pristine";
    fs::copy(d.program_dir(), pristine, fs::copy_options::recursive);

    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(start(d)), 0);
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
    std::mt19937 rng(1980);
    const test_support::RoundBudget budget(20, 8, std::chrono::seconds(90));
    for (int kill_number = 0; budget.runs(kill_number); ++kill_number) {
        fs::remove_all(d.program_dir());
        fs::copy(pristine, d.program_dir(), fs::copy_options::recursive);
        const pid_t pid = start(d);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (cycle + 1)));
        ::kill(pid, SIGKILL);
        wait_for(pid);
        if (fs::exists(archive)) {
            const std::string test = "unzip -tqq '" + archive.string() + "' >/dev/null 2>&1";
            EXPECT_EQ(std::system(test.c_str()), 0)
                << "a fragment under the archive's name after kill " << kill_number;
        }
        ASSERT_EQ(first_lost_file(d, program), "") << "after kill " << kill_number;
    }
}

}  // namespace
}  // namespace launcher_test
