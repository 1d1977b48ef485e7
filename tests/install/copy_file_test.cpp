// Copying one file: what arrives, what a failure leaves behind, and the
// result and same-file codes the message depends on.

#include <sys/resource.h>

#include <csignal>

#include "install_fixture.h"

namespace install_test {
namespace {

using install::CopyOneFile;

// Runs CopyOneFile on scratch drives and checks its result code, its status byte, the bytes at the
// destination and whether a temporary file stays behind. One case runs in a child process under a
// file-size limit, and the last test feeds result and status pairs straight to ReportCopyError and
// reads the message from the logged screen. The helper matches the extension exactly, letter case
// included.
class CopyFileTest : public InstallFixture {
  protected:
    // Names in the directory that the installer's temporary files would have.
    std::vector<std::string> leftovers(const fs::path& dir) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() == "." + std::string(install::kTemporaryExtension))
                out.push_back(e.path().filename());
        }
        return out;
    }
};

TEST_F(CopyFileTest, CopyCarriesBytesDateAttributesAndTheExecuteBits) {
    const std::string bytes = test_support::garbage_bytes(3, 40000);  // more than one buffer
    write_file(c() / "SRC" / "PROG", bytes);
    fs::permissions(c() / "SRC" / "PROG", fs::perms::owner_exec, fs::perm_options::add);
    // Set after the bytes are written, since a later write would move the date. A copy that merely
    // kept its own creation time would then fail the comparison below.
    ASSERT_EQ(platform::set_file_date_time("C:\\SRC\\PROG", 0x2A21, 0x6000), 0);
    ASSERT_EQ(platform::set_attributes("C:\\SRC\\PROG", platform::kAttrHidden), 0);
    write_file(c() / "DST" / "PROG", "an older version");

    // A start value other than the expected code shows that CopyOneFile writes status on success
    // too.
    std::uint8_t status = 9;
    EXPECT_EQ(CopyOneFile("C:\\SRC\\PROG", "C:\\DST\\PROG", status), install::kCopied);
    EXPECT_EQ(status, install::kSameFileNone);
    EXPECT_EQ(read(c() / "DST" / "PROG"), bytes);
    std::uint16_t date = 0, time = 0;
    ASSERT_EQ(platform::get_file_date_time("C:\\DST\\PROG", date, time), 0);
    EXPECT_EQ(date, 0x2A21);
    EXPECT_EQ(time, 0x6000);
    std::uint8_t attr = 0;
    ASSERT_EQ(platform::get_attributes("C:\\DST\\PROG", attr), 0);
    EXPECT_EQ(attr & platform::kAttrHidden, platform::kAttrHidden);
    EXPECT_NE(fs::status(c() / "DST" / "PROG").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_TRUE(leftovers(c() / "DST").empty());
}

TEST_F(CopyFileTest, FailuresGiveTheirCodeAndLeaveTheDestinationAlone) {
    // Both drives map to one host directory, so C:\SRC\A.DAT and D:\SRC\A.DAT differ as text yet
    // are one file. Comparing the path strings alone would miss that.
    map_drives("C=" + c().string() + ";D=" + c().string());
    write_file(c() / "SRC" / "A.DAT", "new");
    write_file(c() / "DST" / "RO.DAT", "kept");
    fs::permissions(c() / "DST" / "RO.DAT", fs::perms::owner_read);
    struct Case {
        const char* what;
        const char* source;
        const char* destination;
        std::uint16_t result;
        std::uint8_t status;
    };
    // kSameFile covers more than identical files: it is also the result when attributes cannot be
    // read, and status then tells which side failed. Only kSameFile with kSameFileNone means
    // source and destination are the same file.
    const Case cases[] = {
        {"missing source", "C:\\SRC\\NONE.DAT", "C:\\DST\\NONE.DAT", install::kSameFile,
         install::kSourceAttributesUnread},
        {"a file onto itself", "C:\\SRC\\A.DAT", "C:\\SRC\\A.DAT", install::kSameFile,
         install::kSameFileNone},
        {"the same file through another drive", "C:\\SRC\\A.DAT", "D:\\SRC\\A.DAT",
         install::kSameFile, install::kSameFileNone},
        {"read-only destination", "C:\\SRC\\A.DAT", "C:\\DST\\RO.DAT",
         install::kDestinationNotCreated, install::kSameFileNone},
        {"missing destination directory", "C:\\SRC\\A.DAT", "C:\\NODIR\\A.DAT", install::kSameFile,
         install::kDestinationAttributesUnread},
        {"a directory as source", "C:\\SRC", "C:\\DST\\SRC", install::kSourceNotOpened,
         install::kSameFileNone},
    };
    for (const Case& k : cases) {
        // Fresh for each case, so a code left by the previous one cannot pass.
        std::uint8_t status = 9;
        EXPECT_EQ(CopyOneFile(k.source, k.destination, status), k.result) << k.what;
        EXPECT_EQ(status, k.status) << k.what;
    }
    // Copying A.DAT onto itself must not truncate it.
    EXPECT_EQ(read(c() / "SRC" / "A.DAT"), "new");
    EXPECT_EQ(read(c() / "DST" / "RO.DAT"), "kept");
    EXPECT_TRUE(leftovers(c() / "DST").empty());
    EXPECT_TRUE(leftovers(c() / "SRC").empty());
}

TEST_F(CopyFileTest, FullDiskKeepsTheOldFileWholeAndRemovesThePartialCopy) {
    // A file-size limit stands in for a full disk: writes past it fail.
    write_file(c() / "SRC" / "BIG.DAT", test_support::garbage_bytes(5, 300000));
    write_file(c() / "DST" / "BIG.DAT", "the installed version");
    // The limit and the ignored signal would otherwise last into later tests; the child takes both
    // with it and hands back the copy's result as its exit code.
    const kit_test::ChildRun run = kit_test::run_child(
        "",
        [] {
            // By default this signal ends the process at the limit. Ignored, it lets the write
            // fail with an error that CopyOneFile can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // 100000 of the 300000 bytes fit, so the failure comes with a partial copy already
            // written.
            const rlimit limit{100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::uint8_t status = 0;
            return static_cast<int>(CopyOneFile("C:\\SRC\\BIG.DAT", "C:\\DST\\BIG.DAT", status));
        },
        m_drives);
    EXPECT_EQ(run.exit_code, install::kWriteError) << run.error;
    EXPECT_EQ(read(c() / "DST" / "BIG.DAT"), "the installed version");
    EXPECT_TRUE(leftovers(c() / "DST").empty());
}

TEST_F(CopyFileTest, ReportNamesTheFileAndTheFault) {
    struct Case {
        std::uint16_t result;
        std::uint8_t status;
        const char* text;
    };
    // With result 99 the status picks the text; results 1 to 7 are tried with status 0 and each
    // has its own text.
    const Case cases[] = {
        {99, 1, "The file C:\\S.DAT does not exist!"},
        {99, 2, "The file C:\\D.DAT does not exist!"},
        {99, 3, "The attributes for the file C:\\D.DAT could not be set or retrieved."},
        {99, 0, "An unknown error has occurred while copying the file C:\\S.DAT to C:\\D.DAT."},
        {1, 0, "Unable to open the file C:\\S.DAT."},
        {2, 0, "Unable to open the file C:\\D.DAT."},
        {3, 0, "Error reading from the file C:\\S.DAT."},
        {4, 0, "Error writing to the file C:\\D.DAT.  The disk may be full."},
        {5, 0, "Error getting the date/time stamp from the file C:\\S.DAT."},
        {6, 0, "Error setting the date/time stamp for the file C:\\D.DAT."},
        {7, 0, "Error closing the file C:\\D.DAT."},
    };
    for (const Case& k : cases) {
        // Restarting the script before each call gives the box its Enter and keeps earlier cases'
        // screens out of frames().
        keys("Enter");
        install::ReportCopyError("C:\\S.DAT", "C:\\D.DAT", k.result, k.status);
        const auto shown_frames = frames();
        ASSERT_FALSE(shown_frames.empty()) << k.text;
        // The box wraps at 63 columns: join its rows' words.
        std::string words;
        for (int r = 1; r <= 25; ++r) {
            std::string row = shown_frames.back().row(r);
            for (char& ch : row) {
                // Frame characters become blanks. The cast matters where char is signed: 0xDB
                // would be negative there and never reach 0x80.
                if (static_cast<unsigned char>(ch) >= 0x80) ch = ' ';
            }
            // The added blank keeps a row's last word apart from the next row's first.
            words += row + " ";
        }
        // Both sides are squeezed, so padding, wrapping and the double blank before "The disk may
        // be full." do not affect the match.
        const std::string squeezed = test_support::squeeze_blanks(words);
        EXPECT_NE(squeezed.find(test_support::squeeze_blanks(k.text)), std::string::npos)
            << k.text << "\n"
            << squeezed;
    }
    // An empty script clears the log, so any frame found afterwards comes from this call.
    keys("");
    install::ReportCopyError("C:\\S.DAT", "C:\\D.DAT", 0, 0);
    EXPECT_TRUE(frames().empty()) << "a copy that worked shows nothing";
}

}  // namespace
}  // namespace install_test
