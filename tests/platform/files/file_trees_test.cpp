// A tree listed once, then read and deleted file by file: the listing is the
// one a walk of DOS searches makes, links never lead out of the tree, and a
// file goes only while it is still the file that was looked at.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "temp_drive.h"
#include "waiting.h"
#include "work_marks.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class FileTrees : public tuvk_test::TempDrives {
  protected:
    // The files below dos_dir as a walk of DOS searches finds them (files
    // first, in the search's order, then each subdirectory; a directory
    // reached through a link is skipped), as relative paths.
    void search_walk(const std::string& dos_dir, const std::string& prefix,
                     std::vector<std::string>& out) {
        std::vector<std::string> subdirectories;
        DirectorySearch search;
        SearchRecord found;
        std::int16_t error = search.find_first(dos_dir + "\\*.*", 0x37, found);
        while (error == kDosOk) {
            if (found.attr & kAttrDirectory) {
                if (found.name != "." && found.name != ".." &&
                    !is_symbolic_link(dos_dir + "\\" + found.name)) {
                    subdirectories.push_back(found.name);
                }
            } else {
                out.push_back(prefix + found.name);
            }
            error = search.find_next(found);
        }
        for (const std::string& name : subdirectories) {
            search_walk(dos_dir + "\\" + name, prefix + name + "\\", out);
        }
    }

    std::vector<std::string> listed(const FileTree& tree) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < tree.files().size(); ++i) out.push_back(tree.relative_path(i));
        return out;
    }

    // Waits until a file's identity is settled: its last change lies far
    // enough back that another change would show.
    bool settle(FileTree& tree, std::size_t file, FileIdentity& identity) {
        return test_support::wait_until(
            [&] { return tree.identity(file, identity) == kDosOk && identity.settled; });
    }

    std::size_t index_of(const FileTree& tree, const std::string& relative) {
        for (std::size_t i = 0; i < tree.files().size(); ++i) {
            if (tree.relative_path(i) == relative) return i;
        }
        ADD_FAILURE() << relative << " is not listed";
        return 0;
    }
};

// The system's own work files (here as a killed extraction leaves them on a
// drive without unnamed files: cut short, the mark in a tail) are no
// program's files: the listing keeps them apart, and one goes only while no
// living process holds it. A file that only looks like one is listed.
TEST_F(FileTrees, KeepsTheSystemsWorkFilesApartAndRemovesOnlyDeadOnes) {
    const std::string p = host('C', "PROG");
    fs::create_directories(p + "/Sub");
    struct Case {
        const char* name;
        enum { tail, attribute, plain, other_name } mark;
        bool held;      // a living process holds its lock
        bool leftover;  // kept apart from the program's files
        bool removed;
    } cases[] = {
        {"0A1B2C3D.$$$", Case::tail, false, true, true},
        {"Sub/DEADBEEF.$$$", Case::tail, false, true, true},
        {"0000FFFF.$$$", Case::attribute, false, true, true},
        {"12345678.$$$", Case::tail, true, true, false},
        {"ABCDEF01.$$$", Case::plain, false, false, false},
        {"ABCDEF02.$$$", Case::other_name, false, false, false},
        {"notawork.$$$", Case::tail, false, false, false},
    };
    std::vector<int> holders;
    for (const Case& c : cases) {
        const std::string path = p + "/" + c.name;
        write_host(path, "the first bytes of a file cut short");
        if (c.mark == Case::tail) {
            ASSERT_TRUE(test_support::mark_as_unfinished_work_file(path));
        }
        if (c.mark == Case::other_name) {
            ASSERT_TRUE(test_support::mark_as_unfinished_work_file(p + "/12121212.$$$"));
            fs::rename(p + "/12121212.$$$", path);
        }
        if (c.mark == Case::attribute && !test_support::mark_as_work_file(path)) {
            GTEST_SKIP() << "no extended attributes on " << test_support::temp_dir();
        }
        if (c.held) {
            holders.push_back(::open(path.c_str(), O_RDONLY));
            ASSERT_EQ(flock(holders.back(), LOCK_EX), 0);
        }
    }
    FileTree tree;
    ASSERT_EQ(tree.list("C:\\PROG"), kDosOk);
    std::vector<std::string> apart;
    for (std::size_t i = 0; i < tree.leftovers().size(); ++i) {
        apart.push_back(tree.leftover_path(i));
    }
    for (const Case& c : cases) {
        std::string dos = c.name;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        const bool in_apart = std::find(apart.begin(), apart.end(), dos) != apart.end();
        const std::vector<std::string> files = listed(tree);
        const bool in_files = std::find(files.begin(), files.end(), dos) != files.end();
        EXPECT_EQ(in_apart, c.leftover) << c.name;
        EXPECT_EQ(in_files, !c.leftover) << c.name;
    }
    for (std::size_t i = 0; i < tree.leftovers().size(); ++i) {
        (void)tree.remove_leftover(i, false);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(host_exists(p + "/" + c.name), !c.removed) << c.name;
        EXPECT_EQ(is_system_work_file(std::string("C:\\PROG\\") + c.name), c.leftover && !c.removed)
            << c.name;
    }
    for (int fd : holders) ::close(fd);
}

TEST_F(FileTrees, ListsWhatAWalkOfSearchesFindsAndNoLinkedFolder) {
    const std::string p = host('C', "PROG");
    fs::create_directories(p + "/Sub/Deep");
    fs::create_directories(p + "/empty");
    fs::create_directories(host('C', "OUTSIDE"));
    write_host(p + "/b.txt", "b");
    write_host(p + "/A.TXT", "a");
    write_host(p + "/.hidden", "h");
    write_host(p + "/Sub/x.dat", "x");
    write_host(p + "/Sub/Deep/y", "y");
    write_host(host('C', "OUTSIDE/secret"), "s");
    fs::create_symlink(p + "/b.txt", p + "/link-to-file");
    fs::create_symlink(p + "/nowhere", p + "/dangling");
    fs::create_directory_symlink(host('C', "OUTSIDE"), p + "/link-to-folder");
    ASSERT_EQ(mkfifo((p + "/Sub/pipe").c_str(), 0600), 0);

    FileTree tree;
    ASSERT_EQ(tree.list("C:\\PROG"), kDosOk);
    std::vector<std::string> walked;
    search_walk("C:\\PROG", "", walked);
    EXPECT_EQ(listed(tree), walked);
    EXPECT_EQ(listed(tree),
              (std::vector<std::string>{".hidden", "A.TXT", "b.txt", "dangling", "link-to-file",
                                        "Sub\\pipe", "Sub\\x.dat", "Sub\\Deep\\y"}));
    EXPECT_EQ(tree.folders(), (std::vector<std::string>{"", "Sub", "Sub\\Deep", "empty"}));
    const struct {
        const char* name;
        bool regular;
    } kinds[] = {{"A.TXT", true},
                 {"dangling", false},
                 {"link-to-file", false},
                 {"Sub\\pipe", false},
                 {"Sub\\Deep\\y", true}};
    for (const auto& k : kinds) {
        EXPECT_EQ(tree.files()[index_of(tree, k.name)].regular, k.regular) << k.name;
    }
    EXPECT_EQ(tree.list("C:\\MISSING"), kDosPathNotFound);
}

TEST_F(FileTrees, OpensOnlyPlainFilesAndSaysWhatTheyAre) {
    const std::string p = host('C', "PROG");
    fs::create_directories(p);
    write_host(p + "/data", "twelve bytes");
    fs::create_symlink(p + "/data", p + "/link");
    ASSERT_EQ(mkfifo((p + "/pipe").c_str(), 0600), 0);
    FileTree tree;
    ASSERT_EQ(tree.list("C:\\PROG"), kDosOk);

    DosFile file;
    FileIdentity identity;
    ASSERT_EQ(tree.open(index_of(tree, "data"), file, identity), kDosOk);
    EXPECT_EQ(identity.size, 12u);
    char bytes[16] = {};
    std::size_t got = 0;
    ASSERT_EQ(file.read(bytes, sizeof bytes, got), kDosOk);
    EXPECT_EQ(std::string(bytes, got), "twelve bytes");
    FileIdentity same;
    ASSERT_EQ(file.identity(same), kDosOk);
    EXPECT_TRUE(same.same_as(identity));
    // Never through a link, and a pipe does not hang the open.
    EXPECT_NE(tree.open(index_of(tree, "link"), file, identity), kDosOk);
    EXPECT_NE(tree.open(index_of(tree, "pipe"), file, identity), kDosOk);
}

TEST_F(FileTrees, DeletesOnlyAFileThatIsStillWhatWasLookedAt) {
    const std::string p = host('C', "PROG");
    fs::create_directories(p + "/SUB");
    write_host(p + "/same", "same");
    write_host(p + "/SUB/grown", "old");
    write_host(p + "/SUB/replaced", "old");
    write_host(p + "/locked", "read-only");
    ASSERT_EQ(chmod((p + "/locked").c_str(), 0444), 0);
    FileTree tree;
    ASSERT_EQ(tree.list("C:\\PROG"), kDosOk);
    FileIdentity same, grown, replaced, locked;
    ASSERT_TRUE(settle(tree, index_of(tree, "same"), same));
    ASSERT_TRUE(settle(tree, index_of(tree, "SUB\\grown"), grown));
    ASSERT_TRUE(settle(tree, index_of(tree, "SUB\\replaced"), replaced));
    ASSERT_TRUE(settle(tree, index_of(tree, "locked"), locked));

    // Written to with the same length, and put in place by a rename.
    write_host(p + "/SUB/grown", "new");
    write_host(p + "/SUB/replaced.new", "old");
    fs::rename(p + "/SUB/replaced.new", p + "/SUB/replaced");

    EXPECT_EQ(tree.delete_if_unchanged(index_of(tree, "same"), same), kDosOk);
    EXPECT_EQ(tree.delete_if_unchanged(index_of(tree, "locked"), locked), kDosOk);
    EXPECT_EQ(tree.delete_if_unchanged(index_of(tree, "SUB\\grown"), grown), kDosAccessDenied);
    EXPECT_EQ(tree.delete_if_unchanged(index_of(tree, "SUB\\replaced"), replaced),
              kDosAccessDenied);
    EXPECT_FALSE(host_exists(p + "/same"));
    EXPECT_FALSE(host_exists(p + "/locked"));
    EXPECT_EQ(read_host(p + "/SUB/grown"), "new");
    EXPECT_EQ(read_host(p + "/SUB/replaced"), "old");
}

// A folder of the tree replaced by a link between the listing and the
// deletion: the deletion never reaches the files the link leads to, even
// where they are the very files listed, moved away with their folder.
TEST_F(FileTrees, AFolderReplacedSinceTheListingIsNeverWalkedThrough) {
    const std::string p = host('C', "PROG");
    fs::create_directories(p + "/SUB");
    fs::create_directories(host('C', "ELSEWHERE"));
    write_host(p + "/SUB/file", "in the tree");
    FileTree looked;
    ASSERT_EQ(looked.list("C:\\PROG"), kDosOk);
    FileIdentity identity;
    ASSERT_TRUE(settle(looked, index_of(looked, "SUB\\file"), identity));
    FileTree tree;
    ASSERT_EQ(tree.list("C:\\PROG"), kDosOk);
    const std::size_t file = index_of(tree, "SUB\\file");

    // The same file, moved with its folder: same device, inode and times.
    fs::rename(p + "/SUB", host('C', "ELSEWHERE/SUB"));
    fs::create_directory_symlink(host('C', "ELSEWHERE/SUB"), p + "/SUB");
    DosFile handle;
    FileIdentity opened;
    EXPECT_NE(tree.open(file, handle, opened), kDosOk);
    EXPECT_NE(tree.delete_if_unchanged(file, identity), kDosOk);
    EXPECT_TRUE(host_exists(host('C', "ELSEWHERE/SUB/file")));

    // A new folder of the same name is not the folder listed either.
    fs::remove(p + "/SUB");
    fs::create_directories(p + "/SUB");
    write_host(p + "/SUB/file", "in the tree");
    EXPECT_NE(tree.open(file, handle, opened), kDosOk);
    EXPECT_TRUE(host_exists(p + "/SUB/file"));
}

// A folder that cannot be opened or read fails the whole listing, naming
// that folder: a tree listed in part would pass for the whole. Here the
// process runs out of descriptors in a tree 60 folders deep (as under
// `ulimit -n 40`); a folder without read permission does the same where the
// test does not run as root.
TEST_F(FileTrees, AFolderThatCannotBeReadFailsTheListingAndIsNamed) {
    std::string deep = host('C', "PROG");
    std::string relative;
    for (int level = 0; level < 60; ++level) {
        deep += "/D" + std::to_string(level);
        relative += (relative.empty() ? "D" : "\\D") + std::to_string(level);
        fs::create_directories(deep);
        write_host(deep + "/f.txt", "f");
    }
    write_host(host('C', "PROG/top.txt"), "t");

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::size_t open_now = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++open_now;
    }
    struct rlimit low = saved;
    low.rlim_cur = open_now + 20;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    FileTree tree;
    const std::int16_t rc = tree.list("C:\\PROG");
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(rc, platform::kDosTooManyOpenFiles);
    EXPECT_TRUE(tree.folders().empty());
    EXPECT_TRUE(tree.files().empty());
    const std::string named = tree.unreadable_folder();
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(relative.compare(0, named.size(), named), 0) << named;

    // With descriptors enough, the same tree lists whole.
    ASSERT_EQ(tree.list("C:\\PROG"), kDosOk);
    EXPECT_EQ(tree.files().size(), 61u);
    EXPECT_TRUE(tree.unreadable_folder().empty());

    if (geteuid() != 0) {
        ASSERT_EQ(chmod((host('C', "PROG/D0/D1")).c_str(), 0), 0);
        EXPECT_EQ(tree.list("C:\\PROG"), platform::kDosAccessDenied);
        EXPECT_EQ(tree.unreadable_folder(), "D0\\D1");
        EXPECT_TRUE(tree.files().empty());
        chmod((host('C', "PROG/D0/D1")).c_str(), 0755);
    }
}

}  // namespace
