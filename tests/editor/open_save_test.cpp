// Open and Save with no edit leave an information file byte for byte as it
// was, and so what the real launcher reads from it, at every user level:
// the dialog's rules may show a value otherwise (a PKZIP option for an ARJ
// file, a test the type does not allow), but a value the user did not touch
// keeps its line as read. Every compression type with and without its
// options, the flags on and off, missing and empty keys.

#include <gtest/gtest.h>

#include "editor_harness.h"

namespace editor_test {
namespace {

struct OpenSaveCase {
    const char* name;
    std::vector<std::string> lines;  // after the program's own lines
};

const std::vector<std::string> kProgram = {
    "Tuvik Professional For DOS - Tuvik Information File",
    "ProgramDrive=C:",
    "ProgramDirectory=\\APPS\\P",
    "ProgramName=P.EXE",
    "CompressedFileName=P",
};

const OpenSaveCase kCases[] = {
    {"ZipWithOptionsAndEveryFlag",
     {"CompressionType=ZIP", "CompressionOptions=ex", "TestArchiveIntegrity=YES", "QueryOption=YES",
      "UpdateOption=YES", "ProgramParentDrive=C:", "ProgramParentDirectory=\\APPS",
      "CompressedFileDrive=C:", "CompressedFileDirectory=\\ARC"}},
    {"ZipWithAnArjOption", {"CompressionType=ZIP", "CompressionOptions=m1"}},
    {"ZipWithoutOptions", {"CompressionType=zip", "TestArchiveIntegrity=NO"}},
    {"ZipWithEmptyOptions", {"CompressionType=ZIP", "CompressionOptions="}},
    {"ArjWithoutOptions", {"CompressionType=ARJ", "QueryOption=YES"}},
    {"ArjWithAnUnknownOption", {"CompressionType=ARJ", "CompressionOptions=m9"}},
    {"ArjWithSelectiveLists",
     {"CompressionType=ARJ", "CompressionOptions=m2 -jm", "SelectiveExtraction=YES",
      "ExtractFile=*.EXE", "SelectiveExclusion=YES", "ExcludeFile=*.BAK"}},
    {"IntZipWithTestAndOptions",
     {"CompressionType=INTZIP", "CompressionOptions=en", "TestArchiveIntegrity=YES",
      "UpdateOption=YES", "IntZipCompressionMode=DEFLATE", "IntZipDeflateLevel=9"}},
    {"LhaWithOptionsAndUpdate",
     {"CompressionType=LHA", "CompressionOptions=en", "UpdateOption=YES", "QueryOption=YES"}},
    {"NoneWithEveryFlag",
     {"CompressionType=NONE", "CompressionOptions=ex", "QueryOption=YES", "UpdateOption=YES",
      "TestArchiveIntegrity=YES"}},
    {"NoCompressionType", {"QueryOption=YES", "TestArchiveIntegrity=YES"}},
    {"EmptyCompressionType", {"CompressionType=", "UpdateOption=YES"}},
    {"MissingAndEmptyKeys",
     {"CompressionType=ZIP", "Parameters=", "ProgramSwap=", "ProgramTripPoint=",
      "ProgramConcurrentAccess=", "UseINCommands=", "INCommand=ECHO IN"}},
};

struct OpenSaveParam {
    OpenSaveCase file;
    const char* level;
};

class OpenSave : public ::testing::TestWithParam<OpenSaveParam> {};

TEST_P(OpenSave, LeavesTheFileAndTheLaunchersReadingAsTheyWere) {
    const OpenSaveParam& p = GetParam();
    EditorDrive drive;
    drive.level(p.level);
    std::vector<std::string> lines = kProgram;
    lines.insert(lines.end(), p.file.lines.begin(), p.file.lines.end());
    const std::string bytes = dos_lines(lines);
    write_file(drive.home() / "P.TVD", bytes);
    const auto before = drive.launcher_test("P");
    ASSERT_FALSE(before.empty());

    // Up to three boxes at Open (the notice, the two selective-list
    // messages) are closed with their O&k; an Alt+K the dialog gets does
    // nothing there. Then Save and Yes to overwriting.
    const EditorRun run =
        drive.editor({"P"}, "Alt+K Alt+K Alt+K Alt+S Enter" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    ASSERT_TRUE(run.showed("already exists.  Overwrite?")) << "the file was not saved";
    EXPECT_EQ(drive.read(drive.home() / "P.TVD"), bytes);
    EXPECT_EQ(drive.launcher_test("P"), before);
}

std::vector<OpenSaveParam> all_params() {
    std::vector<OpenSaveParam> params;
    for (const char* level : {"BEGINNER", "INTERMEDIATE", "ADVANCED"}) {
        for (const OpenSaveCase& file : kCases) params.push_back({file, level});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Editor, OpenSave, ::testing::ValuesIn(all_params()),
                         [](const ::testing::TestParamInfo<OpenSaveParam>& info) {
                             return std::string(info.param.file.name) + "_" + info.param.level;
                         });

// The values the dialog's rules show otherwise are named at Open, and a
// value the user then changes is written as the dialog shows it.
TEST(OpenSaveNotice, RuleAdjustedValuesAreListedAndWrittenOnlyWhenChanged) {
    EditorDrive drive;
    const std::vector<std::string> file = {"ProgramDrive=C:",        "ProgramDirectory=\\APPS",
                                           "ProgramName=P.EXE",      "CompressedFileName=P",
                                           "CompressionType=INTZIP", "TestArchiveIntegrity=YES",
                                           "CompressionOptions=en"};
    write_file(drive.home() / "P.TVD", dos_lines(file));
    // Open, then the type changed to PKZIP (the rules then enable the test
    // box, which shows the off the dialog showed), Save.
    const EditorRun run =
        drive.editor({"P"}, "Alt+K Alt+M Tab Up Up Tab Alt+S Enter" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::string box = run.last_with("otherwise than the editor");
    EXPECT_NE(box.find("TestArchiveIntegrity=YES (the editor shows NO)"), std::string::npos) << box;
    EXPECT_NE(box.find("CompressionOptions=en (the editor shows )"), std::string::npos) << box;
    const std::string text = drive.read(drive.home() / "P.TVD");
    EXPECT_NE(text.find("CompressionType=ZIP\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TestArchiveIntegrity=NO\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CompressionOptions=en\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace editor_test
