// The file and directory commands of the command processor, end to end in a
// temporary DOS drive: what they do to the files, what they print, and the
// errorlevel they leave.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <set>

#include "processor_fixture.h"

namespace {

namespace fs = std::filesystem;

class FileCommandsTest : public ProcessorFixture {
  protected:
    // Gives files and directories alike, sorted by the set, so a comparison does not depend on the
    // order the file system lists them in. Comparing the full set also reveals a temporary file
    // left behind.
    std::set<std::string> names(const std::string& relative) const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(host(relative))) {
            out.insert(e.path().filename().string());
        }
        return out;
    }
};

TEST_F(FileCommandsTest, CopyOneFileToAFileKeepsBytesAndDate) {
    // The end-of-file mark 1A stands in the middle: COPY must take the bytes after it too, unlike
    // TYPE.
    put("C/A.TXT", std::string("one\r\n\x1A tail", 10));
    // Two days back, so a target that got the time of copying instead of the source's would miss
    // the three-second limit by far.
    fs::last_write_time(host("C/A.TXT"), fs::file_time_type::clock::now() - std::chrono::hours(48));
    // Longer than the source, so a target that was written over without being cut short would show
    // its old tail. It is named in small letters below, and must be replaced, not joined by a
    // second file.
    put("C/OLD.TXT", "old contents that are longer");
    for (const char* target : {"B.TXT", "old.txt"}) {
        const ProcessorRun r = run_line(std::string("COPY A.TXT ") + target);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "        1 file(s) copied\r\n");
    }
    EXPECT_EQ(get("C/B.TXT"), std::string("one\r\n\x1A tail", 10));
    EXPECT_EQ(get("C/OLD.TXT"), get("C/A.TXT"));  // replaced without asking
    const auto diff = fs::last_write_time(host("C/B.TXT")) - fs::last_write_time(host("C/A.TXT"));
    EXPECT_LT(std::chrono::abs(diff), std::chrono::seconds(3));
    EXPECT_EQ(names("C"), (std::set<std::string>{"A.TXT", "B.TXT", "OLD.TXT"}));  // no leftovers
}

TEST_F(FileCommandsTest, ACopyKilledMidwayLeavesTheOldTargetWhole) {
    // A large sparse source, so that the copy is still writing when the
    // temporary file shows up and the processor is killed there.
    {
        std::ofstream(host("C/BIG.DAT"), std::ios::binary) << "";
        // Growing the empty file gives it 64 MiB without writing them.
        fs::resize_file(host("C/BIG.DAT"), 64u << 20);
    }
    put("C/OUT.DAT", "the old target");
    std::vector<std::string> all = {TUVK_COMMAND_PROCESSOR, "/C", "COPY BIG.DAT OUT.DAT"};
    std::vector<char*> argv;
    // The pointers go into the strings of "all", which must stay unchanged until the spawn; the
    // null pointer ends the list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, host("C").c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TUVK_COMMAND_PROCESSOR, &actions, nullptr, argv.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    bool seen = false;
    // Looks into the directory again and again until a name beginning with "~COPY" appears, which
    // means the copy is under way. The count keeps the test from waiting for ever if it does not
    // appear.
    for (int i = 0; i < 200000 && !seen; ++i) {
        for (const std::string& name : names("C")) seen = seen || name.rfind("~COPY", 0) == 0;
    }
    // SIGKILL cannot be caught, so the processor gets no chance to tidy up. The sizes are read
    // only after waitpid, when nothing can write any more.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Killed while writing, or just after: the target is one file or the other, whole.
    const std::uintmax_t size = fs::file_size(host("C/OUT.DAT"));
    // A full 64 MiB means the copy was finished before the signal came. Any other size must be the
    // old target, never a part of the new one.
    if (size != (64u << 20)) {
        EXPECT_EQ(get("C/OUT.DAT"), "the old target");
    }
    // If the temporary file was not seen, the kill did not hit a copy at work and the checks above
    // prove nothing.
    EXPECT_TRUE(seen);
}

TEST_F(FileCommandsTest, CopyWildcardsIntoADirectoryAndOntoAWildcardTarget) {
    put("C/A.TXT", "a");
    put("C/B.TXT", "b");
    put("C/C.DAT", "c");
    fs::create_directories(host("D/BACK"));
    ProcessorRun r = run_line("COPY *.TXT D:\\BACK");
    EXPECT_EQ(r.status, 0) << r.err;
    // With a wildcard source each file is named by its full DOS path before the count; the copy of
    // a single plain name prints the count alone.
    EXPECT_EQ(r.out, "C:\\A.TXT\r\nC:\\B.TXT\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(names("D/BACK"), (std::set<std::string>{"A.TXT", "B.TXT"}));

    // "?" stands for one character and "*" in the target takes over the source's name, so A.TXT
    // becomes A.BAK and B.TXT becomes B.BAK.
    r = run_line("COPY C:\\?.TXT C:\\*.BAK");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_line("COPY C:\\A.T?T C:\\ONE.BAK");  // a wildcard source names what it copies
    EXPECT_EQ(r.out, "C:\\A.TXT\r\n        1 file(s) copied\r\n");
    EXPECT_EQ(get("C/A.BAK"), "a");
    EXPECT_EQ(get("C/B.BAK"), "b");

    // A directory as the source stands for its files; no target: here.
    fs::create_directories(host("C/NEW"));
    r = run_line("COPY D:\\BACK C:\\NEW");
    EXPECT_EQ(names("C/NEW"), (std::set<std::string>{"A.TXT", "B.TXT"}));
}

TEST_F(FileCommandsTest, CopyJoinsFilesWithPlus) {
    put("C/A.TXT", "first ");
    put("C/B.TXT", "second");
    ProcessorRun r = run_line("COPY A.TXT+B.TXT BOTH.TXT");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("C/BOTH.TXT"), "first second");
    // The first file is source and target at once, so its "first " has to be kept while "second"
    // is added.
    r = run_line("COPY A.TXT + B.TXT");  // no target: appended to the first
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("C/A.TXT"), "first second");
    EXPECT_EQ(get("C/B.TXT"), "second");
}

TEST_F(FileCommandsTest, CopyFailuresLeaveTheTargetAndSetErrorlevelOne) {
    put("C/A.TXT", "new");
    put("C/RO.TXT", "keep me");
    // Without write permission the file is read-only in DOS's sense, and COPY must refuse it.
    chmod(host("C/RO.TXT").c_str(), 0444);
    const struct {
        std::string line;
        std::string err;
        std::string out;
    } cases[] = {
        {"COPY", "Required parameter missing\r\n", ""},
        {"COPY NOSUCH.TXT X.TXT", "File not found - NOSUCH.TXT\r\n",
         "        0 file(s) copied\r\n"},
        {"COPY A.TXT a.txt", "File cannot be copied onto itself\r\n",
         "        0 file(s) copied\r\n"},
        {"COPY A.TXT RO.TXT", "Access denied\r\n", "        0 file(s) copied\r\n"},
        {"COPY A.TXT C:\\NODIR\\X.TXT", "Path not found\r\n", "        0 file(s) copied\r\n"},
        {"COPY A.TXT B.TXT C.TXT", "Too many parameters - C.TXT\r\n", ""},
        {"COPY A.TXT B.TXT /Q", "Invalid switch - /Q\r\n", ""},
    };
    for (const auto& c : cases) {
        const ProcessorRun r = run_line(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
        EXPECT_EQ(r.out, c.out) << c.line;
    }
    EXPECT_EQ(get("C/RO.TXT"), "keep me");
    EXPECT_EQ(get("C/A.TXT"), "new");
    // No failed line may leave a new file behind, not even B.TXT from the lines with a parameter
    // or switch too many.
    EXPECT_EQ(names("C"), (std::set<std::string>{"A.TXT", "RO.TXT"}));
    // /Y is DOS's way and accepted; the errorlevel is there for IF.
    batch("C/RUN.BAT", {"@COPY NOSUCH.TXT X.TXT > NUL", "@IF ERRORLEVEL 1 ECHO failed",
                        "@COPY A.TXT B.TXT /Y > NUL", "@ECHO done"});
    const ProcessorRun r = run_line("RUN");
    EXPECT_EQ(r.out, "failed\r\ndone\r\n");
    EXPECT_EQ(get("C/B.TXT"), "new");
}

TEST_F(FileCommandsTest, DelWithWildcardsAsksBeforeEmptyingADirectory) {
    for (const char* name : {"A.TMP", "B.TMP", "KEEP.TXT", "RO.TMP"})
        put(std::string("C/") + name, "x");
    chmod(host("C/RO.TMP").c_str(), 0444);
    // One read-only file does not stop the rest: A.TMP and B.TMP are gone, RO.TMP stays, and the
    // status is 1.
    ProcessorRun r = run_line("DEL *.TMP");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Access denied\r\n");
    EXPECT_EQ(names("C"), (std::set<std::string>{"KEEP.TXT", "RO.TMP"}));

    // Only a pattern for all files asks first. Answering no is not an error, so the status is 0.
    r = run_line("ERASE *.*", "n\n");
    EXPECT_EQ(r.out, "All files in directory will be deleted!\r\nAre you sure (Y/N)?\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(host("C/KEEP.TXT")));
    // A directory name stands for all its files, so this asks as well.
    r = run_line("DEL C:\\", "");  // no answer at all counts as no
    EXPECT_TRUE(fs::exists(host("C/KEEP.TXT")));

    put("C/SUB/ONE", "1");
    put("C/SUB/TWO.DAT", "2");
    // DEL empties the directory but does not remove it; that is left to RD.
    r = run_line("DEL SUB", "y\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(host("C/SUB")));
    EXPECT_TRUE(names("C/SUB").empty());

    for (const auto& [line, err] : std::vector<std::pair<std::string, std::string>>{
             {"DEL NOSUCH.*", "File not found\r\n"},
             {"DEL", "Required parameter missing\r\n"},
             {"DEL A B", "Too many parameters - B\r\n"}}) {
        r = run_line(line);
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, err) << line;
    }
}

TEST_F(FileCommandsTest, TypeShowsATextUpToItsEndMark) {
    // The length counts 8 + 8 bytes for the two lines, 1 for the mark and 6 for "hidden". TYPE has
    // to stop before the mark and must not print it.
    put("C/README.TXT", std::string("line 1\r\nline 2\r\n\x1Ahidden", 23));
    fs::create_directories(host("C/ADIR"));
    ProcessorRun r = run_line("type readme.txt");
    EXPECT_EQ(r.out, "line 1\r\nline 2\r\n");
    EXPECT_EQ(r.status, 0);
    const struct {
        std::string line, err;
    } cases[] = {
        {"TYPE NOSUCH.TXT", "File not found - NOSUCH.TXT\r\n"},
        {"TYPE *.TXT", "Invalid filename or file not found\r\n"},
        {"TYPE ADIR", "Access denied\r\n"},
        {"TYPE", "Required parameter missing\r\n"},
    };
    for (const auto& c : cases) {
        r = run_line(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
    }
}

TEST_F(FileCommandsTest, MakeAndRemoveDirectories) {
    ProcessorRun r = run_line("MD GAMES");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_line("MKDIR C:\\GAMES\\DOOM");
    EXPECT_TRUE(fs::is_directory(host("C/GAMES/DOOM")));
    put("C/GAMES/DOOM/SAVE.DAT", "x");
    // Every run_line starts a new processor, and a current directory does not outlive it. Changing
    // into GAMES and trying to remove it therefore has to happen in one batch file.
    batch("C/GO.BAT", {"@CD \\GAMES", "@RD \\GAMES"});
    const struct {
        std::string line, err;
    } cases[] = {
        {"MD GAMES", "Unable to create directory\r\n"},
        {"MD NODIR\\SUB", "Unable to create directory\r\n"},
        {"RD GAMES\\DOOM", "Invalid path, not directory,\r\nor directory not empty\r\n"},
        {"RMDIR NOSUCH", "Invalid path, not directory,\r\nor directory not empty\r\n"},
        {"GO", "Attempt to remove current directory - \\GAMES\r\n"},
        {"MD", "Required parameter missing\r\n"},
        {"RD", "Required parameter missing\r\n"},
    };
    for (const auto& c : cases) {
        r = run_line(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
    }
    // The same RD failed above only because of this file; with the directory empty it succeeds.
    fs::remove(host("C/GAMES/DOOM/SAVE.DAT"));
    r = run_line("RD GAMES\\DOOM");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(host("C/GAMES/DOOM")));
}

TEST_F(FileCommandsTest, RenameKeepsTheDirectoryAndMapsWildcards) {
    put("C/SUB/A.TXT", "a");
    put("C/SUB/B.TXT", "b");
    put("C/SUB/TAKEN.DOC", "t");
    // "*" in the new name keeps the old stem, so A.TXT becomes A.DOC. The files stay in SUB
    // although the second parameter gives no directory.
    ProcessorRun r = run_line("REN SUB\\*.TXT *.DOC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names("C/SUB"), (std::set<std::string>{"A.DOC", "B.DOC", "TAKEN.DOC"}));
    r = run_line("RENAME SUB\\A.DOC FIRST.DOC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("C/SUB/FIRST.DOC"), "a");
    const struct {
        std::string line, err;
    } cases[] = {
        {"REN SUB\\B.DOC TAKEN.DOC", "Duplicate file name or file not found\r\n"},
        {"REN SUB\\NOSUCH.DOC X.DOC", "Duplicate file name or file not found\r\n"},
        {"REN SUB\\B.DOC C:\\X.DOC", "Invalid parameter\r\n"},
        {"REN SUB\\B.DOC", "Required parameter missing\r\n"},
    };
    for (const auto& c : cases) {
        r = run_line(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
    }
    EXPECT_EQ(get("C/SUB/TAKEN.DOC"), "t");
    EXPECT_EQ(get("C/SUB/B.DOC"), "b");
}

TEST_F(FileCommandsTest, DirListsNamesSizesAndTotals) {
    put("C/GAMES/DOOM.EXE", std::string(1234, 'x'));
    put("C/GAMES/README", "hi");
    put("C/GAMES/HIDDEN.DAT", "h");
    // Hidden files are not listed (where the file system keeps the attribute).
    if (setxattr(host("C/GAMES/HIDDEN.DAT").c_str(), "user.dos.attrib", "\x02", 1, 0) != 0) {
        fs::remove(host("C/GAMES/HIDDEN.DAT"));
    }
    fs::create_directories(host("C/GAMES/SAVES"));
    ProcessorRun r = run_line("DIR GAMES");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" Volume in drive C has no label\r\n Directory of C:\\GAMES\r\n\r\n"),
              std::string::npos)
        << r.out;
    // Name and extension stand in columns of their own, without the dot.
    EXPECT_NE(r.out.find("DOOM     EXE         1,234 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("README                   2 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SAVES        <DIR>         "), std::string::npos) << r.out;
    // 1234 + 2 = 1236 bytes in two files: the directory SAVES is listed but not counted, and
    // HIDDEN.DAT is in neither figure.
    EXPECT_NE(r.out.find("        2 file(s)          1,236 bytes\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bytes free\r\n"), std::string::npos) << r.out;

    // /B prints bare names, directories included, without heading or totals. LIST.TXT is written
    // to the root, so it does not turn up in the listing of GAMES.
    r = run_line("DIR /B C:\\GAMES\\*.* > LIST.TXT");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("C/LIST.TXT"), "DOOM.EXE\r\nREADME\r\nSAVES\r\n");
    r = run_line("DIR/W GAMES\\DOOM");  // a name without extension matches every extension
    EXPECT_NE(r.out.find("DOOM.EXE\r\n        1 file(s)"), std::string::npos) << r.out;

    r = run_line("DIR *.XYZ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File not found\r\n");
}

TEST_F(FileCommandsTest, VerShowsTheDosVersion) {
    // The variable sets the version the processor reports. It is removed before the second run,
    // which has to show the default 6.22.
    setenv("TUVK_PROBES", "dos=5.0", 1);
    ProcessorRun r = run_line("VER");
    unsetenv("TUVK_PROBES");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\r\nDOS Version 5.00\r\n\r\n");
    r = run_line("VER");
    EXPECT_EQ(r.out, "\r\nDOS Version 6.22\r\n\r\n");
}

TEST_F(FileCommandsTest, EnvironmentHasAFixedSizeAndTheBatchGoesOn) {
    // Doubling a variable thirty times would ask for gigabytes.
    std::vector<std::string> lines = {"@ECHO OFF", "SET GROW=0123456789abcdef"};
    // The value starts at 16 characters and would double to 32, 64 and so on, up to 16 GiB after
    // thirty steps. A SET that no longer fits must fail alone and leave room for the small
    // variable after it.
    for (int i = 0; i < 30; ++i) lines.push_back("SET GROW=%GROW%%GROW%");
    lines.push_back("SET SMALL=still works");
    lines.push_back("ECHO %SMALL%");
    batch("C/GROW.BAT", lines);
    const ProcessorRun r = run_line("GROW");
    EXPECT_EQ(r.out, "still works\r\n");
    EXPECT_NE(r.err.find("Out of environment space\r\n"), std::string::npos);
    EXPECT_EQ(r.status, 1);  // the failed SETs left errorlevel 1
}

}  // namespace
