// The rules of the " Edit TVF File " dialog and its sub-dialogs, one case a
// row: a level, an optional file to open, the keys, and what the screens
// and the written file must (or must not) hold.

#include <gtest/gtest.h>

#include "editor_harness.h"

namespace editor_test {
namespace {

// The starting record for the rows that change a PKZIP file: a full path for the program and the
// archive, type ZIP and options "en".
const std::vector<std::string> kZipFile = {"[TVF]",
                                           "ProgramDrive=C:",
                                           "ProgramDirectory=\\APPS",
                                           "ProgramName=PROG.EXE",
                                           "CompressedFileDrive=C:",
                                           "CompressedFileDirectory=\\APPS",
                                           "CompressedFileName=PROG",
                                           "CompressionType=ZIP",
                                           "CompressionOptions=en"};

// One row of the table. An empty list checks nothing, so a row fills in just the checks it needs.
// A row without a file starts at the main menu and opens the dialog with Enter; a row with one
// finds the dialog already open.
struct RuleCase {
    // Also becomes the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    const char* level;
    std::vector<std::string> file;  // PROG.TVD, opened from the command line when given
    std::string keys;               // the exit keys follow
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    // Each entry must be a complete line, so "CompressionOptions=" matches an empty value and not
    // "CompressionOptions=en".
    std::vector<std::string> written;  // lines of PROG.TVD afterwards
    std::vector<std::string> not_written;
};

// The keys must leave the dialog by saving or with Esc, so that the exit keys find the menu. A row
// that opened PROG.TVD needs Enter after Alt+S to answer the overwrite question; a new file does
// not. Values are tried on both sides of a limit: InternalZipFieldsRefuseValuesOutOfRange types 0,
// closes the message, clears the field with Ctrl+Y and types 9, then does the same with 289 and
// 288. PkzipGetsEnBackFromArj goes two up to ARJ, leaves the field, comes back with BTab and goes
// two down, and expects "en" again.
const RuleCase kCases[] = {
    {"TvfNameGetsTheHomeDirectoryAndExtension",
     "ADVANCED",
     {},
     "Enter \"prog\" Tab Esc",
     {"TVF Filename.......: C:\\TUVKPRO\\PROG.TVD"},
     {},
     {},
     {}},
    {"TvfNameWithADriveKeepsIt",
     "ADVANCED",
     {},
     "Enter \"D:\\X\\PROG\" Tab Esc",
     {"TVF Filename.......: D:\\X\\PROG.TVD "},
     {},
     {},
     {}},
    {"EmptyTvfNameBecomesUntitled",
     "ADVANCED",
     {},
     "Enter Tab Esc",
     {"C:\\TUVKPRO\\UNTITLED.TVD"},
     {},
     {},
     {}},
    {"ExecutableNeedsAFullPath",
     "ADVANCED",
     {},
     "Enter Tab \"PROG\" Tab Enter Esc",
     {"You must specify a full path!"},
     {},
     {},
     {}},
    {"ExecutableWithoutBackslashIsNotValid",
     "ADVANCED",
     {},
     "Enter Tab \"C:PROG\" Tab Enter Esc",
     {"Not a valid filename"},
     {},
     {},
     {}},
    {"ExecutableInARootGivesTheRootAsDirectories",
     "ADVANCED",
     {},
     "Enter \"PROG\" Tab \"C:\\PROG.EXE\" Alt+S",
     {},
     {},
     {"ProgramParentDirectory=\\", "CompressedFileName=PROG", "CompressedFileDirectory=\\"},
     {}},
    {"EmptyExecutableCannotBeSaved",
     "ADVANCED",
     {},
     "Enter \"PROG\" Tab Alt+S Enter Esc",
     {"Executable Filename field cannot be blank."},
     {},
     {},
     {}},
    {"ArjGetsM1",
     "ADVANCED",
     kZipFile,
     "Alt+M Tab Up Up Tab Alt+S Enter",
     {},
     {},
     {"CompressionType=ARJ", "CompressionOptions=m1"},
     {}},
    {"PkzipGetsEnBackFromArj",
     "ADVANCED",
     kZipFile,
     "Alt+M Tab Up Up Tab BTab Down Down Tab Alt+S Enter",
     {},
     {},
     {"CompressionType=ZIP", "CompressionOptions=en"},
     {}},
    {"NoneClearsAndProtectsTheArchiveOptions",
     "ADVANCED",
     {"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=PROG.EXE",
      "CompressedFileName=PROG", "CompressionType=ARJ", "TestArchiveIntegrity=YES",
      "QueryOption=YES"},
     "Alt+M Tab Down Down Down Tab Alt+E Alt+O Alt+S Enter",
     {},
     {" ARJ Compression Options "},
     {"CompressionType=NONE", "TestArchiveIntegrity=NO", "QueryOption=NO", "CompressionOptions="},
     {}},
    {"FloppyOnlyForPkzipOnAFloppyDrive",
     "ADVANCED",
     kZipFile,
     "Alt+L Alt+M Ctrl+Y \"A:\\PROG\" Tab Alt+L Esc Esc",
     {" Floppy Options "},
     {},
     {},
     {}},
    {"FloppyProtectedOnAFixedDrive",
     "ADVANCED",
     kZipFile,
     "Alt+L Esc",
     {},
     {" Floppy Options "},
     {},
     {}},
    {"IntermediateFillsTheCompressedNameSoSaveWorks",
     "INTERMEDIATE",
     {},
     "Enter \"PROG\" Tab \"C:\\APPS\\PROG\" Tab Alt+S",
     {},
     {"Maximum Users"},
     {"CompressedFileName=PROG", "ProgramName=PROG.EXE"},
     {}},
    {"BeginnerShowsTheExplanation",
     "BEGINNER",
     {},
     "Enter Esc",
     {"To compress this program, type TUVKPRO PROGRAM from"},
     {"Compression Type"},
     {},
     {}},
    {"SelectiveExtractionIsTurnedOffForArjAtOnce",
     "ADVANCED",
     {"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=PROG.EXE",
      "CompressedFileName=PROG", "CompressionType=ARJ", "SelectiveExtraction=YES"},
     // The message, the notice that names the line kept, Save, Yes.
     "Enter Alt+K Alt+S Enter",
     {"Selective Extraction will now be disabled.",
      "SelectiveExtraction=YES (the editor shows NO)"},
     {},
     {"SelectiveExtraction=YES"},
     {"SelectiveExtraction=NO"}},
    {"SwappingDefaultsStoreZeroForPoliciesNotAuto",
     "ADVANCED",
     {"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=PROG.EXE",
      "CompressedFileName=PROG", "CompressionType=ZIP", "CompressionOptions=en",
      "ProgramTripPoint=550000", "INFileTripPoint=400000", "OUTFileTripPoint=400000"},
     "Alt+V Alt+E Enter Alt+K Alt+S Enter",
     {},
     {},
     {"ProgramTripPoint=0", "INFileTripPoint=0", "OUTFileTripPoint=0"},
     {}},
    {"CancelledSubDialogLeavesTheRecord",
     "ADVANCED",
     kZipFile,
     "Alt+O Alt+X Alt+M Alt+C Alt+S Enter",
     {},
     {},
     {"CompressionOptions=en"},
     {"ZIPCompressionOptions=("}},
    {"AllSixZipSwitchesInTheRecordOrder",
     "ADVANCED",
     kZipFile,
     "Alt+O Alt+3 Alt+D Alt+M Alt+E Alt+U Alt+W Alt+K Alt+S Enter",
     {},
     {},
     {"ZIPCompressionOptions=3()+-~"},
     {}},
    {"InternalZipFieldsRefuseValuesOutOfRange",
     "ADVANCED",
     {"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=PROG.EXE",
      "CompressedFileName=PROG", "CompressionType=INTZIP"},
     "Alt+O Alt+L Ctrl+Y \"0\" Tab Enter Ctrl+Y \"9\" Alt+M Ctrl+Y \"289\" Tab Enter Ctrl+Y"
     " \"288\" Enter Alt+S Enter",
     {"Number must be from 1 to 9", "Number must be from 4 to 288"},
     {},
     {"IntZipDeflateLevel=9", "IntZipMatchLength=288"},
     {}},
};

class EditRules : public ::testing::TestWithParam<RuleCase> {};

// Runs one row from start to finish: prepare the drive, play the keys, search the screens, then
// search the saved file. The checks are EXPECTs, so one run reports each text that is missing and
// not just the first.
TEST_P(EditRules, Case) {
    const RuleCase& c = GetParam();
    // A new drive for each row, so no row sees a file or a setting that another one saved.
    EditorDrive drive;
    // The level has to be set before the editor starts, because it decides which fields the keys
    // will meet.
    drive.level(c.level);
    std::vector<std::string> args;
    // The argument is passed only together with the file, so the other rows start without a name
    // on the command line.
    if (!c.file.empty()) {
        write_file(drive.home() / "PROG.TVD", dos_lines(c.file));
        args.push_back("PROG");
    }
    // An exit code other than 0 often means that the keys ran out of step with the dialogs; the
    // error text is printed to help find where.
    const EditorRun run = drive.editor(args, c.keys + kExitKeys);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    for (const std::string& s : c.shown) EXPECT_TRUE(run.showed(s)) << s;
    for (const std::string& s : c.not_shown) EXPECT_FALSE(run.showed(s)) << s;
    const std::string file = drive.read(drive.home() / "PROG.TVD");
    for (const std::string& s : c.written) {
        // The leading newline keeps "CompressionOptions=en" from matching inside
        // "ZIPCompressionOptions=en", and the CR LF rules out a longer value. The first line of
        // the file has no newline before it, so it cannot be matched; in the given files that is
        // "[TVF]".
        EXPECT_NE(file.find("\n" + s + "\r\n"), std::string::npos) << s << "\n" << file;
    }
    for (const std::string& s : c.not_written) {
        EXPECT_EQ(file.find("\n" + s + "\r\n"), std::string::npos) << s;
    }
}

// Names each test after its row, as in Editor/EditRules.Case/ArjGetsM1, so a single row can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Editor, EditRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace editor_test
