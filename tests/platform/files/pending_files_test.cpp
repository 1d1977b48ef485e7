// Files that take their name only when whole: until named, the name holds
// nothing or the old file, exactly as it was; a discarded file leaves
// nothing behind; a name that changed meanwhile is not taken. On a local
// drive the file has no name at all while it is written; on a share whose
// file system has no unnamed files (sshfs) it has a work name beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "network_share.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;
using platform::DosFile;
using platform::PendingFile;

class PendingFiles : public tuvk_test::TempDrives {
  protected:
    std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
        return names;
    }
    // The names of folder but those given: what the pending file added.
    std::set<std::string> others_in(const fs::path& folder, const std::set<std::string>& known) {
        std::set<std::string> names;
        for (const std::string& n : names_in(folder))
            if (known.count(n) == 0) names.insert(n);
        return names;
    }
    // Writes, names or discards a file for C:\SUB\FILE.DAT in a table of
    // cases; folder is where C:\SUB lies on the host, unnamed whether the
    // file may have no name while it is written.
    void run_cases(const fs::path& folder, bool unnamed) {
        struct Case {
            bool old_file;
            bool keep;
        };
        for (const Case c :
             {Case{false, true}, Case{true, true}, Case{false, false}, Case{true, false}}) {
            SCOPED_TRACE(std::string(c.old_file ? "over an old file" : "a new name") +
                         (c.keep ? ", named" : ", discarded"));
            fs::remove_all(folder);
            fs::create_directories(folder);
            const fs::path target = folder / "FILE.DAT";
            struct stat before {};
            if (c.old_file) {
                write_host(target, "old");
                ASSERT_EQ(chmod(target.c_str(), 0604), 0);
                ASSERT_EQ(stat(target.c_str(), &before), 0);
            }
            const std::set<std::string> known =
                c.old_file ? std::set<std::string>{"FILE.DAT"} : std::set<std::string>{};

            PendingFile pending;
            DosFile file;
            ASSERT_EQ(pending.create(c.old_file ? "SUB\\file.dat" : "SUB\\FILE.DAT", file), 0);
            EXPECT_EQ(pending.replaces(), c.old_file);
            ASSERT_EQ(file.write("the new file", 12), 0);
            // While it is written, the name holds what it held.
            EXPECT_EQ(fs::exists(target), c.old_file);
            if (c.old_file) {
                EXPECT_EQ(read_host(target), "old");
            }
            const std::set<std::string> beside = others_in(folder, known);
            if (unnamed) {
                EXPECT_TRUE(beside.empty());
            } else {
                ASSERT_EQ(beside.size(), 1u);
                const std::string work = *beside.begin();
                EXPECT_EQ(work.size(), 12u);
                EXPECT_EQ(work.substr(8), ".$$$");
            }

            if (c.keep) {
                EXPECT_EQ(pending.name(file), 0);
                EXPECT_FALSE(file.is_open());
                EXPECT_EQ(read_host(target), "the new file");
                EXPECT_EQ(names_in(folder), (std::set<std::string>{"FILE.DAT"}));
                struct stat after {};
                ASSERT_EQ(stat(target.c_str(), &after), 0);
                if (c.old_file) {
                    EXPECT_EQ(after.st_mode & 07777, 0604u);
                }
            } else {
                pending.discard(file);
                EXPECT_FALSE(file.is_open());
                EXPECT_EQ(names_in(folder), known);
                if (c.old_file) {
                    struct stat after {};
                    ASSERT_EQ(stat(target.c_str(), &after), 0);
                    EXPECT_EQ(read_host(target), "old");
                    EXPECT_EQ(after.st_ino, before.st_ino);
                    EXPECT_EQ(after.st_mode, before.st_mode);
                }
            }
        }
    }
};

TEST_F(PendingFiles, ALocalFileHasNoNameUntilItIsNamed) {
    ASSERT_EQ(platform::change_directory("C:\\"), 0);
    run_cases(host('C', "SUB"), true);
}

TEST_F(PendingFiles, OnAShareWithoutUnnamedFilesAWorkNameStandsIn) {
    test_support::NetworkShare share(m_base + "/net");
    if (!share.ready()) GTEST_SKIP() << "no network share for this test: " << share.why_not();
    map_drives("C=" + share.mount(0).string() + ";D=" + host('D'));
    ASSERT_EQ(platform::change_directory("C:\\"), 0);
    run_cases(share.mount(0) / "SUB", false);
    ASSERT_EQ(platform::change_directory("D:\\"), 0);
    map_drives("C=" + host('C') + ";D=" + host('D'));
}

// A name that changed while the file was written is not taken: a free name
// that another file took, an old file that turned read-only or into a
// folder. The file goes and the name keeps what it holds.
TEST_F(PendingFiles, ANameThatChangedMeanwhileIsNotTaken) {
    ASSERT_EQ(platform::change_directory("C:\\"), 0);
    struct Case {
        const char* what;
        bool old_file;
        std::int16_t error;
    };
    const Case kCases[] = {
        {"taken", false, platform::kDosFileExists},
        {"read-only", true, platform::kDosAccessDenied},
        {"folder", true, platform::kDosAccessDenied},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        fs::remove_all(host('C', "SUB"));
        fs::create_directories(host('C', "SUB"));
        const std::string target = host('C', "SUB/FILE.DAT");
        if (c.old_file) write_host(target, "old");
        PendingFile pending;
        DosFile file;
        ASSERT_EQ(pending.create("SUB\\FILE.DAT", file), 0);
        EXPECT_EQ(pending.replaces(), c.old_file);
        ASSERT_EQ(file.write("new", 3), 0);
        if (what == "taken") write_host(target, "another's");
        if (what == "read-only") {
            ASSERT_EQ(chmod(target.c_str(), 0444), 0);
        }
        if (what == "folder") {
            fs::remove(target);
            fs::create_directory(target);
        }
        EXPECT_EQ(pending.name(file), c.error);
        EXPECT_EQ(names_in(host('C', "SUB")), (std::set<std::string>{"FILE.DAT"}));
        if (what != "folder") {
            EXPECT_EQ(read_host(target), what == "taken" ? "another's" : "old");
        }
        chmod(target.c_str(), 0644);
    }
    // A read-only file, a folder or a link at the name is refused at once.
    fs::remove_all(host('C', "SUB"));
    fs::create_directories(host('C', "SUB/DIR"));
    write_host(host('C', "SUB/RO.DAT"), "ro");
    ASSERT_EQ(chmod(host('C', "SUB/RO.DAT").c_str(), 0444), 0);
    fs::create_symlink("/etc/passwd", host('C', "SUB/LINK.DAT"));
    for (const char* name : {"SUB\\RO.DAT", "SUB\\DIR", "SUB\\LINK.DAT"}) {
        SCOPED_TRACE(name);
        PendingFile pending;
        DosFile file;
        EXPECT_EQ(pending.create(name, file), platform::kDosAccessDenied);
        EXPECT_FALSE(file.is_open());
    }
    EXPECT_EQ(names_in(host('C', "SUB")), (std::set<std::string>{"DIR", "LINK.DAT", "RO.DAT"}));
}

}  // namespace
