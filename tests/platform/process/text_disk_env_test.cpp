// Text files, disk figures and the DOS view of the environment.

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/text_files.h"
#include "temp_drive.h"

namespace {

using namespace platform;
using Lines = std::vector<std::string>;

// Each fixture runs on temporary host directories that stand for DOS drives. The tests prepare
// files and variables on the host side, call the platform layer with DOS paths or names, then
// check the result from the host side again. Host names are mostly lower case and DOS paths upper
// case, so nearly every call also exercises the case-blind name lookup. Calls report through a DOS
// error code, with 0 for success, and fill an output argument. The environment tests change
// variables of the whole process, so their fixture has to put them back.
class TextFiles : public tuvk_test::TempDrives {};

TEST_F(TextFiles, LineEndsAndCtrlZ) {
    // The size is given apart from the pointer because the last case holds a NUL byte, where a
    // plain C string would end after "nul". The literals with \x1A are split in two since a
    // following c or a would be read as another hex digit.
    struct {
        const char* bytes;
        std::size_t size;
        Lines lines;
    } cases[] = {
        {"", 0, {}},
        {"one\r\ntwo\r\n", 10, {"one", "two"}},
        {"one\ntwo", 7, {"one", "two"}},
        {"one\r\n\r\nthree", 12, {"one", "", "three"}},
        {"a\r\nb\x1A"
         "c\r\nd\r\n",
         11,
         {"a", "b"}},
        {"\x1A"
         "after",
         6,
         {}},
        {"x\r", 2, {"x"}},
        {"tab\there\n", 9, {"tab\there"}},
        {"nul\0inside\n", 11, {std::string("nul\0inside", 10)}},
    };
    for (const auto& c : cases) {
        write_host(host('C', "t.txt"), std::string(c.bytes, c.size));
        // The old entry must be gone after the call. The two cases that expect no lines would fail
        // if the reader only appended.
        Lines got = {"stale"};
        ASSERT_EQ(read_text_lines("C:\\T.TXT", got), 0);
        EXPECT_EQ(got, c.lines) << std::string(c.bytes, c.size);
    }
}

TEST_F(TextFiles, LongLinesAreCut) {
    std::string longline(300, 'x');
    // The 45 characters beyond the limit of 255 are dropped, not carried into a line of their own,
    // which is why three lines come back. The row of exactly 255 shows that the limit itself still
    // fits.
    write_host(host('C', "l.txt"), longline + "\r\nshort\r\n" + std::string(255, 'y') + "\r\n");
    Lines got;
    ASSERT_EQ(read_text_lines("C:\\L.TXT", got), 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::string(255, 'x'));
    EXPECT_EQ(got[1], "short");
    EXPECT_EQ(got[2], std::string(255, 'y'));
    ASSERT_EQ(read_text_lines("C:\\L.TXT", got, 10), 0);
    EXPECT_EQ(got[0], std::string(10, 'x'));
    // The list still holds lines from the read before, so this also shows that a failed read
    // empties it.
    EXPECT_EQ(read_text_lines("C:\\MISSING.TXT", got), kDosFileNotFound);
    EXPECT_TRUE(got.empty());
}

TEST_F(TextFiles, AtomicRewrite) {
    write_host(host('C', "settings.ini"), "old\r\n");
    // An unusual mode is set so that the check below can tell kept permission bits from those a
    // newly made file would get.
    chmod(host('C', "settings.ini").c_str(), 0640);
    // Each entry gets its own CR LF, so the empty last entry becomes an empty line at the end of
    // the file.
    ASSERT_EQ(write_text_file_atomically("C:\\SETTINGS.INI", {"[Main]", "Key=Value", ""}), 0);
    EXPECT_EQ(read_host(host('C', "settings.ini")), "[Main]\r\nKey=Value\r\n\r\n");
    struct stat st;
    ASSERT_EQ(stat(host('C', "settings.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing else is left in the directory.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(host('C'))) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A new file; a missing directory.
    ASSERT_EQ(write_text_file_atomically("C:\\NEW.BAT", {"@ECHO OFF"}), 0);
    // A new file takes its name as spelled in the DOS path, while the existing settings.ini above
    // kept its lower-case host name.
    EXPECT_EQ(read_host(host('C', "NEW.BAT")), "@ECHO OFF\r\n");
    EXPECT_EQ(write_text_file_atomically("C:\\NODIR\\X.BAT", {"x"}), kDosPathNotFound);
}

TEST_F(TextFiles, AtomicRewriteReplacesALinkInsteadOfWritingThroughIt) {
    write_host(host('D', "outside.txt"), "keep");
    // The link sits on C and its target on D, so a write that followed the link would change a
    // file outside the drive named in the call.
    ASSERT_EQ(symlink(host('D', "outside.txt").c_str(), host('C', "link.ini").c_str()), 0);
    ASSERT_EQ(write_text_file_atomically("C:\\LINK.INI", {"new"}), 0);
    EXPECT_EQ(read_host(host('D', "outside.txt")), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(host('C', "link.ini")));
    EXPECT_EQ(read_host(host('C', "link.ini")), "new\r\n");
}

class Disk : public tuvk_test::TempDrives {};

TEST_F(Disk, FiguresAreClampedNeverWrapped) {
    DiskFigures f;
    ASSERT_EQ(get_disk_figures('C', f), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(host('C').c_str(), &vfs), 0);
    // Widened before multiplying, so that the check itself cannot wrap at 32 bits.
    const std::uint64_t cluster = std::uint64_t(f.bytes_per_sector) * f.sectors_per_cluster;
    EXPECT_EQ(f.bytes_per_sector, 512);
    ASSERT_GT(cluster, 0u);
    // f_blocks and f_bavail count in units of f_frsize. f_bavail leaves out the blocks kept for
    // privileged users, so it is the space an ordinary program can fill.
    const std::uint64_t real_total = std::uint64_t(vfs.f_blocks) * vfs.f_frsize;
    const std::uint64_t real_free = std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
    const std::uint64_t total = std::uint64_t(f.total_clusters) * cluster;
    const std::uint64_t free = std::uint64_t(f.free_clusters) * cluster;
    // Clusters are whole, so the clamp lands just under the ceiling: with clusters of 32768 bytes
    // at most 131071 fit, which is 4294934528 bytes.
    EXPECT_LE(total, 0xFFFFFFFFull);
    EXPECT_LE(free, total);
    // Within one cluster of the real figure, or of the 32-bit ceiling.
    EXPECT_GE(total + cluster, std::min<std::uint64_t>(real_total, 0xFFFFFFFFull));
    EXPECT_LE(free, real_free);
    DiskFigures untouched;
    // A marker value, to show that a refused drive leaves the caller's figures as they were.
    untouched.total_clusters = 1234;
    EXPECT_EQ(get_disk_figures('Q', untouched), kDosInvalidDrive);
    EXPECT_EQ(untouched.total_clusters, 1234u);
}

// ramfs reports 0 blocks: it has no size and so no limit, and a drive on
// it must not count as full (an unpack refused, a swap file refused).
TEST_F(Disk, AFileSystemOfNoSizeHasNoLimit) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
    const std::string ram = host('D', "ram");
    std::filesystem::create_directory(ram);
    if (mount("tuvk-ram", ram.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a ramfs here (needs mount rights)";
    map_drives("C=" + host('C') + ";R=" + ram);
    DiskFigures f;
    const std::int16_t rc = get_disk_figures('R', f);
    // Unmounted before the first assertion, because a failing ASSERT returns at once and would
    // leave the ramfs mounted. MNT_DETACH takes it out of the tree even if it is still busy.
    umount2(ram.c_str(), MNT_DETACH);
    ASSERT_EQ(rc, 0);
    const std::uint64_t cluster = std::uint64_t(f.bytes_per_sector) * f.sectors_per_cluster;
    EXPECT_EQ(f.free_clusters, f.total_clusters);
    EXPECT_GT(std::uint64_t(f.free_clusters) * cluster, 0xFFFFFFFFull - cluster);
}

class Environment : public tuvk_test::TempDrives {
  protected:
    void TearDown() override {
        for (const char* n : {"TUVKPRO", "COMSPEC", "TUVK_PATH"}) unsetenv(n);
        if (!m_path.empty()) setenv("PATH", m_path.c_str(), 1);
        TempDrives::TearDown();
    }
    // Read when the fixture is constructed, before the test body replaces PATH.
    std::string m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
};

TEST_F(Environment, DosForms) {
    std::filesystem::create_directories(host('C', "TUVKPRO"));
    setenv("TUVKPRO", host('C', "TUVKPRO").c_str(), 1);
    EXPECT_EQ(get_environment("TUVKPRO"), "C:\\TUVKPRO");
    setenv("TUVKPRO", "D:\\PRODUCT", 1);
    EXPECT_EQ(get_environment("TUVKPRO"), "D:\\PRODUCT");
    // A host path that lies on no mapped drive has no DOS form and reads as empty.
    setenv("TUVKPRO", "/usr/share", 1);
    EXPECT_EQ(get_environment("TUVKPRO"), "");

    write_host(host('C', "cmd"), "#!/bin/sh\n");
    setenv("COMSPEC", host('C', "cmd").c_str(), 1);
    EXPECT_EQ(get_environment("COMSPEC"), "C:\\cmd");
    EXPECT_EQ(command_processor_host_path(), host('C', "cmd"));
    // A value already in DOS form is handed back unchanged, yet the host path is still found under
    // its real lower-case name.
    setenv("COMSPEC", "C:\\CMD", 1);
    EXPECT_EQ(get_environment("COMSPEC"), "C:\\CMD");
    EXPECT_EQ(command_processor_host_path(), host('C', "cmd"));

    // Entries are converted one by one and joined with semicolons. /usr/bin and the relative entry
    // have no DOS form and drop out, and the root of D keeps its backslash.
    setenv("PATH", (host('C', "TUVKPRO") + ":/usr/bin:" + host('D') + ":relative").c_str(), 1);
    EXPECT_EQ(get_environment("PATH"), "C:\\TUVKPRO;D:\\");
    // TUVK_PATH wins over PATH, which is still set here, and is taken as it stands.
    setenv("TUVK_PATH", "C:\\DOS;C:\\UTIL", 1);
    EXPECT_EQ(get_environment("PATH"), "C:\\DOS;C:\\UTIL");

    setenv("TUVK_SOMETHING", "as is", 1);
    EXPECT_EQ(get_environment("TUVK_SOMETHING"), "as is");
    // TearDown does not clear this name, so the test does it here.
    unsetenv("TUVK_SOMETHING");
    EXPECT_EQ(get_environment("TUVK_SOMETHING"), "");
}

}  // namespace
