// However a run ends, it locks nobody out and leaves nothing behind: each
// case ends a run one way (a closed pipe, a stop during the unpack or the
// pack, a lost swapped image, a used-up key script, kill -9) and then starts
// the program again, which must run as if nothing had happened.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "launcher_harness.h"
#include "waiting.h"
#include "work_marks.h"

namespace launcher_test {
namespace {

const std::string kLauncher = std::string(TUVK_BINARY_DIR) + "/runtime/TUVKPRO";
const std::string kAdapters = std::string(TUVK_BINARY_DIR) + "/runtime/";

// Files of the home directory that only a run in progress may hold.
std::vector<std::string> run_files_left(const ScratchDrive& d) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(d.home())) {
        const std::string ext = e.path().extension().string();
        if (ext == ".TVD" || ext == ".INI" || ext == ".OPL" || ext == ".EXE") continue;
        left.push_back(e.path().filename().string());
    }
    return left;
}

// True when no process holds a lock on a file of the folder.
bool no_file_locked(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!free) return false;
    }
    return true;
}

// The environment of ScratchDrive::run, for a command line of our own.
std::string environment(const ScratchDrive& d, const std::string& extra = "") {
    return "cd '" + d.root().string() + "' && env -u COMSPEC TUVK_DRIVES='C=" + d.c().string() +
           "' TUVK_UI=headless TUVK_FAST=1 TUVK_KEYS=/dev/null TUVKPRO='C:\\TUVKPRO' " + extra +
           " ";
}

int shell_status(const std::string& line) {
    return test_support::shell_exit_code("bash -c \"" + line + "\"");
}

TEST(RunEnds, OutputPipedIntoAReaderThatGoesAwayEndsTheRunInGoodOrder) {
    // A swapped program that prints a lot, headless, into head: the program
    // dies of the closed pipe, the launcher's own "Swapping in..." finds it
    // closed too, and the run ends by SIGPIPE through its exit path.
    ScratchDrive d;
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
    d.information({"ProgramSwap=YES", "ProgramConcurrentAccess=1"});
    d.script(d.program_dir() / "DEMO.EXE",
             "seq 1 200000\necho PROGRAM >> " + d.log_path().string());
    const int code = shell_status(environment(d) + kLauncher +
                                  " DEMO 2>&1 | head -1 >/dev/null; exit \\${PIPESTATUS[0]}");
    EXPECT_EQ(code, 141);
    EXPECT_EQ(run_files_left(d), std::vector<std::string>{});
    fs::remove(d.log_path());
    const RunResult again = d.run({"DEMO"});
    EXPECT_EQ(again.exit_code, 0) << again.errors;
    EXPECT_EQ(again.log, "PROGRAM\n");
}

// A ZIP program whose archiver stand-in in the home directory stops the
// launcher (its parent) once, in the unpack or the pack proper (not in the
// listing of the disk-space check), then does the real archiver's work.
class StoppedArchiver : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(StoppedArchiver, TheRunEndsAfterTheArchiverWithTheSignalsCodeAndHoldsNothing) {
    const auto [archiver, sig] = GetParam();
    ScratchDrive d;
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE", "DecompressionSwap=NO",
                "CompressionSwap=NO"});
    d.information({"CompressionType=ZIP", "ProgramConcurrentAccess=1"});
    d.program();
    write_file(d.program_dir() / "DATA.TXT", "the program's data\n");
    for (const char* name : {"PKZIP.EXE", "PKUNZIP.EXE"}) {
        d.script(d.home() / name,
                 std::string("if [ -e '") + (d.root() / "stop").string() + "' ] && [ " + name +
                     " = " + archiver + " ] && [ \"$1\" != -vb ]; then rm '" +
                     (d.root() / "stop").string() + "'; kill -" + std::to_string(sig) +
                     " $PPID; fi\nexec '" + kAdapters + name + "' \"$@\"");
    }
    // The first run packs the program; then the stop comes in the run whose
    // archiver is the one of this case.
    RunResult first = d.run({"DEMO"});
    ASSERT_EQ(first.exit_code, 0) << first.errors;
    ASSERT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    write_file(d.root() / "stop", "");
    const RunResult stopped = d.run({"DEMO"});
    EXPECT_FALSE(fs::exists(d.root() / "stop"));
    EXPECT_EQ(stopped.exit_code, 128 + sig) << stopped.errors;
    EXPECT_EQ(run_files_left(d), std::vector<std::string>{});
    if (std::string(archiver) == "PKUNZIP.EXE") {
        // Unpacked whole, and ended before the program ran.
        EXPECT_EQ(stopped.log, "");
        EXPECT_EQ(read_file(d.program_dir() / "DATA.TXT"), "the program's data\n");
    } else {
        // Packed whole and the tree removed before the run ended.
        EXPECT_NE(stopped.log, "");
        EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
        EXPECT_FALSE(fs::exists(d.program_dir() / "DATA.TXT"));
    }
    const RunResult again = d.run({"DEMO"});
    EXPECT_EQ(again.exit_code, 0) << again.errors;
    EXPECT_NE(again.log, "");
    EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_FALSE(fs::exists(d.program_dir() / "DATA.TXT"));
    EXPECT_EQ(run_files_left(d), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedArchiver,
                         ::testing::Combine(::testing::Values("PKUNZIP.EXE", "PKZIP.EXE"),
                                            ::testing::Values(SIGTERM, SIGHUP)));

TEST(RunEnds, ASwappedImageThatCannotBeReadBackGivesUpTheRunsSlotsAndSwapSpace) {
    ScratchDrive d;
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE", "UseXMSForExecSwap=YES"});
    d.information({"ProgramSwap=YES", "ProgramConcurrentAccess=1"});
    d.program();
    const RunResult lost = d.run({"DEMO"}, {{"TUVK_XMS", "1024"}, {"TUVK_FAULTS", "xms_move:2"}});
    EXPECT_EQ(lost.exit_code, 1) << lost.errors;
    EXPECT_NE(lost.errors.find("could not be read back"), std::string::npos) << lost.errors;
    EXPECT_EQ(run_files_left(d), std::vector<std::string>{});
    // On disk: the child cuts the swap file short.
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
    d.script(d.program_dir() / "DEMO.EXE",
             "for f in '" + d.home().string() + "'/*.SWF; do : > \"$f\"; done");
    const RunResult cut = d.run({"DEMO"});
    EXPECT_EQ(cut.exit_code, 1) << cut.errors;
    EXPECT_EQ(run_files_left(d), std::vector<std::string>{});
    d.program();
    const RunResult again = d.run({"DEMO"});
    EXPECT_EQ(again.exit_code, 0) << again.errors;
    EXPECT_NE(again.log, "");
}

TEST(RunEnds, AFileFoundInTheTreeWithNoKeyLeftIsKeptAndLeavesNoSignal) {
    // The unpack finds a file of the archive already in the tree, differing
    // from the archive's copy, and the key script has no key for a question:
    // the run keeps the file on disk as the newer copy, goes on, and packs it.
    ScratchDrive d;
    d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
    d.information({"CompressionType=INTZIP", "ProgramConcurrentAccess=1"});
    d.program();
    write_file(d.program_dir() / "DATA.TXT", "packed\n");
    ASSERT_EQ(d.run({"DEMO"}).exit_code, 0);
    write_file(d.program_dir() / "DATA.TXT", "left in the tree\n");
    const RunResult ended = d.run({"DEMO"});
    EXPECT_EQ(ended.exit_code, 0) << ended.errors;
    EXPECT_EQ(run_files_left(d), std::vector<std::string>{});
    const RunResult again = d.run({"DEMO"}, {}, "Enter Enter Enter Enter\n");
    EXPECT_EQ(again.exit_code, 0) << again.errors;
    EXPECT_EQ(again.errors.find("currently"), std::string::npos) << again.errors;
    EXPECT_EQ(test_support::shell_exit_code("unzip -p '" + (d.program_dir() / "DEMO.ZIP").string() +
                                            "' DATA.TXT | grep -qx 'left in the tree'"),
              0);
}

TEST(RunEnds, ALongHomeDirectoryKeepsTheSwapFileNameWhole) {
    ScratchDrive d;
    // A home directory whose DOS path is 78 characters long: a swap-file name
    // cut to 79 characters would be the directory itself.
    const std::string folder = "H" + std::string(64, 'O') + "ME";
    fs::create_directories(d.c() / folder / "TUVKPRO");
    d.information({"ProgramSwap=YES"});
    for (const char* f : {"ERRORS.OPL", "TUVKPRO.INI", "DEMO.TVD"}) {
        fs::copy_file(d.home() / f, d.c() / folder / "TUVKPRO" / f);
    }
    d.program();
    const RunResult r = d.run({"DEMO"}, {{"TUVKPRO", "C:\\" + folder + "\\TUVKPRO"}});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_NE(r.log, "");
    EXPECT_NE(r.errors.find("Swapping out..."), std::string::npos) << r.errors;
    for (const auto& e : fs::recursive_directory_iterator(d.c()))
        EXPECT_NE(e.path().extension(), ".SWF") << e.path();
}

TEST(RunEnds, ACommandLineLongerThanADosProgramReceivesIsNamedWithItsLength) {
    ScratchDrive d;
    d.information({"ProgramSwap=YES", "Parameters=" + std::string(140, 'P')});
    d.program();
    const RunResult r = d.run({"DEMO"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.errors.find("longer than a DOS program can receive"), std::string::npos)
        << r.errors;
    // "/C ", the program's path and the 140 characters of its parameters.
    EXPECT_NE(r.errors.find("152 characters long"), std::string::npos) << r.errors;
    EXPECT_EQ(r.log, "");
    d.information({"ProgramSwap=YES", "Parameters=/SHORT"});
    const RunResult again = d.run({"DEMO"});
    EXPECT_EQ(again.exit_code, 0) << again.errors;
}

TEST(RunEnds, AProgramWhoseOutputReaderWentAwayIsSaidToHaveEndedBySigpipe) {
    // The program alone writes to the pipe: the launcher finds the exit code
    // the shell gave it (141) and says what it means.
    ScratchDrive d;
    d.information({"ProgramSwap=NO"});
    d.script(d.program_dir() / "DEMO.EXE", "seq 1 200000");
    const fs::path errors = d.root() / "errors.txt";
    const int code = shell_status(environment(d) + kLauncher + " DEMO 2>'" + errors.string() +
                                  "' | head -1 >/dev/null; exit \\${PIPESTATUS[0]}");
    EXPECT_EQ(code, 2);
    const std::string box = read_file(errors);
    EXPECT_NE(box.find("An exit code of 141 was reported while attempting to execute the "
                       "selected program. The program ended by SIGPIPE: its output was closed"),
              std::string::npos)
        << box;
    // The same exit code with an output still read says nothing of SIGPIPE.
    d.script(d.program_dir() / "DEMO.EXE", "exit 141");
    const RunResult r = d.run({"DEMO"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.errors.find("An exit code of 141"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("SIGPIPE"), std::string::npos) << r.errors;
}

TEST(RunEnds, TheRunAfterAKillRemovesTheKilledRunsSwapFileAndListings) {
    ScratchDrive d;
    d.information({"ProgramSwap=YES"});
    const fs::path started = d.root() / "started";
    d.script(d.program_dir() / "DEMO.EXE",
             "echo PROGRAM >> " + d.log_path().string() + "\nif [ ! -e '" +
                 (d.root() / "once").string() + "' ]; then : > '" + (d.root() / "once").string() +
                 "'; : > '" + started.string() + "'; exec sleep 600; fi");
    // A listing a killed run left, and files of the same form that are no
    // work files of the system's (a directory, and a file it never made).
    write_file(d.home() / "0BADF00D.RND", "listing of a run killed long ago");
    ASSERT_TRUE(test_support::mark_as_work_file(d.home() / "0BADF00D.RND"));
    write_file(d.home() / "0BADF00E.RND", "a user's file");
    fs::create_directories(d.home() / "12345678.SWF");
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null_fd = ::open("/dev/null", O_RDWR);
        dup2(null_fd, 0), dup2(null_fd, 1), dup2(null_fd, 2);
        execl("/bin/sh", "sh", "-c", (environment(d) + kLauncher + " DEMO").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    for (int i = 0; i < 6000 && !fs::exists(started); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(started));
    bool swap_file = false;
    for (const auto& e : fs::directory_iterator(d.home()))
        swap_file |= e.path().extension() == ".SWF" && fs::is_regular_file(e.path());
    EXPECT_TRUE(swap_file) << "the swapped child runs with its swap file";
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The shell is reaped, but the launcher and its child may still be on
    // their way out, holding their locks: the next run would take the swap
    // file for a living run's. Waited for is what that run needs.
    ASSERT_TRUE(test_support::wait_until([&] { return no_file_locked(d.home()); }));

    const RunResult again = d.run({"DEMO"});
    EXPECT_EQ(again.exit_code, 0) << again.errors;
    std::vector<std::string> left = run_files_left(d);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"0BADF00E.RND", "12345678.SWF"}));
    EXPECT_EQ(read_file(d.home() / "0BADF00E.RND"), "a user's file");
}

}  // namespace
}  // namespace launcher_test
