// The batch files the editor and the launcher write, run through the real
// command processor: the Tame wrapper and the launcher's program wrapper.

#include "files/tame_batch_file.h"
#include "platform/drives.h"
#include "processor_fixture.h"

namespace {

class WrapperTest : public ProcessorFixture {
  protected:
    // The base must go first: it sets m_root, which host() and program() build on, and
    // TUVK_DRIVES, which has to name the new directories before the drive map is reset.
    void SetUp() override {
        ProcessorFixture::SetUp();
        platform::reset_drive_map();
        std::filesystem::create_directories(host("C/TUVKPRO"));
        std::filesystem::create_directories(host("C/TAME"));
        program("C/TAME/TAME-RES.COM");
        program("C/TAME/TAME.EXE");
        program("C/GAMES/GAME.EXE", "exit 0");
    }
    // Builds the line a stub logs. Empty args leave two spaces before "in", just as the stub's
    // echo does with no arguments.
    std::string line(const std::string& name, const std::string& args, const std::string& dir) {
        return name + " " + args + " in " + host(dir).string() + "\n";
    }
};

TEST_F(WrapperTest, TameWrapperLoadsTameRunsTheCommandAndUnloadsTame) {
    EXPECT_EQ(files::WriteTameBatchFile("C:\\TUVKPRO\\", "C:\\TAME\\"), 0);
    const ProcessorRun r = run({"/C", "C:\\TUVKPRO\\TUVPTAME.BAT C:\\GAMES\\GAME.EXE /X 1"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The order of the lines is the point: the resident part first, then the command with its own
    // arguments, then the uninstall call.
    EXPECT_EQ(log(), line("TAME-RES.COM", "", "C") + line("GAME.EXE", "/X 1", "C") +
                         line("TAME.EXE", "/Uninstall", "C"));
}

TEST_F(WrapperTest, TameWrapperWithoutParametersRunsNothing) {
    EXPECT_EQ(files::WriteTameBatchFile("C:\\TUVKPRO\\", "C:\\TAME\\"), 0);
    const ProcessorRun r = run({"/C", "C:\\TUVKPRO\\TUVPTAME.BAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // A stub creates the log when it first runs, so a missing file shows that not even
    // TAME-RES.COM was started.
    EXPECT_FALSE(std::filesystem::exists(host("C/LOG.TXT")));
}

TEST_F(WrapperTest, TameWrapperWithoutTamePathFindsTameAlongThePath) {
    EXPECT_EQ(files::WriteTameBatchFile("C:\\TUVKPRO\\", ""), 0);
    // Has to come after SetUp, which sets this variable too, and before run, which hands the
    // environment to the child.
    setenv("TUVK_PATH", "C:\\TAME", 1);
    const ProcessorRun r = run({"/C", "C:\\TUVKPRO\\TUVPTAME.BAT C:\\GAMES\\GAME /Y"});
    EXPECT_EQ(r.status, 0);
    // The command was given as GAME; the logged GAME.EXE shows that the processor found the
    // extension.
    EXPECT_EQ(log(), line("TAME-RES.COM", "", "C") + line("GAME.EXE", "/Y", "C") +
                         line("TAME.EXE", "/Uninstall", "C"));
}

// The launcher's wrapper: program directory, resident-program commands, the
// alternate launch directory, the program through CALL, and back.
TEST_F(WrapperTest, ProgramWrapperRunsEachStepInItsDirectory) {
    std::filesystem::create_directories(host("D/RUN"));
    program("C/GAMES/PRE.COM");
    program("C/GAMES/POST.COM");
    // CD without an argument prints the current directory, which puts D:\RUN into the output
    // checked below.
    batch("C/GAMES/PLAY.BAT", {"@ECHO OFF", "ECHO play %1 in", "CD"});
    batch("C/GAMES/1A2B3C4D.BAT", {"@ECHO OFF", "C:", "CD\\GAMES", "PRE one", "D:", "CD\\RUN",
                                   "CALL C:\\GAMES\\PLAY /X", "C:", "CD\\GAMES", "POST two"});
    const ProcessorRun r = run({"/C", "C:\\GAMES\\1A2B3C4D.BAT"});
    EXPECT_EQ(r.out, "play /X in\r\nD:\\RUN\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // PLAY.BAT is no stub and leaves its trace in r.out instead. The POST.COM line shows that CALL
    // came back to the wrapper.
    EXPECT_EQ(log(), line("PRE.COM", "one", "C/GAMES") + line("POST.COM", "two", "C/GAMES"));
}

TEST_F(WrapperTest, ProgramWrapperEndsWithTheLastCommandsErrorlevel) {
    program("C/GAMES/FAIL.EXE", "exit 9");
    program("C/GAMES/POST.COM", "exit 0");
    batch("C/GAMES/W1.BAT", {"@ECHO OFF", "C:", "CD\\GAMES", "FAIL"});
    batch("C/GAMES/W2.BAT", {"@ECHO OFF", "CD\\GAMES", "FAIL", "C:", "CD\\GAMES"});
    batch("C/GAMES/W3.BAT", {"@ECHO OFF", "CD\\GAMES", "FAIL", "POST"});
    EXPECT_EQ(run({"/C", "C:\\GAMES\\W1.BAT"}).status, 9);
    EXPECT_EQ(run({"/C", "C:\\GAMES\\W2.BAT"}).status, 9);  // drive and directory keep it
    // POST runs after FAIL and exits with 0, which replaces the 9.
    EXPECT_EQ(run({"/C", "C:\\GAMES\\W3.BAT"}).status, 0);
}

}  // namespace
