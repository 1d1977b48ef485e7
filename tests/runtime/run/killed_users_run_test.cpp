// A user killed with kill -9 locks nobody out, end to end, in network mode
// on a local drive: the signal files the killed run left (its slots, the
// unpacking or packing signal) are removed by the next run that meets
// them, which then runs as after the editor's clean-up, and no file of the
// program is lost. A file that a living user holds is never removed, and
// while a program that a killed launcher started still runs, it still
// counts as a user. Several users started at once beside a dead user's
// files never run more users than allowed and never pack the tree while
// one of them runs it.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "held_signal.h"
#include "launcher_harness.h"
#include "program_tree.h"
#include "waiting.h"

namespace launcher_test {
namespace {

const char* const kLauncher = TUVK_BINARY_DIR "/runtime/TUVKPRO";

// The files named after DEMO in the home directory but its information
// file: its signal and list files.
std::set<std::string> signal_files(const ScratchDrive& d) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(d.home())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("DEMO.", 0) == 0 && name != "DEMO.TVD") out.insert(name);
    }
    return out;
}

// True when nobody holds the file (or it is gone).
bool unheld(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Starts the launcher for DEMO in a process group of its own, as the
// harness runs it; keys answer Yes to every question a run after a kill
// may ask.
pid_t start(const ScratchDrive& d) {
    return start_demo_in_background(d, true);
}

// Kills a launcher while the signal file is there: waits for the file (and
// for what else must hold), stops the launcher, and kills it when the file
// is still there; otherwise lets it go on to its end. True when killed.
template <class AlsoTrue>
bool kill_while_present(pid_t pid, const fs::path& signal, AlsoTrue also) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::wait_limit();
    while (!(fs::exists(signal) && also())) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    kill(pid, SIGSTOP);
    if (fs::exists(signal)) {
        kill(-pid, SIGKILL);
        wait_for(pid);
        return true;
    }
    kill(pid, SIGCONT);
    wait_for(pid);
    return false;
}

// An internal-ZIP program in network mode, one user at a time. Its program
// counts its runs in COUNT.TXT of its tree and in a log outside it; when the
// file "hold" exists it waits, after counting, until "release" exists.
struct CountingProgram {
    explicit CountingProgram(ScratchDrive& d) : d(d) {
        d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
        d.information({"CompressionType=INTZIP", "ProgramConcurrentAccess=1"});
        make_program_tree(d.program_dir(), 300, 22, 256 * 1024);
        const std::string root = d.root().string();
        d.script(d.program_dir() / "DEMO.EXE",
                 "n=$(cat COUNT.TXT 2>/dev/null || echo 0); echo $((n + 1)) > COUNT.TXT\n"
                 "echo RAN >> '" +
                     root +
                     "/ran.log'\n"
                     "if [ -e '" +
                     root + "/hold' ]; then echo $$ > '" + root +
                     "/running'\n"
                     "  until [ -e '" +
                     root + "/release' ]; do sleep 0.02; done; fi\n");
        std::string keys;
        for (int i = 0; i < 800; ++i) keys += "Enter\n";
        write_file(d.root() / "keys", keys);
        program = snapshot(d.program_dir());
        program.erase("COUNT.TXT");
    }
    int runs() const { return static_cast<int>(log_lines(read_file(d.root() / "ran.log")).size()); }

    // The program packed whole: every file of it in the archive, COUNT.TXT
    // as many as the program ran, and nothing of it left in the tree.
    void expect_packed_whole(const std::string& what) const {
        const fs::path archive = d.program_dir() / "DEMO.ZIP";
        ASSERT_TRUE(fs::exists(archive)) << what;
        const fs::path out = d.root() / "check";
        fs::remove_all(out);
        ASSERT_EQ(std::system(("unzip -qq '" + archive.string() + "' -d '" + out.string() +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0)
            << what;
        for (const auto& [name, facts] : program) {
            const std::string bytes = read_file(out / name);
            EXPECT_TRUE(bytes == facts.bytes) << what << ": " << name << " holds " << bytes.size()
                                              << " bytes of " << facts.bytes.size();
        }
        EXPECT_EQ(read_file(out / "COUNT.TXT"), std::to_string(runs()) + "\n") << what;
        EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.EXE")) << what;
    }

    ScratchDrive& d;
    TreeSnapshot program;
};

TEST(KilledUsers, TheRunAfterAKillGoesOnWithoutCleanUpAndLosesNothing) {
    enum class Moment { program_alone, program_and_launcher, unpack, pack };
    struct Case {
        const char* what;
        Moment moment;
        std::vector<std::string> left;  // what the kill leaves
    } cases[] = {
        {"the launcher killed while the program runs",
         Moment::program_alone,
         {"DEMO.P00", "DEMO.U00"}},
        {"launcher and program killed together",
         Moment::program_and_launcher,
         {"DEMO.P00", "DEMO.U00"}},
        {"killed during the unpack", Moment::unpack, {"DEMO.DSF", "DEMO.P00", "DEMO.U00"}},
        {"killed during the pack", Moment::pack, {"DEMO.CSF", "DEMO.P00", "DEMO.U00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive d;
        CountingProgram p(d);
        ASSERT_EQ(wait_for(start(d)), 0);  // runs and packs the tree
        bool killed = false;
        for (int attempt = 0; !killed && attempt < 30; ++attempt) {
            const pid_t pid = start(d);
            switch (c.moment) {
                case Moment::program_alone:
                case Moment::program_and_launcher:
                    write_file(d.root() / "hold", "");
                    ASSERT_TRUE(test_support::wait_until(
                        [&] { return !read_file(d.root() / "running").empty(); }));
                    kill(c.moment == Moment::program_alone ? pid : -pid, SIGKILL);
                    wait_for(pid);
                    killed = true;
                    break;
                case Moment::unpack:
                    killed = kill_while_present(pid, d.home() / "DEMO.DSF", [&] {
                        return fs::exists(d.program_dir() / "DEMO.EXE");
                    });
                    break;
                case Moment::pack:
                    killed = kill_while_present(pid, d.home() / "DEMO.CSF", [] { return true; });
                    break;
            }
        }
        ASSERT_TRUE(killed);
        const std::set<std::string> left = signal_files(d);
        for (const std::string& name : c.left) EXPECT_EQ(left.count(name), 1u) << name;

        if (c.moment == Moment::program_alone) {
            // The program still runs in the tree: it is still a user, and
            // the tree is not packed from under it.
            const RunResult refused = d.run({"demo"});
            EXPECT_EQ(refused.exit_code, 2) << refused.errors;
            EXPECT_TRUE(shows(refused, "Up to 1 user(s) may use this program"))
                << screen_words(refused.screen);
            EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE"));
            write_file(d.root() / "release", "");
            ASSERT_TRUE(test_support::wait_until([&] { return unheld(d.home() / "DEMO.U00"); }));
        }
        fs::remove(d.root() / "hold");
        const RunResult again = d.run({"demo"}, {}, read_file(d.root() / "keys"));
        EXPECT_EQ(again.exit_code, 0) << again.errors << screen_words(again.screen);
        EXPECT_EQ(signal_files(d), std::set<std::string>{});
        p.expect_packed_whole(c.what);
    }
}

TEST(KilledUsers, LeftFilesAreRemovedHeldOnesLinksAndOtherNamesAreNot) {
    struct Case {
        const char* what;
        std::vector<std::string> dead;  // left by a killed run
        std::vector<std::string> held;  // a living user's
        int code;
        const char* message;
        std::set<std::string> after;
    } cases[] = {
        {"a killed user's slots", {"DEMO.U00", "DEMO.P00"}, {}, 0, "", {}},
        {"a killed unpack", {"DEMO.U03", "DEMO.P00", "DEMO.DSF"}, {}, 0, "", {}},
        {"a killed pack", {"DEMO.U00", "DEMO.P00", "DEMO.CSF"}, {}, 0, "", {}},
        {"a killed selective run", {"DEMO.U00", "DEMO.P00", "DEMO.SXT"}, {}, 0, "", {}},
        {"a living user's slot beside a dead one's",
         {"DEMO.U01"},
         {"DEMO.U00", "DEMO.P00"},
         2,
         "Up to 1 user(s) may use this program",
         {"DEMO.U00", "DEMO.P00"}},
        {"a living user unpacks", {}, {"DEMO.DSF"}, 2, "Another user is unpacking", {"DEMO.DSF"}},
        {"a living user packs",
         {"DEMO.P00"},
         {"DEMO.CSF"},
         2,
         "Another user is packing",
         {"DEMO.CSF"}},
        {"a living user's selective run",
         {},
         {"DEMO.SXT"},
         2,
         "only selected files unpacked",
         {"DEMO.SXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive d;
        d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
        d.information({"CompressionType=INTZIP", "ProgramConcurrentAccess=1"});
        d.program();
        ASSERT_EQ(d.run({"demo"}).exit_code, 0);
        for (const std::string& name : c.dead) write_file(d.home() / name, "");
        std::vector<std::unique_ptr<HeldSignal>> living;
        for (const std::string& name : c.held) {
            living.push_back(std::make_unique<HeldSignal>(d.home() / name));
            ASSERT_TRUE(living.back()->held());
        }
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, c.code) << r.errors << screen_words(r.screen);
        if (c.code != 0) {
            EXPECT_TRUE(shows(r, c.message)) << screen_words(r.screen);
        }
        EXPECT_EQ(r.log.empty(), c.code != 0);
        EXPECT_EQ(signal_files(d), c.after);
    }
}

TEST(KilledUsers, ALinkUnderASlotNameIsNeverRemovedOrFollowed) {
    ScratchDrive d;
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
    d.information({"ProgramConcurrentAccess=1"});
    d.program();
    write_file(d.root() / "somebody.txt", "not a signal file");
    fs::create_symlink(d.root() / "somebody.txt", d.home() / "DEMO.P00");
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(shows(r, "Up to 1 user(s) may use this program")) << screen_words(r.screen);
    EXPECT_TRUE(fs::is_symlink(d.home() / "DEMO.P00"));
    EXPECT_EQ(read_file(d.root() / "somebody.txt"), "not a signal file");
}

// Rounds of eight users started at once beside a killed user's files (all
// of the user slots, in-use slots and an unpacking signal). The program
// counts the users inside it under a lock of its own and checks that its
// tree is whole when it starts and when it ends.
TEST(KilledUsers, EightUsersBesideADeadUsersFilesNeverExceedTheLimitOrPackUnderAUser) {
    constexpr int kBaseFiles = 12;
    constexpr int kLimit = 2;
    ScratchDrive d;
    for (int i = 0; i < kBaseFiles; ++i) {
        write_file(d.program_dir() / "BASE" / ("part" + std::to_string(i) + ".dat"),
                   std::string(static_cast<std::size_t>(800 + i * 41), static_cast<char>('a' + i)));
    }
    const std::string root = d.root().string();
    d.script(d.program_dir() / "DEMO.EXE",
             "whole() { [ \"$(ls BASE | wc -l)\" = " + std::to_string(kBaseFiles) + " ]; }\n" +
                 "whole || echo HALF-AT-START >> '" + root + "/ran.log'\n" + "exec 8>>'" + root +
                 "/inside.lock'\n" + "flock 8; n=$(($(cat '" + root +
                 "/inside' 2>/dev/null || echo 0) + 1)); echo $n > '" + root +
                 "/inside'; echo \"INSIDE $n\" >> '" + root + "/ran.log'; flock -u 8\n" +
                 "sleep 0.05\n"
                 "echo \"$RUN_ID\" >> lines.txt\n" +
                 "flock 8; echo $(($(cat '" + root + "/inside') - 1)) > '" + root +
                 "/inside'; flock -u 8\n" + "whole || echo HALF-AT-END >> '" + root +
                 "/ran.log'\n" + "echo \"RAN $RUN_ID\" >> '" + root + "/ran.log'\n");
    std::set<std::string> ran_ok;
    const test_support::RoundBudget budget(6, 3, std::chrono::seconds(120));
    for (int round = 0; budget.runs(round); ++round) {
        // Both forms of signal file, round by round.
        d.settings({"NetworkMultitasker=YES", "PrelogType=NONE",
                    round % 2 ? "UseAtomicLockFiles=NO" : "UseAtomicLockFiles=YES"});
        d.information(
            {"CompressionType=INTZIP", "ProgramConcurrentAccess=" + std::to_string(kLimit)});
        for (const char* name :
             {"DEMO.U00", "DEMO.U01", "DEMO.U02", "DEMO.P00", "DEMO.P01", "DEMO.DSF"}) {
            write_file(d.home() / name, "");
        }
        std::vector<int> codes(8, -1);
        std::vector<std::thread> users;
        for (int u = 0; u < 8; ++u) {
            users.emplace_back([&, u] {
                const std::string id = std::to_string(round * 100 + u);
                const std::string command =
                    "cd '" + root + "' && env -u COMSPEC 'TUVK_DRIVES=C=" + d.c().string() +
                    "' TUVK_UI=headless TUVK_FAST=1 TUVK_KEYS=/dev/null 'TUVKPRO=C:\\TUVKPRO' "
                    "'RUN_ID=" +
                    id + "' '" + kLauncher + "' demo </dev/null >/dev/null 2>&1";
                const int status = std::system(command.c_str());
                codes[u] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            });
        }
        for (std::thread& t : users) t.join();
        for (int u = 0; u < 8; ++u) {
            ASSERT_TRUE(codes[u] == 0 || codes[u] == 2)
                << "round " << round << " exit " << codes[u];
            if (codes[u] == 0) ran_ok.insert(std::to_string(round * 100 + u));
        }
        // Every user has ended: the dead user's files and theirs are gone.
        EXPECT_EQ(signal_files(d), std::set<std::string>{}) << "round " << round;
    }
    ASSERT_EQ(d.run({"demo"}, {{"RUN_ID", "9999"}}).exit_code, 0);
    ran_ok.insert("9999");

    const std::string log = read_file(d.root() / "ran.log");
    EXPECT_EQ(log.find("HALF"), std::string::npos) << log;
    int most_inside = 0;
    std::set<std::string> ran;
    for (const std::string& line : log_lines(log)) {
        if (line.rfind("INSIDE ", 0) == 0)
            most_inside = std::max(most_inside, std::stoi(line.substr(7)));
        if (line.rfind("RAN ", 0) == 0) ran.insert(line.substr(4));
    }
    EXPECT_LE(most_inside, kLimit);
    EXPECT_GE(most_inside, 1);
    EXPECT_EQ(ran, ran_ok);
    const fs::path archive = d.program_dir() / "DEMO.ZIP";
    ASSERT_TRUE(fs::exists(archive));
    ASSERT_EQ(std::system(("unzip -qq '" + archive.string() + "' -d '" + root + "/check'").c_str()),
              0);
    std::set<std::string> lines;
    for (const std::string& line : log_lines(read_file(d.root() / "check" / "lines.txt")))
        EXPECT_TRUE(lines.insert(line).second) << "line twice: " << line;
    EXPECT_EQ(lines, ran_ok);
}

}  // namespace
}  // namespace launcher_test
