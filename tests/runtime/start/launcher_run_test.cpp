// The launcher's main road, end to end through the real TUVKPRO and the
// bundled command processor, headless, in a scratch DOS drive: IN commands,
// the program and OUT commands in order and in their directories, the batch
// wrapper with the resident-program commands, .BAT programs, failing
// children and their messages, and nothing left behind.

#include "launcher_harness.h"

namespace launcher_test {
namespace {

// Puts the directory after the first word, since the recorders log where they were started: "REC
// in1" with directory D becomes "REC D in1". Each entry needs a blank, even one without
// parameters, which is written "PROGRAM " with a blank at the end. Without one the second substr
// would throw.
std::vector<std::string> expect_lines(const std::string& dir,
                                      const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words)
        out.push_back(w.substr(0, w.find(' ')) + " " + dir + w.substr(w.find(' ')));
    return out;
}

TEST(LauncherRun, InProgramAndOutInOrderInTheProgramDirectory) {
    ScratchDrive d;
    d.program();
    d.information({"Parameters=one two", "INCommand=REC.EXE in1", "INCommand=REC.EXE in2",
                   "OUTCommand=REC.EXE out1", "OUTCommand=REC.EXE out2"});
    const std::set<std::string> before = d.files();
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    const std::string dir = d.program_dir().string();
    // The whole log is compared, so this fixes the order, the directory of each step and that
    // nothing ran twice.
    EXPECT_EQ(log_lines(r.log),
              expect_lines(dir, {"REC in1", "REC in2", "PROGRAM one two", "REC out1", "REC out2"}));
    EXPECT_EQ(d.files(), before);  // no temporary, list or signal file left
}

TEST(LauncherRun, AlternateLaunchDirectoryRunsTheProgramThereAndCommandsAtHome) {
    ScratchDrive d;
    d.program();
    fs::create_directories(d.c() / "WORK");
    d.information({"UseAlternateEXELaunchDirectory=YES",
                   "AlternateEXELaunchDrive=C:", "AlternateEXELaunchDirectory=\\WORK",
                   "INCommand=REC.EXE in", "OUTCommand=REC.EXE out"});
    // The name is given with its extension here, while the other tests give "demo"; both must lead
    // to the same information file.
    const RunResult r = d.run({"DEMO.TVD"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    // Only the program moves to the alternate directory. The line for the program ends in a blank
    // because it has no parameters.
    EXPECT_EQ(log_lines(r.log),
              (std::vector<std::string>{"REC " + d.program_dir().string() + " in",
                                        "PROGRAM " + (d.c() / "WORK").string() + " ",
                                        "REC " + d.program_dir().string() + " out"}));
}

// The launch directory is reached however its text names it, and one that
// cannot be reached stops the run with its message before the program runs.
TEST(LauncherRun, LaunchDirectoryIsReachedAsWrittenOrStopsWithItsMessage) {
    struct Case {
        const char* drive;
        const char* directory;
        bool runs;
    } cases[] = {
        {"C:", "\\WORK", true},
        {"C:", "\\work\\", true},           // other case, a trailing backslash
        {"C:", "\\GAMES\\..\\WORK", true},  // ".." folded
        {"c:", "\\WORK", true},             // a lower-case drive letter
        {"C:", "\\NOWHERE", false},
        {"C:", "\\GAMES\\DEMO\\DEMO.EXE", false},  // a file, not a directory
        {"D:", "\\WORK", false},                   // a drive that is not mapped
        {"C", "\\WORK", false},                    // no colon: a relative path, not there
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        fs::create_directories(d.c() / "WORK");
        // The IN command is there to show how far a run got: it is logged before the launch
        // directory is entered, so it appears in the refused cases too.
        d.information({"UseAlternateEXELaunchDirectory=YES",
                       std::string("AlternateEXELaunchDrive=") + c.drive,
                       std::string("AlternateEXELaunchDirectory=") + c.directory,
                       "INCommand=REC.EXE in"});
        const RunResult r = d.run({"demo"});
        const std::string where = std::string(c.drive) + c.directory;
        if (c.runs) {
            EXPECT_EQ(r.exit_code, 0) << where << "\n" << r.errors;
            // The log holds the folder the program really started in, so the four spellings must
            // all give the same WORK directory.
            EXPECT_EQ(log_lines(r.log),
                      (std::vector<std::string>{"REC " + d.program_dir().string() + " in",
                                                "PROGRAM " + (d.c() / "WORK").string() + " "}))
                << where;
        } else {
            EXPECT_EQ(r.exit_code, 2) << where << "\n" << r.errors;
            EXPECT_TRUE(shows(r, "The alternate launch directory named in the program's"))
                << where << ": " << screen_words(r.screen);
            // The IN command ran in the program directory; the program never ran.
            EXPECT_EQ(log_lines(r.log),
                      (std::vector<std::string>{"REC " + d.program_dir().string() + " in"}))
                << where;
        }
    }
}

// The wrapper is a batch file in the program's directory that runs the resident commands and the
// program in one go. It is used even though the file says NO to the command processor for the
// program.
TEST(LauncherRun, ResidentCommandsRunAroundTheProgramThroughTheWrapper) {
    ScratchDrive d;
    d.program();
    // The wrapper is read while it runs: the program records that it exists.
    d.script(d.program_dir() / "DEMO.EXE", "echo \"PROGRAM $*\" >> " + d.log_path().string() +
                                               "\nls *.BAT | wc -l >> " + d.log_path().string());
    d.information({"Parameters=/X", "TSRPreProgramCommand=REC.EXE pre1",
                   "TSRPreProgramCommand=REC.EXE pre2", "TSRPostProgramCommand=REC.EXE post",
                   "UseCommandProcessorForProgram=NO", "ProgramSwap=NO"});
    const std::set<std::string> before = d.files();
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    const std::string dir = d.program_dir().string();
    // The program's line has no directory because this script logs its parameters alone. The "1"
    // after it is the number of batch files found while the program ran, so exactly one wrapper
    // existed then.
    EXPECT_EQ(log_lines(r.log),
              (std::vector<std::string>{"REC " + dir + " pre1", "REC " + dir + " pre2",
                                        "PROGRAM /X", "1", "REC " + dir + " post"}));
    EXPECT_EQ(d.files(), before);  // the wrapper is gone
}

TEST(LauncherRun, WrapperHoldsItsLinesWithDosLineEndsInAPrivateNewFile) {
    ScratchDrive d;
    // The wrapper is gone when the run ends, so its text has to be saved from inside. The copy
    // lies outside the mapped drive and has no .BAT extension, so the pattern in the script cannot
    // pick it up.
    const fs::path copy = d.root() / "wrapper.copy";
    // The program copies the wrapper that runs it, with the wrapper's mode.
    d.script(d.program_dir() / "DEMO.EXE",
             "cat *.BAT > " + copy.string() + "\nstat -c %a *.BAT >> " + d.log_path().string());
    d.information({"Parameters=/X", "TSRPreProgramCommand=REC.EXE pre",
                   "TSRPostProgramCommand=REC.EXE post", "UseCommandProcessorForProgram=NO"});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(read_file(copy),
              dos_lines({"@ECHO OFF", "REC.EXE pre", "DEMO.EXE /X", "REC.EXE post"}));
    // Read-only on top of private: owner read only.
    EXPECT_EQ(log_lines(r.log).at(1), "400") << r.log;
}

TEST(LauncherRun, BatchProgramsGoThroughTheCommandProcessor) {
    ScratchDrive d;
    write_file(d.program_dir() / "RUN.BAT", dos_lines({"@ECHO OFF", "REC.EXE batch %1 %2"}));
    // The file says NO to the command processor, but a batch file cannot run without one, so the
    // setting must give way. The two parameters arrive as %1 and %2.
    d.information({"ProgramName=RUN.BAT", "Parameters=a b", "UseCommandProcessorForProgram=NO"});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.log, "REC " + d.program_dir().string() + " batch a b\n");

    // With resident commands a .BAT program is CALLed from the wrapper.
    d.information({"ProgramName=RUN.BAT", "Parameters=c d", "TSRPostProgramCommand=REC.EXE post"});
    const RunResult w = d.run({"demo"});
    EXPECT_EQ(w.exit_code, 0) << w.errors;
    // A batch file started from another without CALL does not return to it. The "post" line shows
    // that control came back to the wrapper after RUN.BAT.
    EXPECT_EQ(log_lines(w.log),
              (std::vector<std::string>{"REC " + d.program_dir().string() + " batch c d",
                                        "REC " + d.program_dir().string() + " post"}));
}

TEST(LauncherRun, FailingChildrenEndTheRunWithTheirMessage) {
    // The list named ran holds the recorder commands expected before the failure, each cut down to
    // REC and its last word. The failing command is not in it. A program that ends with a number
    // gives an exit code, and a file that cannot be started gives an error code.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> ran;
        std::string message;
    } cases[] = {
        {"IN command exit code",
         {"INCommand=REC.EXE in1", "INCommand=FAIL.EXE 3", "INCommand=REC.EXE in3",
          "OUTCommand=REC.EXE out"},
         {"REC in1"},
         "An exit code of 3 was reported while attempting to execute an IN command."},
        {"IN command not found",
         {"INCommand=NOSUCH.EXE", "OUTCommand=REC.EXE out"},
         {},
         "was reported while attempting to execute an IN command."},
        {"program exit code",
         {"INCommand=REC.EXE in", "Parameters=5", "ProgramName=FAIL.EXE", "OUTCommand=REC.EXE out"},
         {"REC in"},
         "An exit code of 5 was reported while attempting to execute the selected program."},
        {"program cannot start",
         {"ProgramName=NOTAPROG.EXE", "UseCommandProcessorForProgram=NO", "OUTCommand=REC.EXE out"},
         {},
         "An error code of 11 was reported while attempting to execute the selected program."},
        {"OUT command exit code",
         {"OUTCommand=REC.EXE out1", "OUTCommand=FAIL.EXE 7", "OUTCommand=REC.EXE out3"},
         {"REC out1"},
         "An exit code of 7 was reported while attempting to execute an OUT command."},
        {"program interrupted",
         {"ProgramName=INTR.EXE", "OUTCommand=REC.EXE out"},
         {},
         "The program was interrupted (Ctrl-C)."},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        // The script ends with its first parameter as exit code, so "FAIL.EXE 3" reports 3, and as
        // the program it takes the 5 from Parameters.
        d.script(d.program_dir() / "FAIL.EXE",
                 "echo \"FAIL $*\" >> " + d.log_path().string() + "\nexit $1");
        write_file(d.program_dir() / "NOTAPROG.EXE", "this is no program\n");
        // The shell sends the signal to itself and so ends by the signal, not with an exit code.
        // That is what leads to the message about the interruption instead of one with a number.
        d.script(d.program_dir() / "INTR.EXE", "kill -INT $$");  // as Ctrl-C ends it
        d.information(c.lines);
        const std::set<std::string> before = d.files();
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << c.what;
        EXPECT_TRUE(shows(r, c.message)) << c.what << "\n" << r.screen;
        std::vector<std::string> ran;
        // Lines written by FAIL.EXE are left out, and the directory is dropped by keeping what
        // follows the last blank: "REC D in1" becomes "REC in1". This works as long as the
        // recorder's parameter is a single word.
        for (const std::string& line : log_lines(r.log)) {
            if (line.rfind("REC ", 0) == 0) {
                ran.push_back("REC " + line.substr(line.rfind(' ') + 1));
            }
        }
        // What stands after the failing step must be absent, the OUT commands included when an IN
        // command or the program fails.
        EXPECT_EQ(ran, c.ran) << c.what;
        EXPECT_EQ(d.files(), before) << c.what;
    }
}

TEST(LauncherRun, FailingProgramThroughTheWrapperLeavesNoWrapper) {
    ScratchDrive d;
    // The 4 is the exit code the program ends with. It has to come back through the batch wrapper
    // unchanged, since the message quotes it.
    d.program("DEMO.EXE", 4);
    d.information({"TSRPreProgramCommand=REC.EXE pre", "OUTCommand=REC.EXE out"});
    const std::set<std::string> before = d.files();
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(shows(
        r, "An exit code of 4 was reported while attempting to execute the selected program."));
    EXPECT_EQ(d.files(), before);
    EXPECT_EQ(r.log.find("out"), std::string::npos);
}

TEST(LauncherRun, MissingProgramAndPackingOnlyMode) {
    ScratchDrive d;
    d.information({"INCommand=REC.EXE in"});
    RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(
        shows(r, "The program file named in the program's information file does not exist"));
    // The program file is checked before the IN commands, so a run that cannot succeed does not
    // start them.
    EXPECT_TRUE(r.log.empty());

    // Packing and unpacking only: nothing runs, the run ends normally.
    d.program();
    d.information({"CompressDecompressOnly=YES", "INCommand=REC.EXE in"});
    r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0);
    // The IN command is listed in the file and the program exists now, so the empty log is due to
    // CompressDecompressOnly alone.
    EXPECT_TRUE(r.log.empty());
}

TEST(LauncherRun, UseFlagsDecideWhichListsRun) {
    ScratchDrive d;
    d.program();
    // A NO outweighs a list that is present, and a YES without a list has nothing to run. The
    // program's own line is then all that the log may contain.
    d.information({"UseINCommands=NO", "INCommand=REC.EXE in", "UseOUTCommands=YES"});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.log, "PROGRAM " + d.program_dir().string() + " \n");
}

}  // namespace
}  // namespace launcher_test
