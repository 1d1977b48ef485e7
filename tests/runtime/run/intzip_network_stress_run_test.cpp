// Several users of one internal-ZIP program at once, end to end: rounds of
// eight launchers started together against the same home directory. The
// program checks that its tree is whole when it starts and still whole when
// it ends (so it never ran a half-unpacked tree or while the tree was being
// packed), sleeps a random time and appends a line to a file of its tree.
// Runs that are refused because another user is packing or unpacking end
// with the error path's code; every run that ended well ran the program, and
// afterwards every appended line is in the archive, the archive is sound
// and no signal file is left.
//
// The demo drive's program, run twice, counts its runs in its own packed
// tree.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "launcher_harness.h"
#include "network_share.h"
#include "program_tree.h"
#include "waiting.h"

namespace launcher_test {
namespace {

constexpr int kBaseFiles = 24;

// Runs one user of DEMO with its own key file; drive C: is the scratch
// drive's, or the host folder given.
int launch(const ScratchDrive& d, int id, const fs::path& drive = {}) {
    const std::string tag = std::to_string(id);
    const fs::path keys = d.root() / ("keys" + tag);
    write_file(keys, "");
    const fs::path c = drive.empty() ? d.c() : drive;
    std::string command = "cd '" + d.root().string() +
                          "' && env -u COMSPEC 'TUVK_DRIVES=C=" + c.string() +
                          "' TUVK_UI=headless TUVK_FAST=1 'TUVK_KEYS=" + keys.string() +
                          "' 'TUVKPRO=C:\\TUVKPRO' 'RUN_ID=" + tag + "' '" +
                          std::string(TUVK_BINARY_DIR) + "/runtime/TUVKPRO' demo </dev/null " +
                          ">/dev/null 2>>'" + (d.root() / "stderr.all").string() + "'";
    return test_support::shell_exit_code(command);
}

TEST(IntZipNetwork, EightUsersAtOnceNeverSeeAHalfTreeAndLoseNoLine) {
    ScratchDrive d;
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({"CompressionType=INTZIP", "ProgramConcurrentAccess=8"}, true);
    for (int i = 0; i < kBaseFiles; ++i) {
        write_file(
            d.program_dir() / "BASE" / ("part" + std::to_string(i) + ".dat"),
            std::string(static_cast<std::size_t>(1000 + i * 37), static_cast<char>('a' + i % 26)));
    }
    const std::string host_log = (d.root() / "ran.log").string();
    d.script(d.program_dir() / "DEMO.EXE",
             "whole() { [ \"$(ls BASE | wc -l)\" = " + std::to_string(kBaseFiles) +
                 " ]; }\n"
                 "whole || echo \"HALF-AT-START $RUN_ID\" >> " +
                 host_log +
                 "\n"
                 "sleep 0.0$(( $(od -An -N1 -tu1 /dev/urandom) % 5 ))\n"
                 "echo \"$RUN_ID\" >> lines.txt\n"
                 "whole || echo \"HALF-AT-END $RUN_ID\" >> " +
                 host_log +
                 "\n"
                 "echo \"RAN $RUN_ID\" >> " +
                 host_log + "\n");
    std::set<std::string> ran_ok;
    int refused = 0;
    const test_support::RoundBudget budget(20, 8, std::chrono::seconds(180));
    int rounds = 0;
    for (int round = 0; budget.runs(round); ++round, ++rounds) {
        std::vector<int> codes(8, -1);
        std::vector<std::thread> users;
        for (int u = 0; u < 8; ++u) {
            users.emplace_back([&, u] { codes[u] = launch(d, round * 100 + u); });
        }
        for (std::thread& t : users) t.join();
        for (int u = 0; u < 8; ++u) {
            ASSERT_TRUE(codes[u] == 0 || codes[u] == 2)
                << "round " << round << " user " << u << " exit " << codes[u] << "\n"
                << read_file(d.root() / "stderr.all");
            if (codes[u] == 0) ran_ok.insert(std::to_string(round * 100 + u));
            if (codes[u] == 2) ++refused;
        }
    }
    // One more run alone packs a tree the last round may have left to others.
    ASSERT_EQ(launch(d, 9999), 0);
    ran_ok.insert("9999");

    const std::string log = read_file(host_log);
    EXPECT_EQ(log.find("HALF"), std::string::npos) << log;
    std::set<std::string> ran;
    for (const std::string& line : log_lines(log)) {
        if (line.rfind("RAN ", 0) == 0) ran.insert(line.substr(4));
    }
    // A run that ended well ran the program; a refused one did not.
    EXPECT_EQ(ran, ran_ok);
    EXPECT_GT(ran_ok.size(), static_cast<std::size_t>(rounds));

    const fs::path archive = d.program_dir() / "DEMO.ZIP";
    ASSERT_TRUE(fs::exists(archive));
    ASSERT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(
                  ("unzip -q '" + archive.string() + "' -d '" + (d.root() / "check").string() + "'")
                      .c_str()),
              0);
    std::set<std::string> lines;
    for (const std::string& line : log_lines(read_file(d.root() / "check" / "lines.txt"))) {
        EXPECT_TRUE(lines.insert(line).second) << "line twice: " << line;
    }
    EXPECT_EQ(lines, ran_ok) << "refused runs: " << refused;
    for (const auto& e : fs::directory_iterator(d.home())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "DEMO.TVD" || name == "TUVKPRO.INI" || name == "ERRORS.OPL")
            << "left behind: " << name;
    }
}

// A tree an earlier run left unpacked for other users who then did not come
// (its pack saw their in-use file and left the tree to them) is newer than
// the archive that update mode kept. The next run, alone, runs that tree as
// it is: no question, no file of it replaced by the archive's older copy;
// only a file the tree lacks (as a pack cut short while removing the packed
// files leaves it) comes from the archive.
TEST(IntZipNetwork, ATreeLeftUnpackedIsRunAsItIsNotUnpackedOver) {
    for (const bool file_missing : {false, true}) {
        ScratchDrive d;
        d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
        d.information({"CompressionType=INTZIP", "UpdateOption=YES", "ProgramConcurrentAccess=8"});
        write_file(d.program_dir() / "data.txt", "data\n");
        d.script(d.program_dir() / "DEMO.EXE",
                 "echo \"$RUN_ID\" >> lines.txt\n"
                 "test -f data.txt || echo DATA-MISSING >> " +
                     d.log_path().string() +
                     "\n"
                     // Another user arrives and stays (a process that holds
                     // the in-use file, and writes its id once it does).
                     "if [ -n \"$OTHER_USER\" ]; then : > '" +
                     (d.home() / "DEMO.U05").string() + "'; sh -c 'exec 9<\"$1\"; flock 9; " +
                     "echo $$ > \"$2\"; exec sleep 300' sh '" + (d.home() / "DEMO.U05").string() +
                     "' '" + (d.root() / "other").string() +
                     "' &\n"
                     "until [ -s '" +
                     (d.root() / "other").string() +
                     "' ]; do sleep 0.01; done; fi\n"
                     "exit 0");
        RunResult r = d.run({"demo"}, {{"RUN_ID", "1"}});
        ASSERT_EQ(r.exit_code, 0) << r.errors;
        r = d.run({"demo"}, {{"RUN_ID", "2"}, {"OTHER_USER", "1"}});
        ASSERT_EQ(r.exit_code, 0) << r.errors;
        ASSERT_EQ(read_file(d.program_dir() / "lines.txt"), "1\n2\n") << "left unpacked";
        // The other user is switched off and leaves the file behind.
        kill(std::stoi(read_file(d.root() / "other")), SIGKILL);
        fs::remove(d.root() / "other");
        ASSERT_TRUE(test_support::wait_until([&] {
            const int fd = ::open((d.home() / "DEMO.U05").c_str(), O_RDONLY | O_CLOEXEC);
            const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) ::close(fd);
            return free;
        })) << "the killed user's hold ends";
        if (file_missing) fs::remove(d.program_dir() / "data.txt");

        r = d.run({"demo"}, {{"RUN_ID", "3"}}, "Enter Enter Enter");
        EXPECT_EQ(r.exit_code, 0) << file_missing << r.errors << screen_words(r.screen);
        EXPECT_FALSE(shows(r, "Duplicate File Detected")) << file_missing;
        EXPECT_EQ(r.log.find("DATA-MISSING"), std::string::npos) << file_missing;
        const fs::path archive = d.program_dir() / "DEMO.ZIP";
        const fs::path out = d.root() / "check";
        ASSERT_EQ(
            std::system(("unzip -q '" + archive.string() + "' -d '" + out.string() + "'").c_str()),
            0);
        EXPECT_EQ(read_file(out / "lines.txt"), "1\n2\n3\n") << file_missing;
        EXPECT_EQ(read_file(out / "data.txt"), "data\n") << file_missing;
        EXPECT_FALSE(fs::exists(d.program_dir() / "lines.txt")) << "packed and removed";
    }
}

// The same users on a network share: two mounts of one export, each a
// client with its own view, four users on each. Exclusive creates and the
// other users' signal files now travel through the server.
TEST(IntZipNetwork, EightUsersOnTwoMountsOfOneShareNeverSeeAHalfTreeAndLoseNoLine) {
    ScratchDrive d;
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({"CompressionType=INTZIP", "ProgramConcurrentAccess=8"}, true);
    // Every call on the share is a round trip to the server: a smaller tree
    // and fewer rounds than on the local drive keep the test short.
    constexpr int kShareFiles = 8;
    for (int i = 0; i < kShareFiles; ++i) {
        write_file(d.program_dir() / "BASE" / ("part" + std::to_string(i) + ".dat"),
                   std::string(static_cast<std::size_t>(500 + i * 37), static_cast<char>('a' + i)));
    }
    const std::string host_log = (d.root() / "ran.log").string();
    d.script(d.program_dir() / "DEMO.EXE",
             "whole() { [ \"$(ls BASE | wc -l)\" = " + std::to_string(kShareFiles) + " ]; }\n" +
                 "whole || echo \"HALF-AT-START $RUN_ID\" >> " + host_log + "\n" +
                 "echo \"$RUN_ID\" >> lines.txt\n" + "whole || echo \"HALF-AT-END $RUN_ID\" >> " +
                 host_log + "\n" + "echo \"RAN $RUN_ID\" >> " + host_log + "\n");
    test_support::NetworkShare share(d.root() / "net");
    if (!share.ready()) GTEST_SKIP() << "no network share for this test: " << share.why_not();
    const fs::path served = share.export_dir() / "c";
    fs::rename(d.c(), served);
    const fs::path drives[2] = {share.mount(0) / "c", share.mount(1) / "c"};

    std::set<std::string> ran_ok;
    for (int round = 0; round < 4; ++round) {
        std::vector<int> codes(8, -1);
        std::vector<std::thread> users;
        for (int u = 0; u < 8; ++u) {
            users.emplace_back([&, u] { codes[u] = launch(d, round * 100 + u, drives[u % 2]); });
        }
        for (std::thread& t : users) t.join();
        for (int u = 0; u < 8; ++u) {
            ASSERT_TRUE(codes[u] == 0 || codes[u] == 2)
                << "round " << round << " user " << u << " exit " << codes[u] << "\n"
                << read_file(d.root() / "stderr.all");
            if (codes[u] == 0) ran_ok.insert(std::to_string(round * 100 + u));
        }
    }
    // One more run alone packs a tree the last round may have left to others.
    ASSERT_EQ(launch(d, 9999, drives[1]), 0) << read_file(d.root() / "stderr.all");
    ran_ok.insert("9999");

    const std::string log = read_file(host_log);
    EXPECT_EQ(log.find("HALF"), std::string::npos) << log;
    std::set<std::string> ran;
    for (const std::string& line : log_lines(log)) {
        if (line.rfind("RAN ", 0) == 0) ran.insert(line.substr(4));
    }
    EXPECT_EQ(ran, ran_ok);
    const fs::path archive = served / "GAMES" / "DEMO" / "DEMO.ZIP";
    ASSERT_TRUE(fs::exists(archive));
    ASSERT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(
                  ("unzip -q '" + archive.string() + "' -d '" + (d.root() / "check").string() + "'")
                      .c_str()),
              0);
    std::set<std::string> lines;
    for (const std::string& line : log_lines(read_file(d.root() / "check" / "lines.txt"))) {
        EXPECT_TRUE(lines.insert(line).second) << "line twice: " << line;
    }
    EXPECT_EQ(lines, ran_ok);
    for (const auto& e : fs::directory_iterator(served / "TUVKPRO")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "DEMO.TVD" || name == "TUVKPRO.INI" || name == "ERRORS.OPL")
            << "left behind: " << name;
    }
}

TEST(IntZipNetwork, TheUserLimitHoldsInBothSignalFileForms) {
    for (const char* atomic : {"UseAtomicLockFiles=YES", "UseAtomicLockFiles=NO"}) {
        ScratchDrive d;
        d.settings({"PrelogType=NONE", "NetworkMultitasker=YES", atomic});
        d.information({"ProgramConcurrentAccess=3"});
        const fs::path running = d.root() / "running";
        fs::create_directories(running);
        const std::string host_log = (d.root() / "seen.log").string();
        d.script(d.program_dir() / "DEMO.EXE", "touch " + running.string() +
                                                   "/$RUN_ID\n"
                                                   "ls " +
                                                   running.string() + " | wc -l >> " + host_log +
                                                   "\n"
                                                   "sleep 0.2\nrm " +
                                                   running.string() + "/$RUN_ID\n");
        std::vector<int> codes(8, -1);
        std::vector<std::thread> users;
        for (int u = 0; u < 8; ++u) users.emplace_back([&, u] { codes[u] = launch(d, u); });
        for (std::thread& t : users) t.join();
        int ran = 0;
        for (int code : codes) {
            EXPECT_TRUE(code == 0 || code == 2) << atomic << " exit " << code;
            if (code == 0) ++ran;
        }
        const std::vector<std::string> seen = log_lines(read_file(host_log));
        EXPECT_EQ(static_cast<int>(seen.size()), ran) << atomic;
        for (const std::string& count : seen) EXPECT_LE(std::stoi(count), 3) << atomic;
        for (const auto& e : fs::directory_iterator(d.home())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "DEMO.TVD" || name == "TUVKPRO.INI" || name == "ERRORS.OPL")
                << atomic << " left behind: " << name;
        }
    }
}

TEST(DemoDrive, TheDemoProgramCountsItsRunsInsideItsArchive) {
    ScratchDrive d;
    fs::remove_all(d.c());
    fs::copy(fs::path(TUVK_BINARY_DIR) / "demo" / "C", d.c(), fs::copy_options::recursive);
    for (int run = 1; run <= 2; ++run) {
        const RunResult r = d.run({"DEMO"});
        ASSERT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
        const fs::path archive = d.c() / "DEMO.ZIP";
        ASSERT_TRUE(fs::exists(archive)) << run;
        const fs::path out = d.root() / ("runs" + std::to_string(run));
        ASSERT_EQ(
            std::system(
                ("unzip -q '" + archive.string() + "' RUNS.TXT -d '" + out.string() + "'").c_str()),
            0);
        EXPECT_EQ(read_file(out / "RUNS.TXT"), std::to_string(run) + "\n");
        EXPECT_FALSE(fs::exists(d.c() / "DEMO" / "RUNS.TXT")) << "packed and removed";
    }
}

}  // namespace
}  // namespace launcher_test
