// The launcher's reading rules for TUVKPRO.INI and information files, and the
// order of the information-file checks, as tables of cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "information_reading.h"
#include "key_values.h"
#include "settings_reading.h"

namespace runtime {
namespace {

// Checks how text lines become settings and information records, through tables of cases and
// expected fields. Two helpers follow the same path: each line is applied in order to one record,
// then a finishing call completes that record. For information lines the finishing call also
// returns a message number, 0 when every check passed. A number that cannot be read leaves the
// position of the failure as its value: "12a" gives 3, and "2147483648" gives 10, the digit that
// passes the 32-bit limit. Later tests rely on this.
TEST(TextToNumber, ConvertsAsTheKitDoes) {
    struct Case {
        const char* text;
        std::int64_t value;
        bool ok;
    } cases[] = {
        {"4096", 4096, true}, {"-12", -12, true}, {"1AH", 26, true},  {"ffh", 255, true},
        {"0x10", 16, true},   {"0X1f", 31, true}, {"12  ", 12, true}, {"H", 1, false},
        {"12a", 3, false},    {"", 1, false},     {"0x", 2, false},   {"2147483648", 10, false},
    };
    for (const Case& c : cases) {
        std::int64_t v = 0;
        EXPECT_EQ(text_to_number_checked(c.text, INT32_MIN, INT32_MAX, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

// Applies the lines in order to one record, so a repeated key ends with its last value. The
// numeric settings land in n, which the caller owns and checks beside the returned record.
RuntimeSettings read_settings(const std::vector<std::string>& lines, SettingsNumbers& n) {
    RuntimeSettings s;
    for (const std::string& line : lines) apply_settings_line(s, n, line);
    // Runs only after the last line. The directory passed here is what the archiver paths without
    // a line of their own are expected to hold.
    finish_settings(s, "C:\\TUVKPRO\\");
    return s;
}

TEST(SettingsRules, ValuesFollowTheirKeysRules) {
    SettingsNumbers n;
    const RuntimeSettings s = read_settings(
        {
            "[OPTIONS]",
            "PrelogType= NONE",        // blank after "=": any other text, BOTH
            "UseXMSForExecSwap=",      // empty: on
            "SortedExtraction=",       // empty: off
            "zippath=d:\\zip",         // wrong case: ignored
            "ZIPPath=d:\\tools\\zip",  // upper-cased, backslash added
            "ARJPath=D:",              // bare drive stays
            "ClusterSize=-2048",       // absolute value
            "CompressionTripPoint=",   // empty gives 0
            "DecompressionTripPoint=1000H",
            "NetworkMultitasker=yes",
            "NetworkMultitasker=no",  // later line wins
            "CompressionSwap=Auto",
            "DecompressionSwap=maybe",
            "SubdirectoryDeletion=",  // empty: kept
            "UseAtomicLockFiles=no",
            "ScanActivityIndicator=twirlingbars",
            "PrelogDelay=-7",
        },
        n);
    EXPECT_EQ(s.PrelogType, kPrelogBoth);
    EXPECT_EQ(n.UseXMSForExecSwap, 1);
    EXPECT_EQ(s.SortedExtraction, 0);
    // Only the correctly spelled ZIPPath line counts, so D:\ZIP from the earlier line must not
    // appear.
    EXPECT_EQ(s.ZIPPath, "D:\\TOOLS\\ZIP\\");
    EXPECT_EQ(s.ARJPath, "D:");
    EXPECT_EQ(s.LHAPath, "C:\\TUVKPRO\\");
    EXPECT_EQ(s.CrushPath, "C:\\TUVKPRO\\");
    EXPECT_EQ(n.ClusterSize, 2048);
    EXPECT_EQ(n.CompressionTripPoint, 0);
    // The trailing H marks hexadecimal, so 1000H is 4096.
    EXPECT_EQ(n.DecompressionTripPoint, 0x1000);
    EXPECT_EQ(s.NetworkMultitasker, "NO");
    EXPECT_EQ(s.CompressionSwap, kSwapAuto);
    // "maybe" is no known choice and gives the default, while "Auto" above is matched without
    // regard to case.
    EXPECT_EQ(s.DecompressionSwap, kSwapDefault);
    EXPECT_EQ(s.SubdirectoryDeletion, 1);
    EXPECT_EQ(s.UseAtomicLockFiles, 0);
    EXPECT_EQ(s.ScanActivityIndicator, 2);
    EXPECT_EQ(n.PrelogDelay, 7);
    EXPECT_EQ(s.AccurateFileSizeCalculation, "LEVEL2");
}

// A minimal valid information file; cases add or replace lines.
std::vector<std::string> valid_lines() {
    return {"[TVF]", "ProgramDrive=c:", "ProgramDirectory=\\games\\demo", "ProgramName=demo.exe",
            "CompressedFileName=demo"};
}

// Keeps the whole run state beside the message, so a test can look at derived paths as well as at
// the result of the checks.
struct Read {
    RunState state;
    std::uint8_t message = 0;
};

// A cluster of 0 makes the drive query report failure; any other value is the size it reports for
// whatever drive is asked.
Read read_information(const std::vector<std::string>& lines, std::uint32_t cluster = 0) {
    Read r;
    // Must be set before finishing, because the signal file names are expected to start with this
    // path.
    r.state.paths.TUVKPROPath = "C:\\TUVKPRO\\";
    InformationReading reading;
    for (const std::string& line : lines) {
        apply_information_line(r.state.info, r.state.info_numbers, reading, line);
    }
    // The same reading object has gone through all the lines, and finishing needs it together with
    // the filled state.
    r.message = finish_information(r.state, reading, [cluster](char, std::uint32_t& bytes) {
        bytes = cluster;
        return cluster != 0;
    });
    return r;
}

// Most cases break more than one rule, so the number shows which check comes first. The third has
// no program name and a refused directory, and must give 33, not 16. The last shows that a
// directory below \DOS is accepted although \DOS itself is not.
TEST(InformationRules, ChecksStopAtTheFirstFailureInOrder) {
    struct Case {
        std::vector<std::string> lines;
        std::uint8_t message;
    } cases[] = {
        {{"ProgramDirectory=\\DOS"}, 32},  // no drive comes before everything else
        {{"ProgramDrive=C:", "ProgramName=X.EXE"}, 31},
        {{"ProgramDrive=C:", "ProgramDirectory=\\DOS"}, 33},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X.EXE"}, 39},
        {{"ProgramDrive=C:", "ProgramDirectory=\\dos", "ProgramName=X", "CompressedFileName=X",
          "SelectiveExtraction=yes", "SelectiveExclusion=YES"},
         36},
        {{"ProgramDrive=C:", "ProgramDirectory=\\dos", "ProgramName=X", "CompressedFileName=X",
          "SelectiveExclusion=YES", "ExcludeFile="},
         35},
        {{"ProgramDrive=C:", "ProgramDirectory=\\dos", "ProgramName=X", "CompressedFileName=X",
          "ProgramParentDirectory=\\BIN", "ProgramParentDrive=C:"},
         16},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "ProgramParentDirectory=\\bin", "ProgramParentDrive=C:", "CompressedFileDrive=a:"},
         15},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "CompressedFileDrive=A:", "CompressedFileDirectory=\\", "CompressionType=ARJ"},
         10},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "CompressedFileDrive=B:", "CompressedFileDirectory=\\", "CompressionType=zip"},
         0},
        {{"ProgramDrive=C:", "ProgramDirectory=\\DOS\\SUB", "ProgramName=X",
          "CompressedFileName=X"},
         0},
    };
    for (const Case& c : cases) {
        // The last line of the case labels a failure, so a case needs at least one line.
        EXPECT_EQ(read_information(c.lines).message, c.message) << c.lines.back();
    }
}

TEST(InformationRules, DerivesNamesPathsAndDefaults) {
    std::vector<std::string> lines = valid_lines();
    lines.insert(
        lines.end(),
        {"CompressedFileDrive=D:", "INCommand=echo one", "INCommand=echo two",
         "OUTCommand=echo out", "UseOUTCommands=NO", "ProgramConcurrentAccess=3",
         "Parameters=/Fast x", "CompressionType=intzip", "IntZipDeflateLevel=257",
         "IntZipMatchLength=289", "IntZipRepetitions=960", "ProgramSwap=", "ClusterSize=1"});
    const Read r = read_information(lines, 8192);
    // Stops here on a refusal, since the derived fields below are only expected after all checks
    // pass.
    ASSERT_EQ(r.message, 0);
    const RunState& s = r.state;
    EXPECT_EQ(s.paths.SignalBase, "C:\\TUVKPRO\\DEMO");
    EXPECT_EQ(s.paths.SelectiveSignalName, "C:\\TUVKPRO\\DEMO.SXT");
    // No parent directory was given, so the program's own directory is used, in upper case.
    EXPECT_EQ(s.info.ProgramParentDirectory, "\\GAMES\\DEMO");
    // Only the archive drive was given: both archive fields come from the parent.
    EXPECT_EQ(s.info.CompressedFileDrive, "C:");
    EXPECT_EQ(s.paths.ArchivePath, "C:\\GAMES\\DEMO\\DEMO");
    EXPECT_EQ(s.info.UseINCommands, 1);   // lines and no key line
    EXPECT_EQ(s.info.UseOUTCommands, 0);  // the key line decides
    // The limit is stored as one less than the number given: 3 becomes 2.
    EXPECT_EQ(s.info_numbers.ProgramUserLimit, 2);
    // Parameters keep their case, unlike the names and directories.
    EXPECT_EQ(s.info.Parameters, "/Fast x");
    // 257 and 289 are not kept as given but end as 1 and 4, while 960 below stays.
    EXPECT_EQ(s.info.IntZipDeflateLevel, 1);
    EXPECT_EQ(s.info.IntZipMatchLength, 4);
    EXPECT_EQ(s.info.IntZipRepetitions, 960);
    EXPECT_EQ(s.info.ProgramSwap, kSwapYes);  // empty value keeps the runtime's default
    EXPECT_EQ(s.settings.AccurateFileSizeCalculation, "LEVEL4");
    // The size reported by the drive query is expected here, not the 1 from the ClusterSize line.
    EXPECT_EQ(s.settings_numbers.ClusterSize, 8192);
}

TEST(InformationRules, RootArchiveDirectoryGetsNoSecondBackslash) {
    std::vector<std::string> lines = valid_lines();
    // With both drive and directory given, neither is replaced from the parent. The directory
    // already ends in a backslash, so the name follows directly.
    lines.insert(lines.end(), {"CompressedFileDrive=E:", "CompressedFileDirectory=\\"});
    EXPECT_EQ(read_information(lines).state.paths.ArchivePath, "E:\\DEMO");
}

TEST(InformationRules, HostileValuesAreOnlyText) {
    std::vector<std::string> lines = valid_lines();
    // Comes after the valid ProgramName line, so the long name is the one that must pass the
    // checks.
    lines.push_back(std::string("ProgramName=") + std::string(400, 'A'));
    lines.push_back("ProgramConcurrentAccess=lots");
    lines.push_back("IntZipDeflateLevel=zzz");
    lines.push_back(std::string("\x01\x02ProgramDirectory=\\x\x7f"));
    const Read r = read_information(lines);
    EXPECT_EQ(r.message, 0);
    // "lots" fails at position 1, and one less than that is 0.
    EXPECT_EQ(r.state.info_numbers.ProgramUserLimit, 0);
    EXPECT_EQ(r.state.info.IntZipDeflateLevel, 1);  // position 1 of an unreadable text
}

}  // namespace
}  // namespace runtime
