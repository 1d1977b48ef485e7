// The launcher's side of the table of reading differences, checked against
// the real launcher: for each value, what TUVKPRO NAME /TEST shows is what the
// table says the launcher reads. The editor relies on the table to tell the
// user which values it cannot show.

#include <gtest/gtest.h>

#include "editor_harness.h"
#include "reading_differences.h"

namespace editor_test {
namespace {

TEST(ReadingDifferences, TheLauncherColumnIsWhatTheLauncherReads) {
    EditorDrive drive;
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"CompressionType=", "intzip"},
        {"CompressionType=", "zip"},
        {"CompressionType=", "ZIP2"},
        {"CompressionType=", "LHA"},
        {"ProgramSwap=", "auto"},
        {"ProgramSwap=", "sometimes"},
        {"INFileSwap=", "no"},
        {"OUTFileSwap=", "YES"},
        {"ProgramTripPoint=", "10H"},
        {"ProgramTripPoint=", "-5"},
        {"INFileTripPoint=", "0x20"},
        {"OUTFileTripPoint=", "abc"},
        {"OUTFileTripPoint=", ""},
        {"IntZipCompressionMode=", "deflate"},
        {"IntZipCompressionMode=", "BEST"},
        {"IntZipCompressionMode=", "Store"},
        {"IntZipDeflateLevel=", "0"},
        {"IntZipDeflateLevel=", "257"},
        {"IntZipDeflateLevel=", "9"},
        {"IntZipMatchLength=", "289"},
        {"IntZipMatchLength=", "288"},
        {"IntZipRepetitions=", "961"},
        {"IntZipRepetitions=", "3C0H"},
        {"CompressionOptions=", "-ex"},
        {"ZIPCompressionOptions=", "(3"},
        {"UseOUTCommands=", "yes"},
        {"UseTSRPreCommands=", "Yes"},
        {"UseTSRPostCommands=", "no"},
        {"ExtractFile=", "data\\*.cfg"},
        {"ProgramName=", "run.com"},
        {"ProgramDirectory=", "\\games\\"},
        {"CompressedFileName=", "pack"},
    };
    for (const auto& c : cases) {
        const std::string key = c.key;
        std::vector<std::string> lines = {"ProgramDrive=C:", "ProgramDirectory=\\APPS",
                                          "ProgramName=P.EXE", "CompressedFileName=P",
                                          "SelectiveExtraction=NO"};
        lines.push_back(key + c.value);
        write_file(drive.home() / "P.TVD", dos_lines(lines));
        const auto shown = drive.launcher_test("P");
        const std::string name = key.substr(0, key.size() - 1);
        const auto it = shown.find(name);
        ASSERT_NE(it, shown.end()) << name << " not shown";
        EXPECT_EQ(it->second.back(), files::detail::launcher_reading(key, c.value))
            << key << c.value;
    }
}

// A key the file lacks, or holds empty, is read by the launcher as an empty
// value: an editor line that the launcher would read otherwise is listed
// (the command flags and path parts, which both derive, are not).
TEST(ReadingDifferences, MissingAndEmptyKeysAreComparedToo) {
    const std::vector<std::string> file = {"ProgramDrive=C:", "ProgramSwap=", "OUTCommand=X"};
    const std::vector<std::string> editor = {"ProgramDrive=C:",         "ProgramDirectory=\\",
                                             "ProgramSwap=DEFAULT",     "CompressionType=ZIP",
                                             "ProgramTripPoint=550000", "UseOUTCommands=YES",
                                             "CompressionOptions=en",   "IntZipDeflateLevel=5"};
    EXPECT_EQ(files::detail::values_the_editor_cannot_show(file, editor),
              (std::vector<std::string>{
                  "CompressionType= (no value; the editor shows ZIP)",
                  "ProgramSwap= (no value; the editor shows DEFAULT)",
                  "ProgramTripPoint= (no value; the editor shows 550000)",
              }));
}

}  // namespace
}  // namespace editor_test
