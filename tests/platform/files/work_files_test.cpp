// Work files a killed process left: the sweep removes only files the system
// made under the name they still have, whose maker no longer lives; files in
// use, files of the same form the system never made, other names and network
// drives are left alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "network_share.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/text_files.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;
using platform::DosFile;

class WorkFiles : public tuvk_test::TempDrives {
  protected:
    // A process that makes the work file with create-new and keeps it open
    // until it is killed; returns once the file exists.
    pid_t start_maker(const std::string& dos_name) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            DosFile file;
            if (platform::create_new_file(dos_name, file, platform::kAttrHidden, true) != 0)
                _exit(1);
            if (file.write("image", 5) != 0) _exit(1);
            if (write(ready[1], "!", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        return pid;
    }
    static void kill_hard(pid_t pid) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    bool exists(const std::string& rel) const { return fs::exists(host('C', rel)); }
};

TEST_F(WorkFiles, AKilledMakersFileGoesAndALivingMakersFileStays) {
    const pid_t living = start_maker("C:\\0A1B2C3D.SWF");
    const pid_t killed = start_maker("C:\\DEADBEEF.SWF");
    kill_hard(killed);
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "SWF"), 1);
    EXPECT_TRUE(exists("0A1B2C3D.SWF"));
    EXPECT_FALSE(exists("DEADBEEF.SWF"));
    kill_hard(living);
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "swf"), 1);
    EXPECT_FALSE(exists("0A1B2C3D.SWF"));
}

// The atomic text writer's new text, NNNNNNNN.$$$ beside the file it
// replaces, is a work file like any other: a writer stopped while it writes
// it (a file-size limit kills it, as a kill would) leaves a file the sweep
// takes, and the old text stays.
TEST_F(WorkFiles, AKilledTextWritersNewTextGoes) {
    ASSERT_EQ(platform::write_text_file_atomically("C:\\LIST.TXT", {"old"}), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // No byte may be written: the first write of the new text stops
        // the writer, its work file made and not yet renamed.
        struct rlimit limit {
            0, 0
        };
        setrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit no_core { 0, 0 };
        setrlimit(RLIMIT_CORE, &no_core);
        signal(SIGXFSZ, SIG_DFL);
        std::vector<std::string> lines(2000, std::string(40, 'x'));
        // Never returns: the first write stops the process (SIGXFSZ).
        (void)platform::write_text_file_atomically("C:\\LIST.TXT", lines);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped";
    int left = 0;
    for (const auto& e : fs::directory_iterator(host('C', ""))) {
        if (e.path().extension() == ".$$$") ++left;
    }
    ASSERT_EQ(left, 1);
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "$$$"), 1);
    for (const auto& e : fs::directory_iterator(host('C', "")))
        EXPECT_NE(e.path().extension(), ".$$$") << e.path();
    std::vector<std::string> lines;
    ASSERT_EQ(platform::read_text_lines("C:\\LIST.TXT", lines, 255), 0);
    EXPECT_EQ(lines, std::vector<std::string>{"old"});
}

TEST_F(WorkFiles, ThisProcesssOwnOpenWorkFileStays) {
    DosFile file;
    ASSERT_EQ(platform::create_new_file("C:\\12345678.RND", file), 0);
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "RND"), 0);
    EXPECT_TRUE(exists("12345678.RND"));
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "RND"), 1);
    EXPECT_FALSE(exists("12345678.RND"));
}

TEST_F(WorkFiles, AFileOfTheFormThatTheSystemDidNotMakeUnderItsNameStays) {
    // A program's or a user's own file; one extracted from an archive; and a
    // work file renamed since it was made.
    write_host(host('C', "0A1B2C3D.!!!"), "a program's own file");
    DosFile file;
    ASSERT_EQ(platform::change_directory("C:\\"), 0);
    ASSERT_EQ(platform::create_new_file_below("1A1B2C3D.!!!", file), 0);
    ASSERT_EQ(file.close(), 0);
    ASSERT_EQ(platform::create_new_file("C:\\2A1B2C3D.!!!", file), 0);
    ASSERT_EQ(file.close(), 0);
    fs::rename(host('C', "2A1B2C3D.!!!"), host('C', "3A1B2C3D.!!!"));
    ASSERT_EQ(platform::create_new_file("C:\\4A1B2C3D.!!!", file), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "!!!"), 1);
    EXPECT_EQ(read_host(host('C', "0A1B2C3D.!!!")), "a program's own file");
    EXPECT_TRUE(exists("1A1B2C3D.!!!"));
    EXPECT_TRUE(exists("3A1B2C3D.!!!"));
    EXPECT_FALSE(exists("4A1B2C3D.!!!"));
}

TEST_F(WorkFiles, OtherNamesDirectoriesAndLinksAreNeverTouched) {
    const std::string keep[] = {"1234567.SWF",  "123456789.SWF", "1234567G.SWF",
                                "12345678.SWX", "12345678SWF",   "NOTES.SWF"};
    for (const std::string& name : keep) write_host(host('C', name), "x");
    fs::create_directory(host('C', "ABCDEF01.SWF"));
    write_host(host('C', "target.txt"), "kept");
    fs::create_symlink(host('C', "target.txt"), host('C', "ABCDEF02.SWF"));
    EXPECT_EQ(platform::remove_abandoned_work_files("C:\\", "SWF"), 0);
    for (const std::string& name : keep) EXPECT_TRUE(exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(host('C', "ABCDEF01.SWF")));
    EXPECT_TRUE(fs::is_symlink(host('C', "ABCDEF02.SWF")));
    EXPECT_TRUE(exists("target.txt"));
}

TEST_F(WorkFiles, ANetworkDriveIsNeverSwept) {
    map_drives("C=" + host('C') + ";N=" + host('D') + ",network");
    // Made and given up as a run on another machine leaves it.
    DosFile file;
    ASSERT_EQ(platform::create_new_file("N:\\0000FFFF.SWF", file), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(platform::remove_abandoned_work_files("N:\\", "SWF"), 0);
    EXPECT_TRUE(fs::exists(host('D', "0000FFFF.SWF")));
}

TEST_F(WorkFiles, AShareMappedAsAnOrdinaryDriveIsNeverSwept) {
    // Two mounts of one share are two clients: a work file held through one
    // looks free through the other.
    test_support::NetworkShare share(m_base + "/net");
    if (!share.ready()) GTEST_SKIP() << "no network share for this test: " << share.why_not();
    map_drives("C=" + share.mount(0).string() + ";D=" + share.mount(1).string());
    DosFile file;
    ASSERT_EQ(platform::create_new_file("C:\\0000FFFF.SWF", file), 0);
    EXPECT_EQ(platform::remove_abandoned_work_files("D:\\", "SWF"), 0);
    EXPECT_TRUE(fs::exists(share.export_dir() / "0000FFFF.SWF"));
    EXPECT_EQ(file.close(), 0);
    map_drives("C=" + host('C') + ";D=" + host('D'));
}

}  // namespace
