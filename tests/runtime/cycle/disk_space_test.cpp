// The disk-space check: the readings of the three archivers' listings, the
// whole check with scripted listing runs (captured, or drawn on the screen),
// the selective list files, and message 37 on a drive that really is small.
#include "disk_space.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archiver_fixture.h"
#include "listing_estimate.h"
#include "listing_fixtures.h"
#include "platform/files.h"
#include "platform/text_files.h"
#include "runtime_records.h"

namespace {

using archiver_test::ArchiverDrive;
using archiver_test::message_text;
using archiver_test::shown;
using listing_test::Archiver;
using listing_test::listing;
namespace fs = std::filesystem;

TEST(ListingEstimate, LevelOneIsTwoAndAHalfTimesTheArchive) {
    EXPECT_EQ(runtime::level1_estimate(1000), 2500);
    EXPECT_EQ(runtime::level1_estimate(1001), 2503);
    EXPECT_EQ(runtime::level1_estimate(0), 0);
    // Never wraps to a small figure.
    EXPECT_EQ(runtime::level1_estimate(1000000000), INT32_MAX);
}

// The figure is the listing's byte total plus 0.7 of a cluster for each file. Ten files with
// 4096-byte clusters add 10 x 4096 x 0.7 = 28672 to their 10000 bytes.
TEST(ListingEstimate, TotalsAddSeventyPercentOfAClusterPerFile) {
    const std::vector<long long> ten(10, 1000);  // 10 files, 10000 bytes
    for (Archiver a : {Archiver::arj, Archiver::lha, Archiver::pkunzip}) {
        // Starts at -1, which no listing yields, so a reader that returned true without storing a
        // figure would fail the comparison.
        std::int32_t estimate = -1;
        ASSERT_TRUE(runtime::estimate_from_totals(listing(a, ten), 4096, estimate));
        EXPECT_EQ(estimate, 10000 + 28672) << int(a);
        // Rounded half away from zero: 3 files x 1000 x 0.7 = 2100, 1 x 5 x 0.7 = 3.5.
        ASSERT_TRUE(runtime::estimate_from_totals(listing(a, {7}), 5, estimate));
        EXPECT_EQ(estimate, 7 + 4) << int(a);
        // The third argument false makes a listing without its marker lines; the reader must then
        // report failure, which is what lets the check fall back to level 1.
        EXPECT_FALSE(runtime::estimate_from_totals(listing(a, ten, false), 4096, estimate));
    }
    // A later totals line replaces an earlier one.
    std::vector<std::string> twice = listing(Archiver::arj, {100});
    // The second listing has two files, so 2 x 100 x 0.7 = 140 is added to its 10000 bytes.
    // Summing both listings would give 10100 + 210 instead.
    for (const std::string& l : listing(Archiver::arj, {5000, 5000})) twice.push_back(l);
    std::int32_t estimate = 0;
    ASSERT_TRUE(runtime::estimate_from_totals(twice, 100, estimate));
    EXPECT_EQ(estimate, 10000 + 140);
}

// Each size is rounded up by itself: 4096 fills one cluster exactly, 4097 needs two (8192), an
// empty file takes none, and a single byte takes a whole one.
TEST(ListingEstimate, FileLinesRoundEachFileUpToWholeClusters) {
    const std::vector<long long> sizes{4096, 4097, 0, 1};
    for (Archiver a : {Archiver::arj, Archiver::lha, Archiver::pkunzip}) {
        int steps = 0;
        std::int32_t estimate = -1;
        const std::vector<std::string> lines = listing(a, sizes);
        // The last argument is a callback run as the lines are read. Further down it is passed as
        // nullptr, so it is optional.
        ASSERT_TRUE(runtime::estimate_from_file_lines(lines, 4096, estimate, [&] { ++steps; }));
        EXPECT_EQ(estimate, 4096 + 8192 + 0 + 4096) << int(a);
        // One step per line up to and with the totals line, where reading stops.
        EXPECT_EQ(steps, static_cast<int>(lines.size()) - 1) << int(a);
        // A cluster size of 0 counts each file's own bytes.
        ASSERT_TRUE(runtime::estimate_from_file_lines(lines, 0, estimate, nullptr));
        // With no cluster to round to, the sizes are simply added: 4096 + 4097 + 0 + 1 = 8194.
        EXPECT_EQ(estimate, 8194) << int(a);
        EXPECT_FALSE(
            runtime::estimate_from_file_lines(listing(a, sizes, false), 4096, estimate, nullptr));
    }
}

// The whole check in a child; it prints what it found to its standard output
// (the fixture's stdout.txt) when it returns.
class DiskSpaceCheck : public ArchiverDrive {
  protected:
    void put_archive(const std::string& name, std::size_t size) {
        fs::create_directories(c() / "ARC");
        std::ofstream(c() / "ARC" / name, std::ios::binary) << std::string(size, 'a');
    }
    std::string printed() const { return test_support::read_file(m_root / "stdout.txt"); }

    // Runs CheckDiskSpace in the child with 4096-byte clusters and no swapping. `more` is called
    // after these defaults and before the check, so it can override any of them. Exit code 7 means
    // the check returned; a check that ends the run never reaches the printing below.
    kit_test::ChildRun check(std::uint8_t type, const std::string& level,
                             const std::function<void(runtime::RunState&)>& more = nullptr,
                             const std::string& keys = "") {
        return run(keys, [&] {
            runtime::RunState& s = runtime::run_state();
            s.info.CompressionType = type;
            s.settings.AccurateFileSizeCalculation = level;
            s.settings.DecompressionSwap = runtime::kSwapNo;
            s.settings_numbers.ClusterSize = 4096;
            if (more) more(s);
            const std::int32_t free_bytes = runtime::CheckDiskSpace();
            std::printf("needed %d available %d free %d\n", s.DiskSpaceNeeded, s.DiskSpaceAvailable,
                        free_bytes);
            // The home directory is listed right after the check, still in the child, for
            // expect_clean_home to judge.
            for (const auto& e : fs::directory_iterator(c() / "TUVKPRO")) {
                std::printf("home %s\n", e.path().filename().c_str());
            }
            // Pushes the buffered text into stdout.txt now, so that it does not depend on how the
            // child process ends.
            std::fflush(stdout);
            return 7;
        });
    }
    // Takes the number after the first "needed " of the child's output; std::stoll stops at the
    // blank behind it. -1 means that no such line was printed, which no case expects.
    std::int64_t needed() const {
        const std::string p = printed();
        const std::size_t at = p.find("needed ");
        return at == std::string::npos ? -1 : std::stoll(p.substr(at + 7));
    }
    // Only the message library is left in the home directory: no listing or
    // captured output stays behind.
    void expect_clean_home() const {
        const std::string p = printed();
        EXPECT_NE(p.find("home ERRORS.OPL\n"), std::string::npos) << p;
        // The first and the last "home " are the same one only when exactly one entry was listed,
        // and the line above has shown it to be ERRORS.OPL.
        EXPECT_EQ(p.find("home "), p.rfind("home ")) << p;
    }
};

TEST_F(DiskSpaceCheck, LevelOneMeasuresTheFirstArchiveThatExists) {
    struct Case {
        std::uint8_t type;
        std::vector<std::pair<const char*, std::size_t>> archives;
        std::int64_t needed;
    };
    using namespace runtime;
    const Case cases[] = {
        {kTypeZip, {{"DEMO.ZIP", 1000}}, 2500},
        {kTypeZip, {{"DEMO.ZIP", 1001}}, 2503},
        // A leftover ARJ archive beside the ZIP archive is the one measured.
        {kTypeZip, {{"DEMO.ZIP", 1000}, {"DEMO.ARJ", 10}}, 25},
        // Without the archive of the program's own type nothing is checked.
        {kTypeZip, {{"DEMO.ARJ", 1000}}, 0},
        {kTypeLha, {{"DEMO.LZH", 400}}, 1000},
    };
    for (const Case& c : cases) {
        // Emptied before each case, or an archive left by the case before could be the one
        // measured. The loop variable c hides the fixture's c(), hence this->.
        fs::remove_all(this->c() / "ARC");
        fs::create_directories(this->c() / "ARC");
        for (const auto& [name, size] : c.archives) put_archive(name, size);
        const kit_test::ChildRun r = check(c.type, "LEVEL1");
        EXPECT_EQ(r.exit_code, 7) << r.error;
        EXPECT_EQ(needed(), c.needed) << c.archives.front().first;
    }
}

// Level 3 works from the totals: 9193 bytes plus 4 x 4096 x 0.7 = 11468.8, rounded to 11469. Level
// 4 works from the file lines: 4096 + 8192 + 0 + 4096 = 16384. The 40 small files add 40 x 4096 x
// 0.7 = 114688 to their 400 bytes.
TEST_F(DiskSpaceCheck, CapturedListingsAreReadAtLevelsThreeAndFour) {
    struct Case {
        Archiver archiver;
        std::uint8_t type;
        const char* program;
        const char* level;
        std::vector<long long> sizes;
        std::int64_t needed;
        const char* words;
    };
    using namespace runtime;
    const std::vector<long long> sizes{4096, 4097, 0, 1000};
    const Case cases[] = {
        {Archiver::arj, kTypeArj, "ARJ.EXE", "LEVEL3", sizes, 9193 + 11469,
         "ARJ.EXE l C:\\ARC\\DEMO.ARJ"},
        {Archiver::lha, kTypeLha, "LHA.EXE", "LEVEL4", sizes, 4096 + 8192 + 4096,
         "LHA.EXE l C:\\ARC\\DEMO.LZH"},
        {Archiver::pkunzip, kTypeZip, "PKUNZIP.EXE", "LEVEL4", sizes, 4096 + 8192 + 4096,
         "PKUNZIP.EXE -vb C:\\ARC\\DEMO.ZIP"},
        // Any other level text is level 4.
        {Archiver::pkunzip, kTypeZip, "PKUNZIP.EXE", "CAREFUL", sizes, 16384,
         "PKUNZIP.EXE -vb C:\\ARC\\DEMO.ZIP"},
        // A long listing is read from its last 240 bytes: the totals are there.
        {Archiver::arj, kTypeArj, "ARJ.EXE", "LEVEL3", std::vector<long long>(40, 10), 400 + 114688,
         "ARJ.EXE l"},
    };
    // Indexed by the Archiver value, so the order must stay that of the enum: arj, lha, pkunzip.
    const char* extension[] = {".ARJ", ".LZH", ".ZIP"};
    for (const Case& c : cases) {
        put_archive(std::string("DEMO") + extension[int(c.archiver)], 100);
        stand_in(c.program, "0", listing_test::text_of(listing(c.archiver, c.sizes)));
        fs::remove(log_path());
        const kit_test::ChildRun r = check(c.type, c.level);
        EXPECT_EQ(r.exit_code, 7) << r.error;
        EXPECT_EQ(needed(), c.needed) << c.program << " " << c.level;
        EXPECT_EQ(log().rfind(c.words, 0), 0u) << log();
        // The listing went to the file, not to the child's standard error.
        EXPECT_NE(r.error.find("to stderr"), std::string::npos);
        expect_clean_home();
    }
}

// Calls run() rather than check(), because the screen has to be examined in the child after
// CheckDiskSpace returns. The total is 1000 + 2000 + 30 = 3030 bytes plus 3 x 1000 x 0.7 = 2100.
TEST_F(DiskSpaceCheck, LevelTwoReadsTheListingOffTheScreen) {
    put_archive("DEMO.LZH", 100);
    stand_in("LHA.EXE", "0", listing_test::text_of(listing(Archiver::lha, {1000, 2000, 30})));
    const kit_test::ChildRun r = run("", [&] {
        runtime::RunState& s = runtime::run_state();
        s.info.CompressionType = runtime::kTypeLha;
        s.settings.AccurateFileSizeCalculation = "LEVEL2";
        s.settings.DecompressionSwap = runtime::kSwapNo;
        s.settings_numbers.ClusterSize = 1000;
        runtime::CheckDiskSpace();
        // The listing stands below the status box.
        const kit_test::Frame f = kit_test::current_screen();
        int col = 0, row = 0;
        // The line begins with "needed " so that needed() can read it too. Row 0 stands for a file
        // name not found, as screen rows count from 1.
        std::printf("needed %d row %d\n", s.DiskSpaceNeeded,
                    f.find("FILE0001.DAT", col, row) ? row : 0);
        std::fflush(stdout);
        return 7;
    });
    EXPECT_EQ(r.exit_code, 7) << r.error;
    EXPECT_EQ(needed(), 3030 + 2100);
    EXPECT_NE(printed().find(" row 10\n"), std::string::npos) << printed();
}

TEST_F(DiskSpaceCheck, AShortCapturedListingIsReadFromItsStart) {
    // Well under 240 bytes: the totals line is the listing's first line.
    put_archive("DEMO.LZH", 100);
    // Two files of 1000 bytes together: 2 x 4096 x 0.7 = 5734.4 is rounded down to 5734. A reader
    // that went back a fixed 240 bytes from the end would land before the start of this text.
    stand_in("LHA.EXE", "0",
             "--------------  --------  -------- ------ -------- --------\r\n"
             "       2 files      1000       600  60.0%\r\n");
    const kit_test::ChildRun r = check(runtime::kTypeLha, "LEVEL3");
    EXPECT_EQ(r.exit_code, 7) << r.error;
    EXPECT_EQ(needed(), 1000 + 5734);
}

// Q: is not in the drive map the fixture hands to the child, so its free space cannot be read.
// Enter answers the message box, and the run then ends with code 2.
TEST_F(DiskSpaceCheck, AProgramDriveThatCannotBeReadEndsTheRun) {
    put_archive("DEMO.ZIP", 100);
    const kit_test::ChildRun r = check(
        runtime::kTypeZip, "LEVEL1", [](runtime::RunState& s) { s.info.ProgramDrive = "Q:"; },
        "Enter");
    EXPECT_EQ(r.exit_code, 2);
    // The message is the last frame but one, since the last shows the screen at exit; the size is
    // asserted first because the index below would wrap with fewer than two frames.
    ASSERT_GE(r.frames.size(), 2u);
    EXPECT_TRUE(shown(r.frames[r.frames.size() - 2], message_text(11)));
}

// The listed files hold 110000 bytes, far from the expected 2500 = 1000 x 2.5, so this result can
// only come from the archive's own size.
TEST_F(DiskSpaceCheck, ListingsWithoutMarkerLinesFallBackToLevelOne) {
    for (const char* level : {"LEVEL2", "LEVEL3", "LEVEL4"}) {
        put_archive("DEMO.ZIP", 1000);
        stand_in("PKUNZIP.EXE", "0",
                 listing_test::text_of(listing(Archiver::pkunzip, {50000, 60000}, false)));
        const kit_test::ChildRun r = check(runtime::kTypeZip, level);
        EXPECT_EQ(r.exit_code, 7) << r.error;
        EXPECT_EQ(needed(), 2500) << level;
    }
    // Level 3 reads only the last 240 bytes: totals before them are not seen.
    std::vector<std::string> lines = listing(Archiver::arj, {7000});
    // Ten lines of 41 characters are over 400 bytes and push the totals line out of the part that
    // is read. Had it been seen, the figure would be 7000 + 2867.
    for (int i = 0; i < 10; ++i) lines.push_back("Trailing line of the archiver's own text.");
    put_archive("DEMO.ARJ", 1000);
    stand_in("ARJ.EXE", "0", listing_test::text_of(lines));
    EXPECT_EQ(check(runtime::kTypeArj, "LEVEL3").exit_code, 7);
    EXPECT_EQ(needed(), 2500);
}

// The list files are examined in the child after the check, which check() has no hook for, so
// run() is called directly. CheckDiskSpace itself chooses the two names and stores them in the run
// state's paths.
TEST_F(DiskSpaceCheck, SelectiveListsAreWrittenAndHandedToTheListing) {
    put_archive("DEMO.ZIP", 100);
    stand_in("PKUNZIP.EXE", "0", listing_test::text_of(listing(Archiver::pkunzip, {10})));
    const kit_test::ChildRun r = run("", [&] {
        runtime::RunState& s = runtime::run_state();
        s.info.CompressionType = runtime::kTypeZip;
        s.info.SelectiveExtraction = 1;
        s.info.SelectiveExclusion = 1;
        s.info.ExtractFile = {"*.EXE", "DATA\\*.*"};
        s.info.ExcludeFile = {"*.BAK"};
        s.settings.AccurateFileSizeCalculation = "LEVEL4";
        s.settings.DecompressionSwap = runtime::kSwapNo;
        runtime::CheckDiskSpace();
        for (const std::string* name : {&s.paths.ExtractionListName, &s.paths.ExclusionListName}) {
            std::uint8_t attr = 0;
            EXPECT_EQ(platform::get_attributes(*name, attr), platform::kDosOk);
            std::vector<std::string> lines;
            EXPECT_EQ(platform::read_text_lines(*name, lines), platform::kDosOk);
            std::printf("list %s attr %02x:", name->c_str(), attr);
            for (const std::string& l : lines) std::printf(" %s", l.c_str());
            std::printf("\n");
        }
        // Both vectors are expected to be empty by now: the check clears the entries once they are
        // in the files.
        std::printf("entries left %zu %zu\n", s.info.ExtractFile.size(), s.info.ExcludeFile.size());
        std::fflush(stdout);
        return 7;
    });
    ASSERT_EQ(r.exit_code, 7) << r.error;
    const std::string p = printed();
    // Attribute 03 is the DOS read-only bit (01) together with the hidden bit (02).
    EXPECT_NE(p.find(".SXF attr 03: *.EXE DATA\\*.*\n"), std::string::npos) << p;
    EXPECT_NE(p.find(".SCF attr 03: *.BAK\n"), std::string::npos) << p;
    EXPECT_NE(p.find("entries left 0 0"), std::string::npos) << p;
    // PKUNZIP's listing gets the two lists as the extraction will.
    const std::string l = log();
    // The blank before the @ matters: it keeps this search from matching the exclusion list, whose
    // @ follows "-x".
    const std::size_t sxf = l.find(" @C:\\TUVKPRO\\");
    const std::size_t scf = l.find(" -x@C:\\TUVKPRO\\");
    EXPECT_EQ(l.rfind("PKUNZIP.EXE -vb C:\\ARC\\DEMO.ZIP @C:\\TUVKPRO\\", 0), 0u) << l;
    EXPECT_NE(sxf, std::string::npos);
    EXPECT_NE(scf, std::string::npos);
    EXPECT_LT(sxf, scf);
}

// Each of these ends the run with code 2 instead of falling back to level 1, which is kept for
// listings that ran but could not be read.
TEST_F(DiskSpaceCheck, FailingListingsEndTheRun) {
    struct Case {
        std::uint8_t type;
        const char* program;  // the stand-in made, or none
        const char* code;
        int message;
    };
    using namespace runtime;
    const Case cases[] = {
        {kTypeArj, nullptr, "0", 3},          // ARJ not found
        {kTypeLha, nullptr, "0", 26},         // LHA not found
        {kTypeZip, nullptr, "0", 42},         // PKUNZIP not found
        {kTypeArj, "ARJ.EXE", "3", 62},       // the listing's exit code
        {kTypeZip, "PKUNZIP.EXE", "11", 77},  // never a question here
        {kTypeLha, "LHA.EXE", "INT", 0},      // stopped by Ctrl-C
    };
    // Indexed by the compression type's value; the empty entries are values that no case here
    // uses.
    const char* archive[] = {"", "DEMO.ARJ", "", "DEMO.LZH", "DEMO.ZIP"};
    for (const Case& c : cases) {
        fs::remove_all(this->c() / "BIN");
        fs::create_directories(this->c() / "BIN");
        if (c.program != nullptr) stand_in(c.program, c.code, "listing\n");
        put_archive(archive[c.type], 100);
        const kit_test::ChildRun r = check(c.type, "LEVEL4", nullptr, "Enter");
        EXPECT_EQ(r.exit_code, 2) << c.message;
        ASSERT_GE(r.frames.size(), 2u);
        EXPECT_TRUE(shown(r.frames[r.frames.size() - 2], message_text(c.message)))
            << "message " << c.message;
    }
}

// Works from the right, so that an inserted comma does not shift the places still to come: 1536000
// becomes 1536,000 and then 1,536,000. Expects n >= 0, as a minus sign would be counted as a
// digit.
std::string with_commas(std::int64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return digits;
}

// A drive that really lacks the room: a 1 MB tmpfs as the program's drive D:.
class SmallDrive : public DiskSpaceCheck {
  protected:
    void SetUp() override {
        DiskSpaceCheck::SetUp();
        m_small = m_root / "small";
        fs::create_directories(m_small);
        // Mounting needs rights that a test run may lack. A refusal is only noted in m_mounted,
        // and the test then skips itself instead of failing.
        if (::mount("tuvk-small", m_small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=1m,mode=0755") != 0) {
            m_mounted = false;
            return;
        }
        m_mounted = true;
    }
    void TearDown() override {
        // Unmounted before the base class deletes the scratch tree, because a directory that is
        // still a mount point cannot be removed.
        if (m_mounted) ::umount(m_small.c_str());
        DiskSpaceCheck::TearDown();
    }
    fs::path m_small;
    bool m_mounted = false;
};

TEST_F(SmallDrive, MessageThirtySevenWhenTheProgramDriveIsTooSmall) {
    if (!m_mounted) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights); "
                        "the real-drive check of message 37 is skipped";
    }
    fs::create_directories(m_small / "GAMES" / "DEMO");
    // Must be set before check(), as drives() builds the child's drive map from it at each run.
    // Only the program's drive moves to D:; the archive stays on C: and takes none of the small
    // drive's room.
    m_more_drives = ";D=" + m_small.string();
    const auto on_small_drive = [](runtime::RunState& s) { s.info.ProgramDrive = "D:"; };
    // 600 KB packed needs 1.5 MB: more than the 1 MB drive has.
    put_archive("DEMO.ZIP", 600 * 1024);
    // The free space is taken from the host before the launcher runs and compared with what the
    // launcher itself reports, so the test does not depend on how much of the 1 MB the file system
    // keeps for itself.
    struct statvfs fs_info {};
    ASSERT_EQ(::statvfs(m_small.c_str(), &fs_info), 0);
    const std::int64_t free_bytes =
        static_cast<std::int64_t>(fs_info.f_bavail) * static_cast<std::int64_t>(fs_info.f_frsize);
    // 600 x 1024 = 614400 bytes x 2.5 = 1536000, against a drive of 1048576 bytes.
    const kit_test::ChildRun big = check(runtime::kTypeZip, "LEVEL1", on_small_drive, "Enter");
    EXPECT_EQ(big.exit_code, 2);
    ASSERT_GE(big.frames.size(), 2u);
    const kit_test::Frame& box = big.frames[big.frames.size() - 2];
    EXPECT_TRUE(shown(box, "approximately 1,536,000 bytes")) << archiver_test::screen_words(box);
    EXPECT_TRUE(shown(box, "There are currently " + with_commas(free_bytes) + " bytes available."))
        << archiver_test::screen_words(box);
    // 200 KB packed needs 500 KB, which fits.
    put_archive("DEMO.ZIP", 200 * 1024);
    const kit_test::ChildRun fits = check(runtime::kTypeZip, "LEVEL1", on_small_drive);
    EXPECT_EQ(fits.exit_code, 7) << fits.error;
    EXPECT_EQ(needed(), 512000);
    const std::string p = printed();
    // The same free figure as before the first run is expected, so neither run may leave anything
    // on D:. The blank after the number makes sure that the whole number matches, not just its
    // first digits.
    EXPECT_NE(p.find("available " + std::to_string(free_bytes) + " "), std::string::npos) << p;
}

}  // namespace
