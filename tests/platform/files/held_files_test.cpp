// Held marker files: made exclusively and read-only, held while their maker
// (or a program it started) lives, judged abandoned only once nobody holds
// them, and never so when they are links or no regular files or lie on a
// network drive. Many processes making, dying and reclaiming one name never
// hold it twice at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "network_share.h"
#include "platform/dos_errors.h"
#include "platform/held_files.h"
#include "temp_drive.h"
#include "waiting.h"

namespace {

namespace fs = std::filesystem;
using platform::HeldFile;

class HeldFiles : public tuvk_test::TempDrives {
  protected:
    // A process that makes C:\X.U00 held and then waits to be killed; with
    // a_program, it first starts a program (sleep) that inherits the hold.
    // Returns once the file exists; program receives the program's pid.
    pid_t start_maker(bool a_program, pid_t* program = nullptr) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            HeldFile file;
            if (platform::create_held_file("C:\\X.U00", "", file) != platform::kDosOk) _exit(1);
            pid_t child = 0;
            if (a_program) {
                child = fork();
                if (child == 0) {
                    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
                    _exit(127);
                }
            }
            if (write(ready[1], &child, sizeof child) != sizeof child) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        pid_t child = 0;
        EXPECT_EQ(read(ready[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        close(ready[0]);
        if (program != nullptr) *program = child;
        return pid;
    }
    static void kill_hard(pid_t pid) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    bool exists(const std::string& rel) { return host_exists(host('C', rel)); }
};

TEST_F(HeldFiles, AHeldFileIsMadeOnceReadOnlyWithItsContentAndGoesWhenLetGo) {
    HeldFile file;
    ASSERT_EQ(platform::create_held_file("C:\\X.P00", "C:\\X.P00\r\n", file), platform::kDosOk);
    EXPECT_TRUE(file.is_held());
    EXPECT_EQ(read_host(host('C', "X.P00")), "C:\\X.P00\r\n");
    struct stat st;
    ASSERT_EQ(stat(host('C', "X.P00").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only";
    HeldFile second;
    EXPECT_EQ(platform::create_held_file("C:\\x.p00", "", second), platform::kDosFileExists);
    EXPECT_FALSE(second.is_held());
    EXPECT_FALSE(platform::remove_abandoned_file("C:\\X.P00")) << "its maker lives";
    EXPECT_TRUE(exists("X.P00"));
    EXPECT_EQ(platform::delete_held_file(file), platform::kDosOk);
    EXPECT_FALSE(file.is_held());
    EXPECT_FALSE(exists("X.P00"));
}

TEST_F(HeldFiles, AKilledMakersFileIsRemovedOrMadeAnew) {
    kill_hard(start_maker(false));
    ASSERT_TRUE(exists("X.U00"));
    EXPECT_TRUE(platform::remove_abandoned_file("C:\\X.U00"));
    EXPECT_FALSE(exists("X.U00"));
    EXPECT_FALSE(platform::remove_abandoned_file("C:\\X.U00")) << "nothing left to remove";

    kill_hard(start_maker(false));
    HeldFile file;
    EXPECT_EQ(platform::create_held_file("C:\\X.U00", "", file), platform::kDosOk);
    EXPECT_FALSE(platform::remove_abandoned_file("C:\\X.U00")) << "held again, by this process";
    EXPECT_EQ(platform::delete_held_file(file), platform::kDosOk);
}

TEST_F(HeldFiles, AProgramTheMakerStartedHoldsTheFileUntilItEnds) {
    pid_t program = 0;
    const pid_t maker = start_maker(true, &program);
    ASSERT_GT(program, 0);
    kill_hard(maker);
    EXPECT_FALSE(platform::remove_abandoned_file("C:\\X.U00")) << "the program still runs";
    EXPECT_TRUE(exists("X.U00"));
    kill(program, SIGKILL);
    // The program is no child of ours: wait until no living process holds
    // the file any more.
    EXPECT_TRUE(
        test_support::wait_until([&] { return platform::remove_abandoned_file("C:\\X.U00"); }));
    EXPECT_FALSE(exists("X.U00"));
}

TEST_F(HeldFiles, ALinkOrAnythingButARegularFileIsNeverJudgedAbandoned) {
    write_host(host('C', "TARGET"), "somebody's file");
    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& target);
    };
    const Case cases[] = {
        {"LINK.U00", [](const std::string& p, const std::string& t) { fs::create_symlink(t, p); }},
        {"DANGLE.U00",
         [](const std::string& p, const std::string&) { fs::create_symlink("/nowhere/x", p); }},
        {"DIR.U00", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
        {"FIFO.U00", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0666); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(host('C', c.name), host('C', "TARGET"));
        const std::string dos = std::string("C:\\") + c.name;
        EXPECT_FALSE(platform::remove_abandoned_file(dos));
        HeldFile file;
        EXPECT_EQ(platform::create_held_file(dos, "", file), platform::kDosFileExists);
        EXPECT_TRUE(host_exists(host('C', c.name)));
    }
    EXPECT_EQ(read_host(host('C', "TARGET")), "somebody's file");
}

TEST_F(HeldFiles, OnANetworkDriveNothingIsHeldOrJudged) {
    map_drives("C=" + host('C') + ",network");
    HeldFile file;
    EXPECT_EQ(platform::create_held_file("C:\\X.U00", "", file), platform::kDosInvalidFunction);
    EXPECT_FALSE(file.is_held());
    EXPECT_FALSE(exists("X.U00"));
    write_host(host('C', "X.U01"), "");  // nobody holds it, but another machine might
    EXPECT_FALSE(platform::remove_abandoned_file("C:\\X.U01"));
    EXPECT_TRUE(exists("X.U01"));
}

TEST_F(HeldFiles, AShareMappedAsAnOrdinaryDriveIsNeitherHeldNorJudged) {
    // Two mounts of one share are two clients: a lock taken through one is
    // not seen through the other, so a held file would look abandoned.
    test_support::NetworkShare share(m_base + "/net");
    if (!share.ready()) GTEST_SKIP() << "no network share for this test: " << share.why_not();
    map_drives("C=" + share.mount(0).string() + ";D=" + share.mount(1).string());
    HeldFile file;
    EXPECT_EQ(platform::create_held_file("C:\\X.U00", "", file), platform::kDosInvalidFunction);
    write_host((share.mount(0) / "X.U01").string(), "");
    EXPECT_FALSE(platform::remove_abandoned_file("D:\\X.U01"));
    EXPECT_TRUE(host_exists((share.export_dir() / "X.U01").string()));
    map_drives("C=" + host('C') + ";D=" + host('D'));
}

TEST_F(HeldFiles, LettingGoLeavesANewFileUnderTheSameNameAlone) {
    HeldFile file;
    ASSERT_EQ(platform::create_held_file("C:\\X.CSF", "", file), platform::kDosOk);
    // Somebody's clean-up removed the name and another user made it anew.
    ASSERT_EQ(unlink(host('C', "X.CSF").c_str()), 0);
    write_host(host('C', "X.CSF"), "another user's");
    EXPECT_EQ(platform::delete_held_file(file), platform::kDosOk);
    EXPECT_EQ(read_host(host('C', "X.CSF")), "another user's");
}

TEST_F(HeldFiles, ManyMakersThatDieOrLetGoNeverHoldOneNameTwice) {
    // Each process takes C:\X.P00 over and over, reclaiming what the dead
    // left; while it holds the name it owns a witness file made with
    // O_EXCL, which a second holder at the same moment could not make.
    // Every fifth hold ends in death without letting go.
    const std::string witness = host('C', "witness");
    constexpr int kMakers = 8;
    pid_t pids[kMakers];
    for (int m = 0; m < kMakers; ++m) {
        pids[m] = fork();
        if (pids[m] == 0) {
            int holds = 0;
            for (int attempt = 0; holds < 10 && attempt < 20000; ++attempt) {
                HeldFile file;
                if (platform::create_held_file("C:\\X.P00", "", file) != platform::kDosOk) continue;
                const int w = ::open(witness.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                if (w < 0) _exit(2);  // held twice
                close(w);
                usleep(200);
                unlink(witness.c_str());
                // Every fifth hold ends as a death does: the file is closed
                // (the destructor) with its name left behind.
                // A delete that failed leaves the name as a death does.
                if (++holds % 5 != 0) (void)platform::delete_held_file(file);
            }
            _exit(holds == 10 ? 0 : 3);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << pid;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: held twice at once, 3: starved";
    }
}

}  // namespace
