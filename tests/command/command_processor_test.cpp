// End-to-end tests of the command processor binary in a temporary DOS drive.

#include <algorithm>

#include "processor_fixture.h"

namespace {

using CommandProcessorTest = ProcessorFixture;

// These cases go through run with separate arguments, since how the processor joins them is part
// of the test: "/CECHO glued" has no blank after the switch, and "ECHO", "several", "words" become
// one line. Only the first blank after ECHO is a separator, so a second one is printed.
TEST_F(CommandProcessorTest, EchoForms) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"/C", "ECHO hello world"}, "hello world\r\n"},
        {{"/C", "echo  two blanks"}, " two blanks\r\n"},
        {{"/C", "ECHO."}, "\r\n"},
        {{"/C", "ECHO"}, "ECHO is on\r\n"},
        {{"/C", "ECHO OFF"}, ""},
        {{"/CECHO glued"}, "glued\r\n"},
        {{"/c", "ECHO", "several", "words"}, "several words\r\n"},
        {{"/C", "@ECHO quiet"}, "quiet\r\n"},
    };
    for (const auto& c : cases) {
        const ProcessorRun r = run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.err, "");
    }
}

// Without /C first there is nothing to run, even if the arguments would make a command: the
// message goes to the error output, standard output stays empty, and the status is 1.
TEST_F(CommandProcessorTest, UsageWithoutSlashC) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"ECHO", "x"}, {"/K", "ECHO x"}}) {
        const ProcessorRun r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST_F(CommandProcessorTest, BatchFileWithLabelsCommentsGotoAndParameters) {
    // The REM line holds a redirection that must not be carried out, hence the check for
    // NOTHERE.TXT below. "goto :end" reaches ":END here", because the colon is optional, case is
    // ignored and only the label's first word counts. %2 keeps its quotes, %9 is empty, and %%
    // gives one percent sign.
    batch("C/RUN.BAT", {"@ECHO OFF", "REM a remark > C:\\NOTHERE.TXT", ":* a comment line",
                        "IF \"%1\" == \"\" GOTO QUIT", "ECHO zero=%0 one=%1 two=%2 nine=%9.",
                        "ECHO 100%% sure", "goto :end", "ECHO skipped", ":END here", "ECHO at end",
                        "GOTO QUIT", ":QUIT", "ECHO quit %1"});
    ProcessorRun r = run_line("RUN a \"b c\"");
    EXPECT_EQ(r.out, "zero=RUN one=a two=\"b c\" nine=.\r\n100% sure\r\nat end\r\nquit a\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(host("C/NOTHERE.TXT")));

    // With no parameter, "%1" becomes "" and the first IF jumps straight to QUIT, past all the
    // other output.
    r = run_line("run.bat");
    EXPECT_EQ(r.out, "quit\r\n");  // trailing blanks of a command are dropped
}

TEST_F(CommandProcessorTest, EchoOnShowsEachCommandWithThePrompt) {
    // Echo is on when a batch file starts. "@" hides a single line, and ECHO OFF is itself still
    // shown because echo is on when it is read. The prompt stays C:\> although the file lies in
    // C:\GAMES: starting a batch file by its path does not change the directory.
    batch("C/GAMES/SHOW.BAT", {"ECHO first", "@ECHO second", "ECHO OFF", "ECHO third"});
    const ProcessorRun r = run_line("C:\\GAMES\\SHOW");
    EXPECT_EQ(r.out, "C:\\>ECHO first\r\nfirst\r\nsecond\r\nC:\\>ECHO OFF\r\nthird\r\n");
}

// EXIST alone is true for files only, so ADIR fails; ADIR\NUL is the DOS way to ask for a
// directory, and it must fail for a missing directory and for a file such as THERE.TXT. A false
// condition is no error: the status stays 0 for every line of the table.
TEST_F(CommandProcessorTest, IfForms) {
    put("C/THERE.TXT", "x");
    std::filesystem::create_directories(host("C/ADIR"));
    program("C/EXIT3.COM", "exit 3");
    const struct {
        std::string line;
        std::string out;
    } cases[] = {
        {"IF \"a\" == \"a\" ECHO yes", "yes\r\n"},
        {"IF \"a\"==\"a\" ECHO yes", "yes\r\n"},
        {"IF a==b ECHO yes", ""},
        {"IF \"A\" == \"a\" ECHO yes", ""},  // case matters
        {"IF NOT \"a\" == \"b\" ECHO differ", "differ\r\n"},
        {"if not a==a echo no", ""},
        {"IF EXIST THERE.TXT ECHO found", "found\r\n"},
        {"IF EXIST C:\\TH*.TXT ECHO wild", "wild\r\n"},
        {"IF EXIST NOTHERE.TXT ECHO found", ""},
        {"IF EXIST ADIR ECHO dir", ""},
        {"IF EXIST ADIR\\NUL ECHO dir", "dir\r\n"},
        {"IF EXIST C:\\adir\\nul ECHO dir", "dir\r\n"},
        {"IF EXIST C:\\NUL ECHO root", "root\r\n"},
        {"IF EXIST NOWHERE\\NUL ECHO dir", ""},
        {"IF EXIST THERE.TXT\\NUL ECHO dir", ""},
        {"IF NOT EXIST NOTHERE.TXT ECHO missing", "missing\r\n"},
        {"IF ERRORLEVEL 0 ECHO always", "always\r\n"},
        {"IF ERRORLEVEL 1 ECHO never", ""},
        {"IF \"x\" == \"x\" IF NOT \"y\" == \"z\" ECHO nested", "nested\r\n"},
    };
    for (const auto& c : cases) {
        const ProcessorRun r = run_line(c.line);
        EXPECT_EQ(r.out, c.out) << c.line;
        EXPECT_EQ(r.status, 0) << c.line;
    }
    // ERRORLEVEL n is true for n and anything above it. EXIT3 leaves 3, so the tests for 3 and 2
    // hold, the one for 4 does not, and NOT 3 is false. ECHO does not reset the level, so the
    // batch file ends with 3.
    batch("C/LEVELS.BAT",
          {"@ECHO OFF", "EXIT3", "IF ERRORLEVEL 4 ECHO four", "IF ERRORLEVEL 3 ECHO three",
           "IF NOT ERRORLEVEL 3 ECHO below", "IF ERRORLEVEL 2 ECHO two"});
    const ProcessorRun r = run_line("LEVELS");
    EXPECT_EQ(r.out, "three\r\ntwo\r\n");
    EXPECT_EQ(r.status, 3);

    // A word that is no number, a missing comparison, a missing file name and a missing command
    // are all refused the same way.
    for (const char* bad : {"IF ERRORLEVEL x ECHO y", "IF \"a\" ECHO y", "IF EXIST", "IF a==a"}) {
        const ProcessorRun s = run_line(bad);
        EXPECT_EQ(s.err, "Syntax error\r\n") << bad;
        EXPECT_EQ(s.status, 1) << bad;
    }
}

TEST_F(CommandProcessorTest, CallReturnsAndABatchWithoutCallEndsTheCaller) {
    batch("C/INNER.BAT", {"@ECHO inner %1"});
    // CALL comes back for "ECHO back". The plain INNER takes OUTER's place, so the line after it
    // is not read.
    batch("C/OUTER.BAT",
          {"@ECHO OFF", "CALL INNER one", "ECHO back", "INNER two", "ECHO not reached"});
    const ProcessorRun r = run_line("OUTER");
    EXPECT_EQ(r.out, "inner one\r\nback\r\ninner two\r\n");
    EXPECT_EQ(r.status, 0);

    // A batch file that starts itself again loops without nesting.
    batch("C/LOOP.BAT",
          {"@ECHO OFF", "IF \"%1\" == \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" GOTO DONE",
           "LOOP x%1", ":DONE", "ECHO done %1"});
    const ProcessorRun l = run_line("LOOP");
    EXPECT_EQ(l.out, "done xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n");
    EXPECT_EQ(l.err, "");

    // Endless CALL recursion is stopped, not a crash.
    batch("C/DEEP.BAT", {"@CALL DEEP"});
    const ProcessorRun d = run_line("DEEP");
    EXPECT_NE(d.err, "");
    EXPECT_EQ(d.status, 1);
}

TEST_F(CommandProcessorTest, ExitEndsEveryBatchLevelWithTheErrorlevel) {
    program("C/FIVE.COM", "exit 5");
    // EXIT ends the whole processor, not just INNER, so OUTER does not go on after its CALL. The
    // status is the 5 that FIVE left.
    batch("C/INNER.BAT", {"@ECHO OFF", "FIVE", "EXIT", "ECHO not reached"});
    batch("C/OUTER.BAT", {"@ECHO OFF", "CALL INNER", "ECHO not reached either"});
    const ProcessorRun r = run_line("OUTER");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 5);
}

TEST_F(CommandProcessorTest, DrivesAndDirectories) {
    std::filesystem::create_directories(host("C/GAMES/DOOM"));
    std::filesystem::create_directories(host("D/WORK"));
    program("C/GAMES/DOOM/DOOM.EXE");
    program("D/WORK/TOOL.COM");
    // Each drive keeps its own current directory. After "D:" and "CD WORK", "CD C:" only shows
    // where C: stands and does not switch to it, so TOOL still runs in D:\WORK, and "C:" comes
    // back to C:\GAMES\DOOM. CD works with or without a blank before "\" or "..".
    batch("C/GO.BAT",
          {"@ECHO OFF", "CD\\GAMES", "CD", "CD DOOM", "DOOM.EXE -x", "CD..", "CHDIR",
           "chdir \\GAMES\\DOOM", "cd", "D:", "CD WORK", "CD", "CD C:", "TOOL", "C:", "CD"});
    const ProcessorRun r = run_line("GO");
    EXPECT_EQ(r.out,
              "C:\\GAMES\r\nC:\\GAMES\r\nC:\\GAMES\\DOOM\r\nD:\\WORK\r\nC:\\GAMES\\DOOM\r\n"
              "C:\\GAMES\\DOOM\r\n");
    EXPECT_EQ(r.err, "");
    // The log tells the host directory each program was started in, so a change of DOS directory
    // has to reach the child process. TOOL.COM has no arguments, which leaves two blanks before
    // "in".
    EXPECT_EQ(log(), "DOOM.EXE -x in " + host("C/GAMES/DOOM").string() + "\nTOOL.COM  in " +
                         host("D/WORK").string() + "\n");

    const struct {
        const char* line;
        const char* err;
    } failures[] = {{"CD \\NOWHERE", "Invalid directory\r\n"},
                    {"Q:", "Invalid drive\r\n"},
                    {"CD Q:", "Invalid drive\r\n"}};
    for (const auto& f : failures) {
        const ProcessorRun s = run_line(f.line);
        EXPECT_EQ(s.err, f.err) << f.line;
        EXPECT_EQ(s.status, 1) << f.line;
    }
}

TEST_F(CommandProcessorTest, SetPathAndVariables) {
    std::filesystem::create_directories(host("C/BIN"));
    put("C/BIN/SHOWVAR.COM", "#!/bin/sh\necho \"var=$GAMEVAR\"\n");
    // Names are found in either case and the child sees GAMEVAR in capitals, while the value keeps
    // its case; PATH, though, turns its value into capitals. "SET GAMEVAR=" empties the variable
    // for the next child, and "PATH ;" clears the search path, so the last SHOWVAR is not found
    // and leaves status 1.
    batch("C/VARS.BAT", {"@ECHO OFF", "SET gamevar=Level 5",
                         "ECHO [%GAMEVAR%] [%gamevar%] [%UNSETVAR%]", "PATH C:\\bin", "PATH",
                         "SHOWVAR", "SET GAMEVAR=", "SHOWVAR", "PATH ;", "PATH", "SHOWVAR"});
    const ProcessorRun r = run_line("VARS");
    // The "var=" lines end in a bare LF because the script writes them itself; the processor
    // passes a child's output on unchanged.
    EXPECT_EQ(r.out, "[Level 5] [Level 5] []\r\nPATH=C:\\BIN\r\nvar=Level 5\nvar=\nNo Path\r\n");
    EXPECT_EQ(r.err, "Bad command or file name\r\n");
    EXPECT_EQ(r.status, 1);

    // The processor inherits this test's environment. The variable is removed right after the run
    // so that later runs do not see it.
    setenv("LISTEDVAR", "listed value", 1);
    const ProcessorRun s = run_line("SET");
    unsetenv("LISTEDVAR");
    EXPECT_NE(s.out.find("LISTEDVAR=listed value\r\n"), std::string::npos);

    // On a command line only set variables are replaced.
    setenv("CMDVAR", "abc", 1);
    // An unset name stays as typed here, whereas the batch file above turned %UNSETVAR% into
    // nothing. The single percent sign after 50 stays as well.
    const ProcessorRun c = run_line("ECHO %CMDVAR% %NOSUCHVAR% 50%");
    unsetenv("CMDVAR");
    EXPECT_EQ(c.out, "abc %NOSUCHVAR% 50%\r\n");

    EXPECT_EQ(run_line("SET NOEQUALS").err, "Syntax error\r\n");
}

TEST_F(CommandProcessorTest, ExternalCommandsAreFoundInDosOrder) {
    std::filesystem::create_directories(host("C/BIN"));
    std::filesystem::create_directories(host("C/WORK"));
    program("C/WORK/A.COM");
    program("C/WORK/A.EXE");
    // For a bare name a .COM goes before an .EXE, and an .EXE before a .BTM. A.BAT is therefore
    // reached only when its extension is given, as in "CALL A.BAT 7".
    batch("C/WORK/A.BAT", {"@ECHO a.bat"});
    program("C/WORK/B.EXE");
    batch("C/WORK/B.BTM", {"@ECHO b.btm"});
    batch("C/WORK/C.BTM", {"@ECHO c.btm %1"});
    program("C/WORK/PLAIN");
    program("C/BIN/A.COM");
    program("C/BIN/ONPATH.EXE");
    // A directory that does not exist and an empty entry come before the useful one; the search
    // has to pass over both to find ONPATH.EXE.
    setenv("TUVK_PATH", "C:\\NOTADIR;;C:\\BIN", 1);
    // "C:\BIN\A 8" runs a program from another directory, yet the log shows it working in C:\WORK:
    // the current directory counts, not the program's own. In "B.EXE/9" the slash ends the name
    // and begins the arguments.
    batch("C/RUN.BAT", {"@ECHO OFF", "CD WORK", "A 1", "B 2", "CALL C 3", "PLAIN 4", "ONPATH 5",
                        "A.EXE 6", "CALL A.BAT 7", "C:\\BIN\\A 8", "..\\WORK\\B.EXE/9"});
    const ProcessorRun r = run_line("RUN");
    const std::string work = host("C/WORK").string();
    EXPECT_EQ(r.out, "c.btm 3\r\na.bat\r\n");
    EXPECT_EQ(log(), "A.COM 1 in " + work + "\nB.EXE 2 in " + work + "\nPLAIN 4 in " + work +
                         "\nONPATH.EXE 5 in " + work + "\nA.EXE 6 in " + work + "\nA.COM 8 in " +
                         work + "\nB.EXE /9 in " + work + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CommandProcessorTest, BareNamesDosCannotFindRunFromTheHostPath) {
    put("C/DATA.TXT", "line one\nline two\n");
    ProcessorRun r = run_line("cat DATA.TXT");
    EXPECT_EQ(r.out, "line one\nline two\n");
    EXPECT_EQ(r.status, 0);
    r = run_line("false");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The quoted text has to reach sh as one argument. Split at the blank, sh would run a plain
    // "exit" and the status would not be 42.
    r = run_line("sh -c \"exit 42\"");
    EXPECT_EQ(r.status, 42);

    // Setting the DOS path leaves the host's program search alone.
    batch("C/P.BAT", {"@PATH C:\\BIN", "@cat DATA.TXT"});
    r = run_line("P");
    EXPECT_EQ(r.out, "line one\nline two\n");
    EXPECT_EQ(r.status, 0);

    // Names with a directory or drive never go to the host.
    r = run_line("C:cat DATA.TXT");
    EXPECT_EQ(r.err, "Bad command or file name\r\n");
    EXPECT_EQ(r.status, 1);
    r = run_line("no-such-program-anywhere");
    EXPECT_EQ(r.err, "Bad command or file name\r\n");
    EXPECT_EQ(r.status, 1);
    // A file DOS finds that is no program.
    put("C/TEXT.COM", "just text\n");
    r = run_line("TEXT");
    EXPECT_EQ(r.err, "Bad command or file name\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CommandProcessorTest, Redirection) {
    put("C/IN.TXT", "from a file\n");
    // The blank before ">" is not part of the output. NUL is the device in any case and with any
    // extension, so "nul.txt" must not become a file, and CON is the screen. A ">" inside quotes
    // is text. A redirected CALL catches everything INNER prints, and the screen is back for "ECHO
    // after".
    batch("C/R.BAT", {"@ECHO OFF", "ECHO first > OUT.TXT", "ECHO second>>OUT.TXT",
                      "ECHO gone > NUL", "ECHO gone too >C:\\nul.txt", "cat < IN.TXT >> OUT.TXT",
                      "ECHO to screen > CON", "cat < NUL > EMPTY.TXT",
                      "ECHO \"a > b\" > QUOTED.TXT", "CALL INNER > INNER.TXT", "ECHO after"});
    batch("C/INNER.BAT", {"@ECHO inner"});
    const ProcessorRun r = run_line("R");
    EXPECT_EQ(r.out, "to screen\r\nafter\r\n");
    EXPECT_EQ(r.err, "");
    // ECHO writes CR LF and cat copies the input file's LF unchanged, so the mixed line ends are
    // right.
    EXPECT_EQ(get("C/OUT.TXT"), "first\r\nsecond\r\nfrom a file\n");
    EXPECT_EQ(get("C/EMPTY.TXT"), "");
    EXPECT_EQ(get("C/QUOTED.TXT"), "\"a > b\"\r\n");
    EXPECT_EQ(get("C/INNER.TXT"), "inner\r\n");
    EXPECT_FALSE(std::filesystem::exists(host("C/NUL")));
    EXPECT_FALSE(std::filesystem::exists(host("C/nul.txt")));

    // Failures: a missing input file, a missing directory, a name without a file.
    const struct {
        const char* line;
        const char* err;
    } failures[] = {{"cat < MISSING.TXT", "File not found\r\n"},
                    {"ECHO x > \\NODIR\\OUT.TXT", "Path not found\r\n"},
                    {"ECHO x >", "Syntax error\r\n"}};
    // The redirection is set up before the command runs: if that fails, the command prints nothing
    // and the status is 1.
    for (const auto& f : failures) {
        const ProcessorRun s = run_line(f.line);
        EXPECT_EQ(s.err, f.err) << f.line;
        EXPECT_EQ(s.out, "") << f.line;
        EXPECT_EQ(s.status, 1) << f.line;
    }

    // Output is never written through a symbolic link.
    put("C/TARGET.TXT", "kept");
    std::filesystem::create_symlink(host("C/TARGET.TXT"), host("C/LINK.TXT"));
    const ProcessorRun l = run_line("ECHO x > LINK.TXT");
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(get("C/TARGET.TXT"), "kept");
}

TEST_F(CommandProcessorTest, PauseWaitsForInputAndClsClears) {
    ProcessorRun r = run_line("PAUSE", "\n");
    EXPECT_EQ(r.out, "Press any key to continue . . .\r\n");
    EXPECT_EQ(r.status, 0);
    batch("C/P.BAT", {"@ECHO OFF", "PAUSE", "cat"});
    // PAUSE may take only the first line of the input. If it read ahead, "rest for cat" would be
    // lost to the program that follows.
    r = run_line("P", "key\nrest for cat\n");
    EXPECT_EQ(r.out, "Press any key to continue . . .\r\nrest for cat\n");
    r = run_line("CLS");
    // The ANSI sequences for cursor home and for clearing the screen, with no line end after them.
    EXPECT_EQ(r.out, "\x1b[H\x1b[2J");
}

TEST_F(CommandProcessorTest, LabelNotFoundEndsTheBatchFile) {
    batch("C/G.BAT", {"@ECHO OFF", "ECHO before", "GOTO NOWHERE", "ECHO after"});
    const ProcessorRun r = run_line("G");
    EXPECT_EQ(r.out, "before\r\n");
    EXPECT_EQ(r.err, "Label not found\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CommandProcessorTest, ExitCodeIsTheErrorlevelAfterTheLastCommand) {
    program("C/SEVEN.COM", "exit 7");
    program("C/ZERO.COM", "exit 0");
    // ECHO and a successful CD leave the 7 from SEVEN alone. In B.BAT the program ZERO sets the
    // level anew, so the result is 0.
    batch("C/A.BAT", {"@ECHO OFF", "SEVEN", "ECHO internal commands keep it", "CD \\"});
    batch("C/B.BAT", {"@ECHO OFF", "SEVEN", "ZERO"});
    EXPECT_EQ(run_line("A").status, 7);
    EXPECT_EQ(run_line("B").status, 0);
    EXPECT_EQ(run_line("SEVEN").status, 7);
}

TEST_F(CommandProcessorTest, ChildKilledByASignalEndsTheProcessorTheSameWay) {
    program("C/KILLED.COM", "kill -TERM $$");
    batch("C/K.BAT", {"@ECHO OFF", "KILLED", "ECHO not reached"});
    const ProcessorRun r = run_line("K");
    EXPECT_EQ(r.out, "");
    // The fixture gives death by a signal as the negative signal number, which cannot be mistaken
    // for an exit code. The batch file does not go on after such a child.
    EXPECT_EQ(r.status, -SIGTERM);
}

// The program of the "/C" line runs in the processor's place: its parent is
// the processor's caller. Anywhere else the processor stays to go on after it.
TEST_F(CommandProcessorTest, TheLinesOwnProgramTakesTheProcessorsPlace) {
    const std::string parent_file = host("C/PARENT.TXT").string();
    // The script writes down the process that started it: this test if the processor was replaced,
    // the processor itself if it stayed.
    program("C/WHO.COM", "echo $PPID > '" + parent_file + "'\nexit 5");
    batch("C/W.BAT", {"@ECHO OFF", "WHO", "ECHO after"});
    const std::string caller = std::to_string(getpid());
    struct Case {
        std::string line;
        bool replaced;
        std::string out;
    };
    // An IF in front does not stop the replacement, since nothing follows the program. With a
    // redirection, or inside a batch file, the processor stays, and its status is still the
    // program's 5.
    for (const Case& c : std::vector<Case>{{"WHO one", true, ""},
                                           {"IF NOT ERRORLEVEL 1 WHO", true, ""},
                                           {"WHO > OUT.TXT", false, ""},
                                           {"W", false, "after\r\n"}}) {
        SCOPED_TRACE(c.line);
        // Without this, a run that failed to start WHO could pass on the number left by the case
        // before it.
        std::filesystem::remove(parent_file);
        const ProcessorRun r = run_line(c.line);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(get("C/PARENT.TXT") == caller + "\n", c.replaced);
    }
    // A program ended by a signal ends the processor by it; one that cannot
    // start (its interpreter is missing) leaves the processor to say so.
    program("C/TERM.COM", "kill -TERM $$");
    program("C/INT.COM", "kill -INT $$");
    EXPECT_EQ(run_line("TERM").status, -SIGTERM);
    EXPECT_EQ(run_line("INT").status, -SIGINT);
    put("C/BROKEN.COM", "#!/nonexistent/interpreter\n", true);
    const ProcessorRun broken = run_line("BROKEN");
    EXPECT_EQ(broken.err, "Bad command or file name\r\n");
    EXPECT_EQ(broken.status, 1);
}

TEST_F(CommandProcessorTest, BinaryGarbageAndLongLinesInABatchFileDoNotCrash) {
    // Noise without the end-of-file mark (1A), so the whole file is read.
    std::string garbage = test_support::garbage_bytes(7, 20000);
    std::replace(garbage.begin(), garbage.end(), '\x1a', '\n');
    put("C/JUNK.BAT", garbage);
    const ProcessorRun r = run_line("JUNK");
    // What the noise prints is open; only a death by signal, which would be negative, counts as a
    // failure.
    EXPECT_GE(r.status, 0);
    // The second line is 3001 percent signs, an odd number, so the last one has no partner.
    batch("C/LONG.BAT", {"@ECHO " + std::string(5000, 'x'), "@ECHO %" + std::string(3000, '%')});
    const ProcessorRun l = run_line("LONG");
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.out.substr(0, 10), "xxxxxxxxxx");

    // A command line of endlessly nested IFs is refused, not a crash.
    std::string nested;
    // Eight characters each, 80,000 in all: deep enough to exhaust a careless recursion, but still
    // under the length Linux allows for one argument.
    for (int i = 0; i < 10000; ++i) nested += "IF a==a ";
    const ProcessorRun n = run_line(nested + "ECHO deep");
    EXPECT_EQ(n.err, "Syntax error\r\n");
    EXPECT_EQ(n.status, 1);
    // Ordinary nesting still has to work after that refusal, and CALL also takes an internal
    // command such as ECHO.
    const ProcessorRun ok = run_line("IF a==a IF b==b IF NOT a==b CALL ECHO shallow");
    EXPECT_EQ(ok.out, "shallow\r\n");
}

}  // namespace

namespace {

// The launcher starts the processor in the program directory: it begins there.
TEST_F(CommandProcessorTest, StartsInTheDosDirectoryOfItsWorkingDirectory) {
    std::filesystem::create_directories(host("C/GAMES/DOOM"));
    std::filesystem::create_directories(host("D/WORK"));
    // The last argument is the host directory the process starts in. The processor has to turn it
    // back into a drive and a DOS path, here C/GAMES/DOOM into C:\GAMES\DOOM.
    EXPECT_EQ(run({"/C", "CD"}, "", "C/GAMES/DOOM").out, "C:\\GAMES\\DOOM\r\n");
    EXPECT_EQ(run({"/C", "CD"}, "", "D/WORK").out, "D:\\WORK\r\n");
    EXPECT_EQ(run({"/C", "CD"}, "", "").out, "C:\\\r\n");  // outside every drive: C:\ root
}

}  // namespace
