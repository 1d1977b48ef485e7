// The redirected exec: a child's standard output in a file, its standard
// error and the launcher's own output where they were.
#include "redirected_exec.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "archiver_fixture.h"
#include "exec_wrappers.h"
#include "runtime_records.h"

namespace {

namespace fs = std::filesystem;
using archiver_test::ArchiverDrive;

class RedirectedExec : public ArchiverDrive {
  protected:
    std::string home_file(const std::string& name) const {
        return test_support::read_file(c() / "TUVKPRO" / name);
    }
    std::string printed() const { return test_support::read_file(m_root / "stdout.txt"); }
};

TEST_F(RedirectedExec, OnlyStandardOutputReachesTheFile) {
    stand_in("LISTER.EXE", "3", "LISTING LINE\n");
    for (bool swapped : {false, true}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the run. It is longer than the listing, so a file overwritten without being emptied
        // first would show a leftover tail.
        std::ofstream(c() / "TUVKPRO" / "OUT.RND") << "old contents that must go";
        const kit_test::ChildRun r = run("", [&] {
            runtime::RunState& s = runtime::run_state();
            if (swapped) {
                runtime::ExecRedirectedSwapped("C:\\BIN\\LISTER.EXE l A.ARJ", false,
                                               "C:\\TUVKPRO\\SWAP.SWF", "C:\\TUVKPRO\\OUT.RND",
                                               s.LastDosError, s.LastExitCode);
            } else {
                runtime::ExecRedirected("C:\\BIN\\LISTER.EXE l A.ARJ", false,
                                        "C:\\TUVKPRO\\OUT.RND", s.LastDosError, s.LastExitCode);
            }
            // The launcher's own standard output is its own again.
            std::printf("after the run %d %u\n", s.LastDosError, s.LastExitCode);
            std::fflush(stdout);
            return 7;
        });
        EXPECT_EQ(r.exit_code, 7) << r.error;
        EXPECT_EQ(home_file("OUT.RND"), "LISTING LINE\n") << swapped;
        EXPECT_NE(r.error.find("to stderr"), std::string::npos) << swapped;
        EXPECT_EQ(printed(), "after the run 0 3\n") << swapped;
        // The log runs on across both passes, so the swapped pass finds the line of the plain pass
        // before its own.
        EXPECT_EQ(log(), swapped ? "LISTER.EXE l A.ARJ [plain]\nLISTER.EXE l A.ARJ [plain]\n"
                                 : "LISTER.EXE l A.ARJ [plain]\n");
    }
}

TEST_F(RedirectedExec, AChildThatCannotStartLeavesAnEmptyFile) {
    stand_in("QUIET.EXE", "0", "");
    const kit_test::ChildRun r = run("", [&] {
        const std::int16_t missing =
            runtime::RunRedirectedChild("C:\\BIN\\NOWHERE.EXE", false, "C:\\TUVKPRO\\A.RND");
        const std::int16_t quiet =
            runtime::RunRedirectedChild("C:\\BIN\\QUIET.EXE", false, "C:\\TUVKPRO\\B.RND");
        std::printf("%d %d\n", missing, quiet);
        std::fflush(stdout);
        return 7;
    });
    EXPECT_EQ(r.exit_code, 7) << r.error;
    EXPECT_EQ(printed(), "2 0\n");
    // The output file is made even when the start fails with 2, so its existence is checked apart
    // from its being empty.
    EXPECT_TRUE(fs::exists(c() / "TUVKPRO" / "A.RND"));
    EXPECT_EQ(home_file("A.RND"), "");
    // A child that writes only to standard error leaves an empty file too.
    EXPECT_EQ(home_file("B.RND"), "");
}

TEST_F(RedirectedExec, AnOutputFileThatCannotBeCreatedIsARunTimeError) {
    stand_in("LISTER.EXE", "0", "x\n");
    const kit_test::ChildRun r = run("", [&] {
        // Never returns: the run ends with code 3.
        (void)runtime::RunRedirectedChild("C:\\BIN\\LISTER.EXE", false, "C:\\NO\\SUCH\\DIR.RND");
        // Reached only if the call returned, and then the exit code would be 7 instead of 3.
        return 7;
    });
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(log(), "");  // nothing was started
}

TEST_F(RedirectedExec, AnOutputNameIsCutToEightyCharacters) {
    stand_in("LISTER.EXE", "0", "x\n");
    // "C:\TUVKPRO\" and 75 more characters: the file made is the first 80.
    const std::string tail(75, 'N');
    const kit_test::ChildRun r = run("", [&] {
        if (runtime::RunRedirectedChild("C:\\BIN\\LISTER.EXE", false, "C:\\TUVKPRO\\" + tail) != 0)
            return 8;  // the child did not start
        return 7;
    });
    EXPECT_EQ(r.exit_code, 7) << r.error;
    // The directory part takes 11 characters, which leaves 80 - 11 = 69 of the 75 for the name.
    EXPECT_EQ(home_file(tail.substr(0, 69)), "x\n");
    EXPECT_FALSE(fs::exists(c() / "TUVKPRO" / tail));
}

}  // namespace
