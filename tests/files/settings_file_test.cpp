/*
 * Checks the settings reader and writer against real files on the fixture's drive. A test fills a
 * SettingsRecord, lets WriteSettingsFile turn it into TUVKPRO.INI, then compares the bytes or
 * reads the file back with ReadSettingsFile and compares records. Other tests put hand-made lines
 * or bytes in the file and state how the result differs from the defaults. The default record and
 * the default file text are the common yardsticks, so a changed default touches many tests. The
 * failure tests check the returned DOS code or exit code, and that what stood on the drive before
 * is still there.
 */
#include "files/settings_file.h"

#include <functional>

#include "drive_fixture.h"
#include "files/messages.h"
#include "shared/strings.h"

using files::SettingsRecord;
using namespace std::string_literals;

namespace {

// The complete file that the writer makes from an untouched record when there is no old file, in
// the writer's order. The home directory is a parameter because the ARJ, LHA and ZIP paths all
// default to it, while TamePath and CleanupPassword default to nothing.
std::vector<std::string> default_lines(const std::string& home) {
    return {"INIVersion=2.11",
            "",
            "[DELAYS]",
            "PrelogType=BOTH",
            "PrelogDelay=10",
            "",
            "[OPTIONS]",
            "NetworkMultitasker=AUTO",
            "UseAtomicLockFiles=YES",
            "AccurateFileSizeCalculation=LEVEL2",
            "ClusterSizeCalculation=AUTO",
            "ClusterSize=4096",
            "SortedExtraction=NO",
            "SubdirectoryDeletion=YES",
            "ARJPath=" + home,
            "ARJVersion=2.41",
            "LHAPath=" + home,
            "LHAVersion=2.13",
            "ZIPPath=" + home,
            "ZIPVersion=2.04G",
            "TamePath=",
            "CompressionSwap=DEFAULT",
            "CompressionTripPoint=400000",
            "WindowedCompression=YES",
            "DecompressionSwap=DEFAULT",
            "DecompressionTripPoint=400000",
            "WindowedDecompression=YES",
            "CleanupPassword=",
            "UseEMSForExecSwap=YES",
            "UseXMSForExecSwap=NO",
            "SwappingPriorityEMS=YES",
            "ManualSubdirectoryCreationUnderOS2=NO",
            "",
            "[VIDEO]",
            "ScreenWrites=AUTO",
            "ScanActivityIndicator=FILECOUNT",
            "UserInterface=BEGINNER"};
}

// Message boxes are recorded in m_boxes, one "title|text" string for each, so a test can count
// them and compare their words.
class SettingsFileTest : public BoxRecordingFixture {
  protected:
    // The record every expectation starts from. It needs m_home because three of the default paths
    // are the home directory itself.
    SettingsRecord defaults() const {
        SettingsRecord s;
        files::SetSettingsDefaults(s, m_home);
        return s;
    }
    // Replaces the whole settings file with the given lines and reads it into a fresh record, so
    // nothing from an earlier call in the same test can leak into the result.
    SettingsRecord read_lines(const std::vector<std::string>& lines) {
        put("TUVKPRO/TUVKPRO.INI", dos_text(lines));
        SettingsRecord s;
        files::ReadSettingsFile(s, m_home);
        return s;
    }
    // Adds no separator, so m_home has to end in a backslash already. This is the DOS name of the
    // same file that put and get reach as TUVKPRO/TUVKPRO.INI.
    std::string path() const { return m_home + "TUVKPRO.INI"; }
};

// No settings file exists yet, so the writer has no old lines to keep and must produce the full
// text by itself, blank lines and section headings included.
TEST_F(SettingsFileTest, DefaultsWriteTheDefaultFileByteForByte) {
    EXPECT_EQ(files::WriteSettingsFile(defaults(), path()), 0);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), dos_text(default_lines(m_home)));
}

// A missing file is not an error for the reader: it tells the user, fills the record with the
// defaults and leaves a default file behind for the next read.
TEST_F(SettingsFileTest, MissingFileShowsTheBoxOnceAndWritesTheDefaults) {
    SettingsRecord s;
    // A value the caller left in the record must not survive, which shows that the reader sets the
    // defaults itself and does not depend on a fresh record.
    s.TamePath = "LEFT OVER";
    files::ReadSettingsFile(s, m_home);
    EXPECT_EQ(s, defaults());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
              "Information|The file TUVKPRO.INI could not be found!  TVF Pro will create a new "
              "one for you.");
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), dos_text(default_lines(m_home)));

    files::ReadSettingsFile(s, m_home);  // now it exists: no second box
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(s, defaults());
}

// Every field away from its default; each enumeration through its words.
TEST_F(SettingsFileTest, WriteThenReadGivesTheSameRecord) {
    std::vector<SettingsRecord> records;
    // Bits 0 and 1 of variant drive the flags, so four rounds cover each combination of a pair.
    // For the prelog, 0 is neither flag, 1 is pause, 2 is delay and 3 is both.
    for (int variant = 0; variant < 4; ++variant) {
        SettingsRecord s = defaults();
        s.PauseDuringPrelog = variant & 1;
        s.DelayDuringPrelog = variant & 2;
        // The delay is kept as free text and not as a number, so "0 seconds" has to come back
        // unchanged.
        s.PrelogDelay = variant == 0 ? "5" : "0 seconds";
        s.ARJPath = "C:\\ARJ\\";
        s.LHAPath = "D:\\TOOLS\\LHA\\";
        s.ZIPPath = "C:";
        s.TamePath = variant == 0 ? "" : "C:\\TAME\\";
        s.ZIPVersion = variant == 0 ? files::ZipVersion::V1_1 : files::ZipVersion::V2_04G;
        s.NetworkMultitasker = static_cast<files::NetworkMultitasker>(variant % 3);
        s.UseAtomicLockFiles = variant & 1;
        s.SortedExtraction = !(variant & 1);
        s.SubdirectoryDeletion = variant & 2;
        s.WindowedCompression = !(variant & 2);
        s.WindowedDecompression = variant & 1;
        s.ClusterSizeCalculation = static_cast<files::ClusterSizeCalculation>(variant % 2);
        // The record holds a code and the file holds the size in bytes, doubling from 512: code 0
        // is 512, 1 is 1024, 3 is 4096 and 7 is 65536. The formula gives the odd codes 1, 3, 5 and
        // 7.
        s.ClusterSize = static_cast<std::uint8_t>(variant * 2 + 1);
        s.AccurateFileSizeCalculation = static_cast<files::AccurateFileSizeCalculation>(variant);
        s.CompressionSwap = static_cast<files::SwapPolicy>(variant);
        // Runs against the order of CompressionSwap, so the two fields differ in every round (0
        // and 3, 1 and 2, and so on) and a mix-up between their keys would show.
        s.DecompressionSwap = static_cast<files::SwapPolicy>(3 - variant);
        // Variant 0 takes the two ends of the 32-bit range. The lowest value is spelled as a
        // subtraction because 2147483648 does not fit an int, so negating that literal would not
        // give an int.
        s.CompressionTripPoint = variant == 0 ? -2147483647 - 1 : 123 * variant;
        s.DecompressionTripPoint = variant == 0 ? 2147483647 : -variant;
        // Lengths 0, 39, 78 and 117, all below the 119 characters that survive a round trip.
        s.CleanupPassword =
            variant == 0 ? "" : std::string(static_cast<std::size_t>(variant * 39), 'P');
        s.UseEMSForExecSwap = variant & 1;
        s.UseXMSForExecSwap = variant & 2;
        s.SwappingPriorityEMS = !(variant & 1);
        s.ManualSubdirectoryCreationUnderOS2 = !(variant & 2);
        s.ScreenWrites = static_cast<files::ScreenWrites>(variant % 3);
        s.ScanActivityIndicator = static_cast<files::ScanActivityIndicator>(variant % 3);
        s.UserInterface = static_cast<files::UserInterface>(variant % 3);
        records.push_back(s);
    }
    // Pins the two ends of the cluster size codes, 7 for 65536 and 0 for 512.
    records.back().ClusterSize = 7;
    records.front().ClusterSize = 0;
    records[1].ScreenWrites = files::ScreenWrites::AUTO;
    records[2].ScanActivityIndicator = files::ScanActivityIndicator::NONE;
    // The file of one record is still there when the next is written, so from the second round on
    // the writer must also replace old values, not just create a file.
    for (const SettingsRecord& written : records) {
        EXPECT_EQ(files::WriteSettingsFile(written, path()), 0);
        SettingsRecord read;
        files::ReadSettingsFile(read, m_home);
        EXPECT_EQ(read, written) << get("TUVKPRO/TUVKPRO.INI");
    }
    // Each read follows a successful write, so the reader never meets a missing file and has no
    // reason to show a box.
    EXPECT_TRUE(m_boxes.empty());
}

// These three fields live only in memory as far as reading goes: whatever the record held when it
// was written, a later read gives the defaults. Code that needs them must not expect them from the
// settings file.
TEST_F(SettingsFileTest, FieldsTheFileDoesNotCarryComeBackAsTheirDefaults) {
    SettingsRecord s = defaults();
    s.UseCustomTameBatchFile = true;
    s.ARJVersion = 7;
    s.LHAVersion = 9;
    EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
    SettingsRecord read;
    files::ReadSettingsFile(read, m_home);
    EXPECT_EQ(read, defaults());
}

// An enumeration field can hold a number without a word, for instance after a cast. The writer
// then uses the word of that field's default, so this record full of bad codes gives the same
// bytes as the default record.
TEST_F(SettingsFileTest, CodesOutsideTheirSetsAreWrittenAsTheFallbackWords) {
    SettingsRecord s = defaults();
    s.NetworkMultitasker = static_cast<files::NetworkMultitasker>(9);
    s.AccurateFileSizeCalculation = static_cast<files::AccurateFileSizeCalculation>(200);
    s.ClusterSizeCalculation = static_cast<files::ClusterSizeCalculation>(5);
    // The first code past the valid range of 0 to 7. It is written as 4096, the default size, and
    // not as the next doubling.
    s.ClusterSize = 8;
    s.ZIPVersion = static_cast<files::ZipVersion>(4);
    s.CompressionSwap = static_cast<files::SwapPolicy>(4);
    s.DecompressionSwap = static_cast<files::SwapPolicy>(255);
    s.ScreenWrites = static_cast<files::ScreenWrites>(3);
    s.ScanActivityIndicator = static_cast<files::ScanActivityIndicator>(3);
    s.UserInterface = static_cast<files::UserInterface>(3);
    EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), dos_text(default_lines(m_home)));
}

// Two independent flags share one key in the file, so each of the four combinations needs a word
// of its own.
TEST_F(SettingsFileTest, PrelogFlagsAreWrittenAsTheFourWords) {
    const struct {
        bool pause, delay;
        const char* line;
    } cases[] = {{false, false, "PrelogType=NONE"},
                 {false, true, "PrelogType=DELAY"},
                 {true, false, "PrelogType=PAUSE"},
                 {true, true, "PrelogType=BOTH"}};
    for (const auto& c : cases) {
        SettingsRecord s = defaults();
        s.PauseDuringPrelog = c.pause;
        s.DelayDuringPrelog = c.delay;
        EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
        // The line ends on both sides make this a whole-line match, so a longer word or a longer
        // key containing the text would not pass.
        EXPECT_NE(get("TUVKPRO/TUVKPRO.INI").find(std::string("\r\n") + c.line + "\r\n"),
                  std::string::npos)
            << c.line;
    }
}

// Reading rules: each case is a file's lines and what they change from the defaults.
TEST_F(SettingsFileTest, ReadingRules) {
    using Change = std::function<void(SettingsRecord&)>;
    // An empty change means the lines leave the defaults alone. Flags differ in how they treat odd
    // values: UseAtomicLockFiles goes off for anything but YES, even " YES" or nothing, while
    // SubdirectoryDeletion goes off only for NO. An unknown word gives the default again, even
    // after a good line: PrelogType=NONE followed by PrelogType= NONE ends as BOTH. An empty trip
    // point keeps its default, but text that is no decimal 32-bit number, such as ABC, 10H or
    // 2147483648, gives 0.
    const struct {
        std::vector<std::string> lines;
        // Applied to a copy of the defaults to build the expected record, so a case names only the
        // fields that should differ and the comparison still covers all the others.
        Change change;
    } cases[] = {
        {{"PrelogType=both"}, [](SettingsRecord&) {}},
        {{"PrelogType=pause"}, [](SettingsRecord& s) { s.DelayDuringPrelog = false; }},
        {{"PrelogType=Delay"}, [](SettingsRecord& s) { s.PauseDuringPrelog = false; }},
        {{"PrelogType=NONE"},
         [](SettingsRecord& s) { s.PauseDuringPrelog = s.DelayDuringPrelog = false; }},
        {{"PrelogType=NONE", "PrelogType= NONE"}, [](SettingsRecord&) {}},  // later line wins
        {{"PrelogType="}, [](SettingsRecord&) {}},
        {{"PrelogDelay=", "PrelogDelay="}, [](SettingsRecord&) {}},
        {{"PrelogDelay=abc "}, [](SettingsRecord& s) { s.PrelogDelay = "abc"; }},  // trimmed line
        {{"PrelogDelay=  7"}, [](SettingsRecord& s) { s.PrelogDelay = "  7"; }},
        {{"UseAtomicLockFiles=yes"}, [](SettingsRecord&) {}},
        {{"UseAtomicLockFiles= YES"}, [](SettingsRecord& s) { s.UseAtomicLockFiles = false; }},
        {{"UseAtomicLockFiles="}, [](SettingsRecord& s) { s.UseAtomicLockFiles = false; }},
        {{"SubdirectoryDeletion= NO"}, [](SettingsRecord&) {}},
        {{"SubdirectoryDeletion=no"}, [](SettingsRecord& s) { s.SubdirectoryDeletion = false; }},
        {{"SubdirectoryDeletion="}, [](SettingsRecord&) {}},
        {{"WindowedCompression=NO", "WindowedDecompression=No", "UseEMSForExecSwap=nO",
          "SwappingPriorityEMS=NO"},
         [](SettingsRecord& s) {
             // All four flags are on by default, so only a recognised NO can produce this result.
             // The spellings NO, No and nO show that letter case does not count.
             s.WindowedCompression = s.WindowedDecompression = false;
             s.UseEMSForExecSwap = s.SwappingPriorityEMS = false;
         }},
        {{"UseXMSForExecSwap=yes", "ManualSubdirectoryCreationUnderOS2=YES",
          "SortedExtraction=Yes"},
         [](SettingsRecord& s) {
             // These flags are off by default and need the full word YES in any letter case. The
             // next case shows that Y alone leaves the flag off.
             s.UseXMSForExecSwap = s.ManualSubdirectoryCreationUnderOS2 = true;
             s.SortedExtraction = true;
         }},
        {{"UseXMSForExecSwap=Y"}, [](SettingsRecord&) {}},
        {{"ClusterSize = 512"}, [](SettingsRecord&) {}},
        {{"ClusterSize=3000"}, [](SettingsRecord&) {}},
        {{"ClusterSize=512"}, [](SettingsRecord& s) { s.ClusterSize = 0; }},
        {{"ClusterSize=65536"}, [](SettingsRecord& s) { s.ClusterSize = 7; }},
        {{"ClusterSize=0512"}, [](SettingsRecord&) {}},
        {{"ClusterSizeCalculation=manual"},
         [](SettingsRecord& s) {
             s.ClusterSizeCalculation = files::ClusterSizeCalculation::MANUAL;
         }},
        {{"CompressionTripPoint="}, [](SettingsRecord&) {}},
        {{"CompressionTripPoint=ABC"}, [](SettingsRecord& s) { s.CompressionTripPoint = 0; }},
        {{"CompressionTripPoint=  -25"}, [](SettingsRecord& s) { s.CompressionTripPoint = -25; }},
        {{"DecompressionTripPoint=2147483648"},
         [](SettingsRecord& s) { s.DecompressionTripPoint = 0; }},
        {{"DecompressionTripPoint=10H"}, [](SettingsRecord& s) { s.DecompressionTripPoint = 0; }},
        {{"DecompressionTripPoint=-2147483648"},
         [](SettingsRecord& s) { s.DecompressionTripPoint = -2147483647 - 1; }},
        {{"ARJPath=c:\\arj\\"}, [](SettingsRecord& s) { s.ARJPath = "C:\\ARJ\\"; }},
        {{"ZIPPath=d:", "LHAPath="}, [](SettingsRecord& s) { s.ZIPPath = "D:"; }},
        {{"TamePath=c:\\tame\\"}, [](SettingsRecord& s) { s.TamePath = "C:\\TAME\\"; }},
        {{"ZIPVersion=1.1"}, [](SettingsRecord& s) { s.ZIPVersion = files::ZipVersion::V1_1; }},
        {{"ZIPVersion=1.10"}, [](SettingsRecord&) {}},
        {{"NetworkMultitasker=no"},
         [](SettingsRecord& s) { s.NetworkMultitasker = files::NetworkMultitasker::NO; }},
        {{"NetworkMultitasker=YES"},
         [](SettingsRecord& s) { s.NetworkMultitasker = files::NetworkMultitasker::YES; }},
        {{"NetworkMultitasker=MAYBE"}, [](SettingsRecord&) {}},
        {{"AccurateFileSizeCalculation=level4"},
         [](SettingsRecord& s) {
             // The highest level with a word. LEVEL5 in the next case is unknown and leaves the
             // default, LEVEL2.
             s.AccurateFileSizeCalculation = files::AccurateFileSizeCalculation::LEVEL4;
         }},
        {{"AccurateFileSizeCalculation=LEVEL5"}, [](SettingsRecord&) {}},
        {{"CompressionSwap=no", "DecompressionSwap=Auto"},
         [](SettingsRecord& s) {
             s.CompressionSwap = files::SwapPolicy::NO;
             s.DecompressionSwap = files::SwapPolicy::AUTO;
         }},
        {{"CompressionSwap=YES", "CompressionSwap=sometimes"}, [](SettingsRecord&) {}},
        {{"ScreenWrites=bios", "ScanActivityIndicator=twirlingbars", "UserInterface=advanced"},
         [](SettingsRecord& s) {
             s.ScreenWrites = files::ScreenWrites::BIOS;
             s.ScanActivityIndicator = files::ScanActivityIndicator::TWIRLINGBARS;
             s.UserInterface = files::UserInterface::ADVANCED;
         }},
        {{"ScreenWrites=Direct", "ScanActivityIndicator=none", "UserInterface=INTERMEDIATE"},
         [](SettingsRecord& s) {
             s.ScreenWrites = files::ScreenWrites::DIRECT;
             s.ScanActivityIndicator = files::ScanActivityIndicator::NONE;
             s.UserInterface = files::UserInterface::INTERMEDIATE;
         }},
        {{"UserInterface=EXPERT", "ScreenWrites=", "ScanActivityIndicator=COUNT"},
         [](SettingsRecord&) {}},
        // Keys only at position 1, spelled exactly; sections and order do not matter.
        {{"usexmsforexecswap=YES", " [VIDEO]", "x UseXMSForExecSwap=YES", "CrushPath=C:\\CRUSH\\",
          "Network=YES", "INIVersion=9", "ARJVersion=9.99"},
         [](SettingsRecord&) {}},
        {{"\tUseXMSForExecSwap=YES  "}, [](SettingsRecord& s) { s.UseXMSForExecSwap = true; }},
        {{"ClusterSizeCalculation=MANUAL", "ClusterSize=1024"},
         [](SettingsRecord& s) {
             // The calculation mode and the size are separate keys. Neither implies the other:
             // earlier cases change each one alone.
             s.ClusterSizeCalculation = files::ClusterSizeCalculation::MANUAL;
             // 1024 is one doubling of 512, hence code 1. Only the exact decimal text of a known
             // size counts, so 3000 and 0512 above keep the default.
             s.ClusterSize = 1;
         }},
    };
    for (const auto& c : cases) {
        SettingsRecord expected = defaults();
        c.change(expected);
        // The first line of the case is printed on failure, since the cases have no names.
        EXPECT_EQ(read_lines(c.lines), expected) << c.lines.front();
    }
}

// Section headings, blank lines and key order are for people: the reader finds a value by its key
// alone. Each key occurs once here, so the rule that a later line wins cannot affect the outcome.
TEST_F(SettingsFileTest, FileWithoutSectionsInAnotherOrderReadsAsTheWrittenOne) {
    SettingsRecord s = defaults();
    s.TamePath = "C:\\TAME\\";
    s.ScreenWrites = files::ScreenWrites::BIOS;
    s.CleanupPassword = "OPEN SESAME";
    EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
    std::string text = get("TUVKPRO/TUVKPRO.INI");
    std::vector<std::string> written;
    // Relies on the writer ending every line with CR LF. Without a final one, find would give
    // npos, and adding 2 to that wraps around to 1, so the loop would start over and never finish.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        // Inserting at the front reverses the order of the lines, and the test on the first
        // character drops the headings.
        if (!line.empty() && line[0] != '[') written.insert(written.begin(), line);
        at = end + 2;
    }
    SettingsRecord read = read_lines(written);
    EXPECT_EQ(read, s);
}

// Writing over an existing file edits it in place. Comments, unknown keys and lines whose value
// already agrees with the record keep their text and their position.
TEST_F(SettingsFileTest, LinesTheEditorDoesNotEditStayWhereTheyStand) {
    std::vector<std::string> lines = default_lines(m_home);
    // The insertions go from the back of the file to the front, so this index still counts lines
    // of the default file when it is used.
    lines.insert(lines.begin() + 10, "CrushPath=C:\\CRUSH\\");
    lines.insert(lines.begin() + 3, "DisableCompressionOutput=YES");
    lines.insert(lines.begin() + 3, "; a comment, kept");
    lines.push_back("Network=YES");
    lines.push_back("UseAtomicLockFiles=");  // the launcher reads it as on, the editor as off
    // The empty line at the end wins over the earlier UseAtomicLockFiles=YES, so the record has
    // the flag off. Writing that record back must still leave both lines as they are.
    SettingsRecord s = read_lines(lines);
    ASSERT_EQ(files::WriteSettingsFile(s, path()), 0);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), dos_text(lines));

    // A changed value replaces its own line only; a key the file lacks is
    // written beside its neighbour in the writer's order.
    s = read_lines(lines);
    s.TamePath = "C:\\TAME\\";
    s.SortedExtraction = true;
    std::vector<std::string> edited = lines;
    // Builds the expected text by changing just the two edited lines, so the comparison fails if
    // the writer touches or moves anything else.
    for (std::string& line : edited) {
        if (line.rfind("TamePath=", 0) == 0) line = "TamePath=C:\\TAME\\";
        if (line.rfind("SortedExtraction=", 0) == 0) line = "SortedExtraction=YES";
    }
    ASSERT_EQ(files::WriteSettingsFile(s, path()), 0);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), dos_text(edited));

    put("TUVKPRO/TUVKPRO.INI", dos_text({"[VIDEO]", "; only this", "ScreenWrites=BIOS"}));
    files::ReadSettingsFile(s, m_home);
    // Neither this key nor PrelogDelay is in the file. PrelogDelay comes before ScreenWrites in
    // the writer's order and goes in above it, even under [VIDEO], while ScanActivityIndicator
    // goes in below. Missing keys that still have their default are not added.
    s.ScanActivityIndicator = files::ScanActivityIndicator::NONE;
    s.PrelogDelay = "5";
    ASSERT_EQ(files::WriteSettingsFile(s, path()), 0);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"),
              dos_text({"[VIDEO]", "; only this", "PrelogDelay=5", "ScreenWrites=BIOS",
                        "ScanActivityIndicator=NONE"}));
}

TEST_F(SettingsFileTest, PasswordIsStoredScrambledWithTheKeySetting) {
    SettingsRecord s = defaults();
    s.CleanupPassword = "SECRET";
    EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
    const std::string text = get("TUVKPRO/TUVKPRO.INI");
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    const std::string stored = shared::ScrambleToHex("SECRET", shared::kBuiltInScrambleKey);
    // Two hexadecimal digits for each character, so the six letters of SECRET take 12.
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_NE(text.find("\r\nCleanupPassword=" + stored + "\r\n"), std::string::npos);

    // The stored form in lower-case digits reads the same.
    std::string lower;
    // The cast to unsigned char comes first because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (char c : stored) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(read_lines({"CleanupPassword=" + lower}).CleanupPassword, "SECRET");
    // An empty password line is passed over and does not clear the value, unlike most repeated
    // keys, where the later line wins.
    EXPECT_EQ(read_lines({"CleanupPassword=" + stored, "CleanupPassword="}).CleanupPassword,
              "SECRET");

    // Another key in the setting gives another stored form, read back with that key.
    setenv("TUVKPRO_SCRAMBLE_KEY", "ABCD-EFGHIJK", 1);
    EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI").find(stored), std::string::npos);
    SettingsRecord read;
    files::ReadSettingsFile(read, m_home);
    EXPECT_EQ(read.CleanupPassword, "SECRET");
}

// A stored form of 2n digits after "CleanupPassword=" must fit the 255
// characters a line is read with: 119 characters survive, longer ones are cut.
TEST_F(SettingsFileTest, LongestPasswordSurvivesARoundTripLongerOnesAreCut) {
    std::string password;
    // Cycles through the 90 characters from '!' to 'z', so neighbours differ and a cut or shift at
    // the wrong place changes the text.
    for (int i = 0; i < 200; ++i) password += static_cast<char>(' ' + 1 + i % 90);
    // The key with its equals sign takes 16 characters, which leaves 239 for digits. 119
    // characters need 238 and fit, while 120 need 240 and make a line of 256, one too many.
    for (std::size_t length : {118u, 119u, 120u, 127u, 200u}) {
        SettingsRecord s = defaults();
        s.CleanupPassword = password.substr(0, length);
        EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
        SettingsRecord read;
        files::ReadSettingsFile(read, m_home);
        EXPECT_EQ(read.CleanupPassword, password.substr(0, std::min<std::size_t>(length, 119)))
            << length;
    }
}

// Damaged input costs at most the values on the damaged lines. The reader still returns a full
// record, and good lines before or after the damage count.
TEST_F(SettingsFileTest, BadInputNeverStopsTheReader) {
    const std::string garbage = test_support::garbage_bytes(12345, 4000);
    const struct {
        const char* what;
        // A std::string, not a C string, because one case contains NUL bytes. Its literal carries
        // the s suffix, without which the text would end at the first NUL.
        std::string bytes;
        std::function<void(SettingsRecord&)> change;
    } cases[] = {
        {"long line",
         "UseXMSForExecSwap=YES" + std::string(400, 'x') + "\r\nSortedExtraction=YES\r\n",
         [](SettingsRecord& s) { s.SortedExtraction = true; }},
        {"long value cut at 255", "TamePath=" + std::string(300, 't') + "\r\n",
         [](SettingsRecord& s) { s.TamePath = std::string(255 - 9, 'T'); }},
        {"no line end", "ScreenWrites=BIOS",
         [](SettingsRecord& s) { s.ScreenWrites = files::ScreenWrites::BIOS; }},
        {"LF only", "ScreenWrites=BIOS\nSortedExtraction=YES\n",
         [](SettingsRecord& s) {
             s.ScreenWrites = files::ScreenWrites::BIOS;
             s.SortedExtraction = true;
         }},
        {"Ctrl-Z ends the file", "SortedExtraction=YES\r\n\x1aScreenWrites=BIOS\r\n",
         [](SettingsRecord& s) { s.SortedExtraction = true; }},
        {"empty file", "", [](SettingsRecord&) {}},
        {"binary garbage", garbage, [](SettingsRecord&) {}},
        {"NUL bytes", "SortedExtraction=YES\0\0\r\nScreenWrites=\0BIOS\r\n"s,
         [](SettingsRecord& s) { s.SortedExtraction = true; }},
        {"garbage in a value", "CompressionTripPoint=\xff\xfe\r\nClusterSize=\x80\r\n",
         [](SettingsRecord& s) { s.CompressionTripPoint = 0; }},
    };
    for (const auto& c : cases) {
        put("TUVKPRO/TUVKPRO.INI", c.bytes);
        SettingsRecord read;
        files::ReadSettingsFile(read, m_home);
        SettingsRecord expected = defaults();
        c.change(expected);
        EXPECT_EQ(read, expected) << c.what;
    }
    EXPECT_TRUE(m_boxes.empty());
}

using SettingsFileDeathTest = SettingsFileTest;

// A directory under the file's name is not treated as a missing file: the program ends with exit
// code 3. The read runs in a child process, where reaching exit(0) would fail the test.
TEST_F(SettingsFileDeathTest, SettingsFileThatIsADirectoryEndsWithARunTimeError) {
    std::filesystem::create_directory(host("TUVKPRO/TUVKPRO.INI"));
    EXPECT_EXIT(
        {
            SettingsRecord s;
            files::ReadSettingsFile(s, m_home);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(std::filesystem::is_directory(host("TUVKPRO/TUVKPRO.INI")));
    EXPECT_EQ(names_in("TUVKPRO").size(), 1u);
}

// The limit is set in the child process only, so the parent can go on writing files. The child
// passes the writer's result out as its exit code, and the parent then checks that the old bytes
// are the only thing left in the directory.
TEST_F(SettingsFileDeathTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    SettingsRecord s = defaults();
    s.TamePath = "C:\\OLD\\";
    EXPECT_EQ(files::WriteSettingsFile(s, path()), 0);
    const std::string old_bytes = get("TUVKPRO/TUVKPRO.INI");
    // A file-size limit makes the write fail even for root.
    EXPECT_EXIT(
        {
            limit_file_size(100);
            SettingsRecord changed = defaults();
            changed.TamePath = "C:\\NEW\\";
            std::exit(files::WriteSettingsFile(changed, path()));
        },
        ::testing::ExitedWithCode(platform::kDosWriteFault), "");
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), old_bytes);
    EXPECT_EQ(names_in("TUVKPRO"), std::vector<std::string>{"TUVKPRO.INI"});
}

// A plain file stands where the path needs a directory. The writer reports this by its return
// value and leaves that file as it was.
TEST_F(SettingsFileDeathTest, HomeDirectoryThatIsAFileAnswersPathNotFound) {
    put("NOTADIR", "x");
    EXPECT_EQ(files::WriteSettingsFile(defaults(), "C:\\NOTADIR\\TUVKPRO.INI"),
              platform::kDosPathNotFound);
    EXPECT_EQ(get("NOTADIR"), "x");
}

TEST_F(SettingsFileTest, ReadOnlyFileIsRefusedAndKept) {
    put("TUVKPRO/TUVKPRO.INI", "[OPTIONS]\r\nUserInterface=ADVANCED\r\n");
    // By default this call replaces the whole set of permission bits, so read permission for the
    // owner is all that remains.
    std::filesystem::permissions(host("TUVKPRO/TUVKPRO.INI"), std::filesystem::perms::owner_read);
    SettingsRecord s;
    files::ReadSettingsFile(s, m_home);
    s.TamePath = "C:\\NEW\\";
    EXPECT_EQ(files::WriteSettingsFile(s, path()), platform::kDosAccessDenied);
    EXPECT_EQ(get("TUVKPRO/TUVKPRO.INI"), "[OPTIONS]\r\nUserInterface=ADVANCED\r\n");
}

}  // namespace
