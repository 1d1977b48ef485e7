// Which product a source directory holds, from its INSTALL.REF, and the
// header the start screen shows for it.

#include <array>

#include "install_fixture.h"

namespace install_test {
namespace {

using install::InstallerState;
using install::kGenericMode;

// Writes an INSTALL.REF into a scratch source directory, runs detection on it, and compares the
// chosen row index with the expected one. Detection leaves its result in the state's ProductIndex,
// which LoadProductTable then turns into the directory, file list and flags that ShowProductHeader
// draws from. The detection tests swap in a two-row table, while the header test keeps the state's
// own table and reads the drawn text back from the screen.
constexpr std::array kFiles{install::ProductFile{"A.EXE"}, install::ProductFile{"B.DAT"}};
// Two products, so that "the last matching section wins" can be seen.
constexpr std::array kTwoProducts{
    install::ProductRow{"Tuvik PRO", "Tuvik Pro", "C:\\TUVKPRO", "TUVKPRO.INI",
                        "SET TUVKPRO=", kFiles, true},
    install::ProductRow{"Other", "Other Product", "C:\\OTHER", "OTHER.CFG", "SET OTHER=", kFiles,
                        false},
};

class DetectionTest : public InstallFixture {
  protected:
    // A null pointer means no INSTALL.REF is written, whereas an empty string gives an existing
    // file of zero bytes; the tests need both cases. The directory is made either way, so only the
    // file can be missing.
    InstallerState state_for(const std::string* reference) {
        fs::create_directories(c() / "SRC");
        if (reference != nullptr) write_file(c() / "SRC" / "INSTALL.REF", *reference);
        InstallerState state;
        state.table = kTwoProducts;
        state.SourcePath = "C:\\SRC\\";
        return state;
    }
};

TEST_F(DetectionTest, SectionLinesSelectTheirRow) {
    struct Case {
        const char* what;
        std::string reference;
        int expected;
    };
    // Expected values are indexes into kTwoProducts. In the Ctrl-Z case, reading on past the \x1A
    // would let [Tuvik PRO] match last and give 0 instead of 1.
    const Case cases[] = {
        {"key in lower case, blanks around", "  [tuvik pro]  \r\n", 0},
        {"a word after the bracket", "[Tuvik PRO] setup\r\n", kGenericMode},
        {"two known sections: the second", "[Tuvik PRO]\r\nFiles=10\r\n[OTHER]\r\n", 1},
        {"only unknown sections", "[Setup]\r\n[Disk 1]\r\n", kGenericMode},
        {"LF line ends, no end of line", "; comment\n[Other]", 1},
        {"text after Ctrl-Z is not read", "[Other]\r\n\x1A[Tuvik PRO]\r\n", 1},
        {"empty file", "", kGenericMode},
    };
    // Each pass overwrites the same INSTALL.REF. The loop's c hides the fixture's c() here, but
    // not inside state_for.
    for (const Case& c : cases) {
        InstallerState state = state_for(&c.reference);
        state.ProductIndex = 0;  // a product an earlier source selected
        install::DetectProduct(state);
        EXPECT_EQ(state.ProductIndex, c.expected) << c.what;
    }
}

TEST_F(DetectionTest, NoReferenceFileIsGenericMode) {
    InstallerState state = state_for(nullptr);
    // Starts from a valid row, so the generic result must come from detection resetting the index.
    state.ProductIndex = 1;
    install::DetectProduct(state);
    // Must follow DetectProduct, because the defaults checked below depend on the index it leaves.
    install::LoadProductTable(state);
    EXPECT_EQ(state.ProductIndex, kGenericMode);
    EXPECT_EQ(state.DefaultDirectory, "C:\\SHARE");
    EXPECT_TRUE(state.ProductFiles.empty());
    EXPECT_FALSE(state.HasSetLine);
}

TEST_F(DetectionTest, DamagedFileIsReportedAndGivesGenericMode) {
    // Binary bytes in the file, and a file nobody may read.
    const std::string damaged =
        "[Tuvik PRO]\r\n" + std::string("\0\x01\x02", 3) + test_support::garbage_bytes(7, 500);
    // Queued before detection runs, since the damage message is answered from these scripted keys.
    keys("Enter");
    InstallerState state = state_for(&damaged);
    install::DetectProduct(state);
    // The valid section stands ahead of the binary bytes, so a match already found must be dropped
    // too.
    EXPECT_EQ(state.ProductIndex, kGenericMode);
    EXPECT_TRUE(shown("is damaged.")) << "no message for a damaged file";
}

TEST_F(DetectionTest, UnreadableFileIsReportedAndGivesGenericMode) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file: the unreadable case needs a user";
    keys("Enter");
    const std::string good = "[Tuvik PRO]\r\n";
    InstallerState state = state_for(&good);
    // Permissions go only after state_for has written the file. Its content would select row 0 if
    // it were read.
    fs::permissions(c() / "SRC" / "INSTALL.REF", fs::perms::none);
    install::DetectProduct(state);
    EXPECT_EQ(state.ProductIndex, kGenericMode);
    EXPECT_TRUE(shown("could not be read.")) << "no message for an unreadable file";
}

TEST_F(DetectionTest, HeaderShowsNameAndFileCountOrTheGenericLine) {
    InstallerState state;
    install::InitInstallWindows(state);
    install::ShowInstallScreen(state);
    state.ProductIndex = 0;  // the built-in table's own row
    install::LoadProductTable(state);
    install::ShowProductHeader(state);
    const kit_test::Frame screen = kit_test::current_screen();
    const std::string count =
        "Total Files: " + std::to_string(install::ProductTable()[0].files.size());
    // Rows 10 and 11 of the title panel, whose interior starts at row 3.
    EXPECT_NE(screen.row(12).find("Installing: Tuvik Pro"), std::string::npos) << screen.row(12);
    // Panel row 11 counted from screen row 3 is 3 + 11 - 1 = 13.
    EXPECT_NE(screen.row(13).find(count), std::string::npos) << screen.row(13);
    int col = 0, row = 0;
    ASSERT_TRUE(screen.find("Installing: Tuvik Pro", col, row));
    EXPECT_EQ(screen.at(col, row), 0x1E);

    // Redraws over the product header without clearing the screen first, so the checks below also
    // show that the old text is gone.
    state.ProductIndex = kGenericMode;
    install::LoadProductTable(state);
    install::ShowProductHeader(state);
    const kit_test::Frame generic = kit_test::current_screen();
    EXPECT_FALSE(generic.contains("Installing: "));
    EXPECT_NE(generic.row(13).find("Installing A New Shareware Program"), std::string::npos);
}

}  // namespace
}  // namespace install_test
