// Find-first/next.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "temp_drive.h"

namespace {

using namespace platform;

// Each test gets a fresh Games folder on drive C, whose host names mix upper and lower case, a
// leading dot, spaces and no extension. The tests ask for them by DOS paths in another case, so a
// match also shows that case is ignored while the host's spelling comes back.
class Search : public tuvk_test::TempDrives {
  protected:
    void SetUp() override {
        TempDrives::SetUp();
        std::filesystem::create_directories(host('C', "Games/Sub"));
        write_host(host('C', "Games/b.exe"), "bb");
        write_host(host('C', "Games/A.EXE"), "a");
        write_host(host('C', "Games/readme"), "readme!");
        write_host(host('C', "Games/.hidden-by-name"), "dot");
        write_host(host('C', "Games/A very long name.dat"), "long");
        write_host(host('C', "Games/hid.sys"), "h");
        // True only if the hidden attribute was set and the host file really carries it. With a
        // null buffer and size 0, getxattr returns the length of the value, here one byte, or -1
        // if there is none.
        m_xattr = set_attributes("C:\\GAMES\\HID.SYS", kAttrHidden) == 0 &&
                  getxattr(host('C', "Games/hid.sys").c_str(), "user.dos.attrib", nullptr, 0) == 1;
    }
    // Runs one search to its end and returns the names in the order found. If find_first fails,
    // the loop is skipped and the list is empty; first_error then tells the caller why.
    std::vector<std::string> list(const std::string& pattern, std::uint8_t attr,
                                  std::int16_t* first_error = nullptr) {
        std::vector<std::string> out;
        DirectorySearch s;
        SearchRecord r;
        std::int16_t e = s.find_first(pattern, attr, r);
        if (first_error) *first_error = e;
        while (e == 0) {
            out.push_back(r.name);
            e = s.find_next(r);
        }
        // A search has to end with kDosNoMoreFiles. The check is left out only when the caller
        // took a failing first_error, which it then judges itself.
        if (!first_error || *first_error == 0) {
            EXPECT_EQ(e, kDosNoMoreFiles);
        }
        return out;
    }
    bool m_xattr = false;
};

using Names = std::vector<std::string>;

TEST_F(Search, EveryNameWithoutHiddenOrDirectories) {
    Names expect = {"A very long name.dat", ".hidden-by-name", "A.EXE", "b.exe", "readme"};
    std::sort(expect.begin(), expect.end());
    // Without the stored attribute hid.sys is an ordinary file and is listed too, so the expected
    // names are sorted again around it.
    if (!m_xattr) {
        expect.push_back("hid.sys");
        std::sort(expect.begin(), expect.end());
    }
    EXPECT_EQ(list("C:\\GAMES\\*.*", kAttrArchive), expect);
}

TEST_F(Search, DirectoriesAndDotEntriesWhenAsked) {
    Names got = list("C:\\GAMES\\*.*", kAttrDirectory);
    // Stops the test here if the list is too short, as got[0] and got[1] are read next.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], ".");
    EXPECT_EQ(got[1], "..");
    EXPECT_NE(std::find(got.begin(), got.end(), "Sub"), got.end());
    // The root has no "." or "..".
    Names root = list("C:\\*.*", kAttrDirectory);
    EXPECT_EQ(root, Names({"Games"}));
}

TEST_F(Search, HiddenOnlyWhenAsked) {
    if (!m_xattr) GTEST_SKIP() << "file system without user extended attributes";
    EXPECT_EQ(list("C:\\GAMES\\*.SYS", 0), Names());
    EXPECT_EQ(list("C:\\GAMES\\*.SYS", kAttrHidden), Names({"hid.sys"}));
}

TEST_F(Search, PatternsAndRecords) {
    EXPECT_EQ(list("C:\\GAMES\\*.EXE", 0), Names({"A.EXE", "b.exe"}));
    // Covers a lower-case drive letter, forward slashes, and a pattern with an extension part
    // matching a name that has none.
    EXPECT_EQ(list("c:/games/README.*", 0), Names({"readme"}));
    // The next two patterns name no folder, so they find the files only through the current
    // directory of C.
    ASSERT_EQ(change_directory("C:\\GAMES"), 0);
    EXPECT_EQ(list("*.EXE", 0), Names({"A.EXE", "b.exe"}));
    EXPECT_EQ(list("C:*.EXE", 0), Names({"A.EXE", "b.exe"}));
    DirectorySearch s;
    SearchRecord r;
    ASSERT_EQ(s.find_first("C:\\GAMES\\B.EXE", 0, r), 0);
    EXPECT_EQ(r.name, "b.exe");
    EXPECT_EQ(r.size, 2u);
    EXPECT_EQ(r.attr, 0);
    EXPECT_NE(r.date, 0);
    EXPECT_EQ(s.find_next(r), kDosNoMoreFiles);
    // Asking again after the end gives the same error.
    EXPECT_EQ(s.find_next(r), kDosNoMoreFiles);
}

TEST_F(Search, Errors) {
    std::int16_t e = 0;
    list("C:\\NOPE\\*.*", 0, &e);
    EXPECT_EQ(e, kDosPathNotFound);
    list("Q:\\*.*", 0, &e);
    EXPECT_EQ(e, kDosPathNotFound);
    // A folder that exists but holds no match gives a different error from a missing folder or
    // drive.
    list("C:\\GAMES\\*.XYZ", 0, &e);
    EXPECT_EQ(e, kDosNoMoreFiles);
    list("C:\\GAMES\\*.*", kAttrVolume, &e);
    EXPECT_EQ(e, kDosNoMoreFiles);
    DirectorySearch s;
    SearchRecord r;
    // This search was never started with find_first.
    EXPECT_EQ(s.find_next(r), kDosNoMoreFiles);
}

TEST_F(Search, SizeAbove4GiBIsClamped) {
    int fd = open(host('C', "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The cast comes before the shift because 5 << 30 does not fit in a 32-bit int. The size is
    // 5368709127 bytes; cut to 32 bits it would read as 1073741831, a plausible but wrong size,
    // hence the clamp.
    ASSERT_EQ(ftruncate(fd, (std::int64_t(5) << 30) + 7), 0);  // sparse
    close(fd);
    DirectorySearch s;
    SearchRecord r;
    ASSERT_EQ(s.find_first("C:\\HUGE.BIN", 0, r), 0);
    EXPECT_EQ(r.size, 0xFFFFFFFFu);
    DosFile f;
    ASSERT_EQ(open_file("C:\\HUGE.BIN", OpenMode::read, f), 0);
    // Only the search record is clamped; the open file reports its full 64-bit size.
    EXPECT_EQ(f.size(), (std::int64_t(5) << 30) + 7);
}

// Entries are asked of relative to the open folder: a link reads as what it
// leads to, a dangling one as itself, as stat and lstat by path answered.
TEST_F(Search, LinksReadAsWhatTheyLeadTo) {
    namespace fs = std::filesystem;
    fs::create_symlink("readme", host('C', "Games/to-readme"));
    fs::create_symlink("Sub", host('C', "Games/to-sub"));
    fs::create_symlink("nowhere", host('C', "Games/dangling"));
    DirectorySearch s;
    SearchRecord r;
    ASSERT_EQ(s.find_first("C:\\GAMES\\TO-README", 0, r), 0);
    // The 7 bytes of "readme!", not the length of the link's own target text, which is 6.
    EXPECT_EQ(r.size, 7u);
    EXPECT_EQ(r.attr, 0);
    ASSERT_EQ(s.find_first("C:\\GAMES\\TO-SUB", kAttrDirectory, r), 0);
    EXPECT_EQ(r.attr, kAttrDirectory);
    // A link to a folder counts as a folder, so it is passed over unless directories are asked
    // for.
    EXPECT_EQ(s.find_first("C:\\GAMES\\TO-SUB", 0, r), kDosNoMoreFiles);
    ASSERT_EQ(s.find_first("C:\\GAMES\\DANGLING", 0, r), 0);
    EXPECT_EQ(r.name, "dangling");
}

TEST_F(Search, FolderEntriesWithTheirKinds) {
    namespace fs = std::filesystem;
    fs::create_symlink("readme", host('C', "Games/to-readme"));
    fs::create_symlink("Sub", host('C', "Games/to-sub"));
    fs::create_symlink("nowhere", host('C', "Games/dangling"));
    // A pipe is neither a regular file, a folder nor a link, so it has to come back as special.
    ASSERT_EQ(mkfifo(host('C', "Games/pipe").c_str(), 0600), 0);
    std::vector<FolderEntry> entries;
    ASSERT_EQ(list_folder_entries("C:\\GAMES", entries), kDosOk);
    struct Expected {
        const char* name;
        EntryKind kind;
    };
    // Byte order, as a search lists them; hidden ones too; no "." or "..".
    const Expected expected[] = {
        {".hidden-by-name", EntryKind::regular}, {"A very long name.dat", EntryKind::regular},
        {"A.EXE", EntryKind::regular},           {"Sub", EntryKind::directory},
        {"b.exe", EntryKind::regular},           {"dangling", EntryKind::symbolic_link},
        {"hid.sys", EntryKind::regular},         {"pipe", EntryKind::special},
        {"readme", EntryKind::regular},          {"to-readme", EntryKind::symbolic_link},
        {"to-sub", EntryKind::symbolic_link},
    };
    // The loop indexes expected by the position in entries, so the sizes must agree first.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].kind, expected[i].kind) << expected[i].name;
    }
    // The same folder named relative to the current directory, and the root.
    ASSERT_EQ(change_directory("C:\\GAMES"), 0);
    std::vector<FolderEntry> again;
    ASSERT_EQ(list_folder_entries("", again), kDosOk);
    EXPECT_EQ(again.size(), entries.size());
    ASSERT_EQ(list_folder_entries("C:\\", again), kDosOk);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, "Games");

    EXPECT_EQ(list_folder_entries("C:\\NOPE", again), kDosPathNotFound);
    // A regular file named as the folder gives the same error as a missing one.
    EXPECT_EQ(list_folder_entries("C:\\GAMES\\README", again), kDosPathNotFound);
    EXPECT_EQ(list_folder_entries("Q:\\", again), kDosPathNotFound);
    // The root listing above left "Games" in again, so this shows that failed calls do not leave
    // old entries behind.
    EXPECT_TRUE(again.empty());
}

}  // namespace
