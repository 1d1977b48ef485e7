// Child processes: start errors, return codes, programs without their execute
// bit, and arguments that never pass through a shell.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "temp_drive.h"

namespace {

using namespace platform;
using Words = std::vector<std::string>;

// A row passes only if the words, their order and their number all match, so {} and {""} are
// different answers: a blank tail gives no word, a pair of quotes with nothing inside gives one
// empty word. Quotes group without ending a word, which is why pre"quoted part"post stays a single
// word, and an unterminated quote runs to the end of the tail.
TEST(SplitCommandTail, Table) {
    struct {
        const char* tail;
        Words words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {" /X /Y", {"/X", "/Y"}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"two words\" three", {"two words", "three"}},
        {"pre\"quoted part\"post", {"prequoted partpost"}},
        {"\"\"", {""}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"; rm -rf / $(HOME) `x` | y > z",
         {";", "rm", "-rf", "/", "$(HOME)", "`x`", "|", "y", ">", "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_tail(c.tail), c.words) << c.tail;
}

// Programs are laid down through host paths on drive C: and then started by DOS name, so the tests
// also go through the drive mapping and the case-blind name lookup.
class Children : public tuvk_test::TempDrives {
  protected:
    // A script without its execute bit, as an archive would unpack it.
    void script(const std::string& rel, const std::string& body, mode_t mode = 0644) {
        // The "#!" has to be the first two bytes of the file for the interpreter line to count, so
        // it is put in front here and the body starts on the second line.
        write_host(host('C', rel), "#!/bin/sh\n" + body);
        // The mode is set after the write because chmod, unlike file creation, is not cut down by
        // the umask.
        chmod(host('C', rel).c_str(), mode);
    }
    void copy_program(const char* from, const std::string& rel) {
        std::filesystem::copy_file(from, host('C', rel));
        // copy_file brings the source's permissions along, so the execute bits have to be taken
        // off after the copy.
        chmod(host('C', rel).c_str(), 0644);  // no execute bit
    }
    // A line is stored when its newline is met, so text after the last newline is dropped: "a\nb"
    // gives one line, "a", and an empty file gives none.
    Words lines_of(const std::string& path) {
        Words out;
        std::string all = read_host(path), line;
        for (char c : all) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return out;
    }
    void TearDown() override {
        // The environment belongs to the whole test process; a COMSPEC left set would reach the
        // tests that run after this one.
        unsetenv("COMSPEC");
        TempDrives::TearDown();
    }
};

TEST_F(Children, StartErrors) {
    write_host(host('C', "text.exe"), "just some text\r\n");
    // The length is given because the bytes hold zeros: built from the bare literal, the string
    // would end after three bytes instead of eight.
    write_host(host('C', "dos.exe"), std::string("MZ\x90\0\3\0\0\0", 8));
    write_host(host('C', "empty.com"), "");
    // The script itself is found and only its interpreter is missing, so the table expects a bad
    // format, not a missing file.
    write_host(host('C', "noint.exe"), "#!/nonexistent/interpreter\necho hi\n");
    std::filesystem::create_directory(host('C', "dir.exe"));
    // A missing file in a directory that exists is told apart from a missing directory, and a
    // drive letter with no mapping counts as a missing path. The four bad formats are plain text,
    // a DOS header, an empty file and a script whose interpreter is absent.
    struct {
        const char* program;
        std::int16_t error;
    } cases[] = {
        {"C:\\MISSING.EXE", kDosFileNotFound}, {"C:\\NODIR\\GAME.EXE", kDosPathNotFound},
        {"Q:\\GAME.EXE", kDosPathNotFound},    {"C:\\TEXT.EXE", kDosBadFormat},
        {"C:\\DOS.EXE", kDosBadFormat},        {"C:\\EMPTY.COM", kDosBadFormat},
        {"C:\\NOINT.EXE", kDosBadFormat},      {"C:\\DIR.EXE", kDosAccessDenied},
    };
    for (const auto& c : cases) {
        ChildResult r = run_program(c.program, "");
        EXPECT_EQ(r.dos_error, c.error) << c.program;
        // A failed start must leave the return code at 0, so callers have to look at dos_error
        // first: a program that ran and succeeded gives 0 too.
        EXPECT_EQ(r.return_code, 0) << c.program;
    }
}

TEST_F(Children, ReturnCodes) {
    script("seven.exe", "exit 7\n");
    script("max.exe", "exit 255\n");
    // $$ is the script's own process, so the signal ends the script itself. The lines after it
    // matter only if the signal fails to, and then 9 comes back instead of the expected code.
    script("int.exe", "kill -INT $$\nsleep 5\nexit 9\n");
    script("term.exe", "kill -TERM $$\nsleep 5\nexit 9\n");
    // The low byte carries the exit code and the high byte the way the child ended: exit 255 gives
    // 0x00FF, while SIGINT gives 0x0100 and SIGTERM 0x0200, each with a low byte of 0.
    struct {
        const char* program;
        std::uint16_t code;
    } cases[] = {
        {"C:\\SEVEN.EXE", 7},
        {"C:\\MAX.EXE", 0x00FF},
        {"C:\\INT.EXE", 0x0100},
        {"C:\\TERM.EXE", 0x0200},
    };
    for (const auto& c : cases) {
        ChildResult r = run_program(c.program, "");
        EXPECT_EQ(r.dos_error, 0) << c.program;
        EXPECT_EQ(r.return_code, c.code) << c.program;
    }
}

TEST_F(Children, ElfWithoutExecuteBitRuns) {
    // The 1 from false is the stronger proof that the copy ran, since 0 is also what a failed
    // start reports.
    copy_program("/bin/false", "false.exe");
    copy_program("/bin/true", "true.com");
    ChildResult r = run_program("C:\\FALSE.EXE", "");
    EXPECT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 1);
    r = run_program("c:\\true.COM", "");
    EXPECT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 0);
    struct stat st;
    ASSERT_EQ(stat(host('C', "false.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);  // the file itself is left as it was
}

TEST_F(Children, ProgramsOnANoexecFileSystemRun) {
    // A child process with a private mount namespace mounts a noexec tmpfs over
    // drive D:, so nothing outlives the test; skipped where that is not allowed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The order matters: the process first gets its own mount namespace, then marks every
        // mount in it private so that nothing spreads back, and only then mounts. The first step
        // that fails ends the chain and leaves with 77, which the parent takes as a skip.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", host('D').c_str(), "tmpfs", MS_NOEXEC, nullptr) != 0) {
            _exit(77);
        }
        // The copies are made after the mount, because files put there earlier would be hidden
        // beneath the tmpfs. Their execute bits are set, so the noexec mount is the only obstacle
        // left.
        std::filesystem::copy_file("/bin/false", host('D', "false.exe"));
        chmod(host('D', "false.exe").c_str(), 0755);
        write_host(host('D', "five.exe"), "#!/bin/sh\nexit 5\n");
        chmod(host('D', "five.exe").c_str(), 0755);
        ChildResult elf = run_program("D:\\FALSE.EXE", "");
        ChildResult script = run_program("D:\\FIVE.EXE", "");
        // A failed expectation recorded in the forked child would be lost with its memory, so both
        // results are folded into one exit status. _exit also keeps the child from going on into
        // the rest of the test run.
        _exit(elf.dos_error == 0 && elf.return_code == 1 && script.dos_error == 0 &&
                      script.return_code == 5
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so this is settled before
    // the status is compared with 77.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Children, ArgumentsNeverPassThroughAShell) {
    std::string out = host('C', "args.txt");
    // Each argument is printed in brackets on a line of its own, which shows where one word ends
    // and the next begins, even when a word holds a blank.
    script("args.exe", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + "'\n");
    // A shell would expand $HOME, run id, start a pipe and create x. Here only blanks and double
    // quotes have a meaning, so single quotes stay part of their word.
    ChildResult r = run_program("C:\\ARGS.EXE", " /X \"two words\" ;echo $HOME `id` |cat >x 'q'");
    ASSERT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 0);
    EXPECT_EQ(lines_of(out), Words({"[/X]", "[two words]", "[;echo]", "[$HOME]", "[`id`]", "[|cat]",
                                    "[>x]", "['q']"}));
    EXPECT_FALSE(host_exists(host('C', "x")));
}

TEST_F(Children, ExecutableScriptAndCurrentDirectory) {
    std::filesystem::create_directories(host('C', "Games"));
    script("Games/here.exe", "echo ran > here.txt\nexit 3\n", 0755);
    ASSERT_EQ(change_directory("C:\\GAMES"), 0);
    ASSERT_EQ(chdir("/"), 0);  // the child's directory comes from the DOS one
    ChildResult r = run_program("HERE.EXE", "");
    EXPECT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 3);
    // The script writes to a relative name, so finding the file in Games proves which directory
    // the child started in.
    EXPECT_EQ(read_host(host('C', "Games/here.txt")), "ran\n");
}

TEST_F(Children, AProgramTheKernelRefusesNeverRunsThroughAShell) {
    // With their execute bits these go to the kernel as they are, which
    // refuses both; a shell would run their second line.
    const std::string mark = host('C', "ran.txt");
    write_host(host('C', "noline.exe"), "#!\ntouch '" + mark + "'\n");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the E of ELF would become part of the escape.
    write_host(host('C', "badelf.exe"),
               "\x7f"
               "ELF\ntouch '" +
                   mark + "'\n");
    for (const char* name : {"noline.exe", "badelf.exe"}) {
        chmod(host('C', name).c_str(), 0755);
        const ChildResult r = run_program(std::string("C:\\") + name, "");
        EXPECT_EQ(r.dos_error, kDosBadFormat) << name;
        // The second line of both files would create the mark, so its absence shows that no shell
        // took over after the kernel's refusal.
        EXPECT_FALSE(host_exists(mark)) << name;
    }
}

TEST_F(Children, ADirectoryThatVanishedLeavesTheChildWhereWeAre) {
    std::filesystem::create_directories(host('C', "Gone"));
    script("seven.exe", "exit 7\n", 0755);
    // The directory has to exist when it is made current; removing it afterwards leaves the DOS
    // current directory naming nothing. The program is given by its full path, so finding it does
    // not depend on that directory.
    ASSERT_EQ(change_directory("C:\\GONE"), 0);
    std::filesystem::remove(host('C', "Gone"));
    ChildResult r = run_program("C:\\SEVEN.EXE", "");
    EXPECT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 7);
}

TEST_F(Children, BatchFilesGoToTheCommandProcessor) {
    std::string out = host('C', "cp.txt");
    // This script stands in for the command processor: it records the arguments it gets and exits
    // with 4, a code that can come only from here.
    script("cp", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + "'\nexit 4\n",
           0755);
    write_host(host('C', "go.bat"), "@echo off\r\n");
    setenv("COMSPEC", host('C', "cp").c_str(), 1);
    ChildResult r = run_program("C:\\GO.BAT", "  one \"two\"");
    EXPECT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 4);
    // The processor gets two arguments, /C and the whole command as one string. The file name
    // appears as it is spelled on disk, the two leading blanks of the tail shrink to one, and the
    // quotes are kept.
    EXPECT_EQ(lines_of(out), Words({"[/C]", "[C:\\go.bat one \"two\"]"}));
    setenv("COMSPEC", host('C', "missing").c_str(), 1);
    EXPECT_EQ(run_program("C:\\GO.BAT", "").dos_error, kDosFileNotFound);
}

TEST_F(Children, CommandLinesReachTheProcessorWhole) {
    std::string out = host('C', "cp.txt");
    script("cp", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + "'\n", 0755);
    setenv("COMSPEC", host('C', "cp").c_str(), 1);
    ChildResult r = run_command_processor("IF \"%1\" == \"\" ECHO  two  blanks");
    EXPECT_EQ(r.dos_error, 0);
    // The line is not split into words on the way: its quotes and double blanks arrive unchanged
    // within one argument.
    EXPECT_EQ(lines_of(out), Words({"[/C]", "[IF \"%1\" == \"\" ECHO  two  blanks]"}));
    setenv("COMSPEC", host('C', "missing").c_str(), 1);
    EXPECT_EQ(run_command_processor("ECHO").dos_error, kDosFileNotFound);
}

TEST_F(Children, BareComspecIsSearchedAlongThePath) {
    std::filesystem::create_directories(host('C', "bin"));
    std::string out = host('C', "cp.txt");
    script("bin/mycp.exe", "printf '%s\\n' \"$2\" > '" + out + "'\n", 0755);
    setenv("COMSPEC", "MYCP.EXE", 1);
    // The first directory does not exist, so the search has to pass over it and go on to the
    // second.
    setenv("TUVK_PATH", "C:\\NOPE;C:\\BIN", 1);
    EXPECT_EQ(command_processor_host_path(), host('C', "bin/mycp.exe"));
    EXPECT_EQ(run_command_processor("ECHO hi").dos_error, kDosOk);
    EXPECT_EQ(lines_of(out), Words({"ECHO hi"}));
    // A name with a directory is taken as it stands.
    setenv("COMSPEC", "C:\\MYCP.EXE", 1);
    EXPECT_EQ(command_processor_host_path(), "");
    setenv("TUVK_PATH", "C:\\NOPE", 1);
    setenv("COMSPEC", "MYCP.EXE", 1);
    EXPECT_EQ(run_command_processor("ECHO").dos_error, kDosFileNotFound);
    // TearDown clears only COMSPEC, so this variable is removed here.
    unsetenv("TUVK_PATH");
}

TEST_F(Children, HostProgram) {
    // The tail is split like any other: the shell gets -c and then exit 12 as one word.
    ChildResult r = run_host_program("/bin/sh", "-c \"exit 12\"");
    EXPECT_EQ(r.dos_error, 0);
    EXPECT_EQ(r.return_code, 12);
    EXPECT_EQ(run_host_program(host('C', "none"), "").dos_error, kDosFileNotFound);
}

}  // namespace
