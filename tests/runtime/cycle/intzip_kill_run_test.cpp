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
#include <set>
#include <thread>

#include "launcher_harness.h"
#include "program_tree.h"
#include "waiting.h"

namespace launcher_test {
namespace {

// Starts the launcher for DEMO; keys answer Yes to every duplicate-file
// question a run after a kill asks. With own_group the launcher leads a
// process group of its own, so that a kill of the group takes the program
// it runs too.
pid_t start(const ScratchDrive& d, bool own_group = false) {
    return start_demo_in_background(d, own_group);
}

// Every file of the program, whole, from the tree or else from the archive
// (which is left unpacked in recovered/).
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
        if (name == "DATA/journal.txt") continue;  // the file update mode changes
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

// Update mode, killed at random moments: the program rewrites one file
// each run, and every version of it that a run put in the tree is still
// there or in the archive after the kill, as every file the program left
// alone is; the runs after a kill (which answer Yes to every duplicate-file
// question) never lose an unchanged file either.
TEST(IntZipKill, UpdateModeKillsLoseNoFileAndNoChange) {
    ScratchDrive d;
    make_program_tree(d.program_dir(), 80, 7, 16 * 1024);
    write_file(d.program_dir() / "DATA" / "journal.txt", "run 0\n");
    fs::create_directories(d.root() / "versions");
    fs::create_directories(d.root() / "done");
    const std::string out = d.root().string();
    // Each version is kept outside the tree before it takes the journal's
    // place, and marked done once it has.
    d.script(d.program_dir() / "DEMO.EXE",
             "v=$$.$(date +%s%N)\n"
             "{ cat DATA/journal.txt; echo \"run $v\"; } > " +
                 out +
                 "/versions/$v\n"
                 "cp " +
                 out +
                 "/versions/$v DATA/journal.new && mv DATA/journal.new DATA/journal.txt\n"
                 "touch " +
                 out + "/done/$v\n");
    d.information({"CompressionType=INTZIP", "UpdateOption=YES"});
    std::string keys;
    for (int i = 0; i < 400; ++i) keys += "Enter\n";
    write_file(d.root() / "keys", keys);
    const TreeSnapshot program = snapshot(d.program_dir());

    std::set<std::string> checked;
    // Every version a run finished putting in the tree since the last look
    // is the journal of the tree or of the archive (a later run takes it
    // over, or, answering Yes after a kill, puts the archive's back).
    auto versions_kept = [&](const std::string& when) {
        ASSERT_EQ(first_lost_file(d, program), "") << when;
        const fs::path in_tree = d.program_dir() / "DATA" / "journal.txt";
        const fs::path in_archive = d.root() / "recovered" / "DATA" / "journal.txt";
        for (const auto& e : fs::directory_iterator(d.root() / "done")) {
            const std::string run = e.path().filename().string();
            if (!checked.insert(run).second) continue;
            const std::string version = read_file(d.root() / "versions" / run);
            const bool kept = (fs::exists(in_tree) && read_file(in_tree) == version) ||
                              (fs::exists(in_archive) && read_file(in_archive) == version);
            ASSERT_TRUE(kept) << "the version of run " << run << " is lost " << when;
        }
    };

    ASSERT_EQ(wait_for(start(d)), 0);
    ASSERT_NO_FATAL_FAILURE(versions_kept("after the first run"));
    ASSERT_EQ(wait_for(start(d)), 0);
    ASSERT_NO_FATAL_FAILURE(versions_kept("after the second run"));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(start(d)), 0);
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
    ASSERT_NO_FATAL_FAILURE(versions_kept("after a whole run"));
    std::mt19937 rng(1123);
    const test_support::RoundBudget budget(16, 4, std::chrono::seconds(60));
    for (int kill_number = 0; budget.runs(kill_number); ++kill_number) {
        // The whole run goes, the program with the launcher: a program left
        // running would go on writing its tree under the next run.
        const pid_t pid = start(d, true);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (cycle + 1)));
        ::kill(-pid, SIGKILL);
        wait_for(pid);
        ASSERT_TRUE(test_support::wait_until([&] { return ::kill(-pid, 0) != 0; }));
        ASSERT_NO_FATAL_FAILURE(versions_kept("after kill " + std::to_string(kill_number)));
        wait_for(start(d));
        ASSERT_NO_FATAL_FAILURE(
            versions_kept("after the run after kill " + std::to_string(kill_number)));
    }
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(wait_for(start(d)), 0);
        ASSERT_NO_FATAL_FAILURE(versions_kept("at the end"));
    }
    EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
}

}  // namespace
}  // namespace launcher_test
