// Round trips through both readers: files the editor writes are read by the
// real TUVKPRO NAME /TEST with the values typed into the editor, and a file
// written by hand is shown by the editor as the launcher reads it.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor_harness.h"

namespace editor_test {
namespace {

using Values = std::map<std::string, std::vector<std::string>>;

void expect_values(const Values& got,
                   const std::vector<std::pair<std::string, std::string>>& want) {
    for (const auto& [key, value] : want) {
        const auto it = got.find(key);
        ASSERT_NE(it, got.end()) << key << " not shown";
        EXPECT_EQ(it->second.front(), value) << key;
    }
}

TEST(EditorRoundTrip, InformationFileTypedInTheEditorIsWhatTheLauncherReads) {
    EditorDrive drive;
    fs::create_directories(drive.c() / "APPS");
    const std::string keys =
        "Enter"                                    // Create A New File
        " \"prog\" Tab \"c:\\apps\\prog\" Tab"     // TVF name, executable
        " \"/X /Y\" Tab BkSp BkSp BkSp \"5\" Tab"  // parameters, maximum users
        " Tab"                                     // compressed name filled in
        " Tab \" \" Tab \" \" Tab \" \""           // PKZIP kept; test, query, update
        " Alt+V"                                   // Edit Advanced Options
        "   \" \" Tab \" \" Tab \" \" Tab Ctrl+Y \"C:\\APPS\\BIN\\X.EXE\" Tab"
        "   Alt+E Right Tab Ctrl+Y \"123456\" Tab Enter"  // swapping: program Auto 123456
        "   Alt+K"                                        // O&k
        " Alt+O Alt+X Alt+M Alt+K"                        // ZIP options: ex, slow memcopy
        " Alt+I Alt+I Tab Alt+3"                          // IN commands on, edit them
        "   \"ECHO ONE\" Enter \"ECHO TWO\" Esc Enter"
        "   Alt+D"  // Done
        " Alt+S" +  // Save
        std::string(kExitKeys);
    const EditorRun run = drive.editor({}, keys);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    ASSERT_TRUE(fs::exists(drive.home() / "PROG.TVD"));

    const Values shown = drive.launcher_test("PROG");
    expect_values(shown, {
                             {"ProgramDrive", "C:"},
                             {"ProgramDirectory", "\\APPS"},
                             {"ProgramName", "PROG.EXE"},
                             {"Parameters", "/X /Y"},
                             {"ProgramConcurrentAccess", "5"},
                             {"CompressedFileDrive", "C:"},
                             {"CompressedFileDirectory", "\\APPS"},
                             {"CompressedFileName", "PROG"},
                             {"CompressionType", "ZIP"},
                             {"CompressionOptions", "ex"},
                             {"ZIPCompressionOptions", "("},
                             {"TestArchiveIntegrity", "True"},
                             {"QueryOption", "True"},
                             {"UpdateOption", "True"},
                             {"CompressDecompressOnly", "True"},
                             {"UseCommandProcessorForProgram", "False"},
                             {"ProgramParentDrive", "C:"},
                             {"ProgramParentDirectory", "\\APPS\\BIN"},
                             {"ProgramSwap", "AUTO"},
                             {"ProgramTripPoint", "123456"},
                             {"INFileSwap", "DEFAULT"},
                             {"INFileTripPoint", "0"},
                             {"UseINCommands", "True"},
                             {"UseOUTCommands", "False"},
                         });
    EXPECT_EQ(shown.at("INCommand"), (std::vector<std::string>{"ECHO ONE", "ECHO TWO"}));
}

TEST(EditorRoundTrip, FileWrittenByHandShowsAsTheLauncherReadsIt) {
    EditorDrive drive;
    write_file(
        drive.home() / "HAND.TVD",
        dos_lines({"[TVF]", "ProgramDrive=D:", "ProgramDirectory=\\GAMES\\X", "ProgramName=RUN.COM",
                   "Parameters=-fast", "CompressedFileDrive=D:", "CompressedFileDirectory=\\ARC",
                   "CompressedFileName=XPACK", "CompressionType=ARJ", "CompressionOptions=m1 -jm",
                   "ProgramConcurrentAccess=12", "garbage line without a key",
                   "ProgramName=RUN2.COM"}));
    const Values launcher = drive.launcher_test("HAND");
    expect_values(launcher, {{"ProgramName", "RUN2.COM"},
                             {"CompressionType", "ARJ"},
                             {"CompressionOptions", "m1 -jm"},
                             {"ProgramConcurrentAccess", "12"}});

    // The editor opens it from the command line and shows the same values.
    const EditorRun run = drive.editor({"hand"}, "Esc" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::string screen = run.last_with("Edit TVF File");
    ASSERT_FALSE(screen.empty());
    EXPECT_NE(screen.find("C:\\TUVKPRO\\HAND.TVD"), std::string::npos) << screen;
    EXPECT_NE(screen.find("D:\\GAMES\\X\\RUN2.COM"), std::string::npos) << screen;
    EXPECT_NE(screen.find("-fast"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 12 "), std::string::npos) << screen;
    EXPECT_NE(screen.find("D:\\ARC\\XPACK"), std::string::npos) << screen;
    EXPECT_NE(screen.find("(\u2022) ARJ"), std::string::npos) << screen;

    // And its ARJ options dialog has the file's method selected.
    const EditorRun options = drive.editor({"hand"}, "Alt+O Esc Esc" + std::string(kExitKeys));
    const std::string arj = options.last_with("ARJ Compression Options");
    EXPECT_NE(arj.find("(\u2022) -m1 -jm switch"), std::string::npos) << arj;
}

TEST(EditorRoundTrip, SettingsWrittenByTheEditorAreWhatTheLauncherReads) {
    EditorDrive drive;
    write_file(drive.home() / "P.TVD",
               dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\", "ProgramName=P.EXE",
                          "CompressedFileName=P", "CompressionType=NONE"}));
    // Settings submenu (T), then each dialog by its hot letter.
    const std::string keys =
        "Alt+T Alt+A"                               // Advanced Options
        "  Alt+A Alt+S Right"                       // network Auto, cluster size manual
        "  Alt+F Down Alt+Z End Alt+U Alt+X Enter"  // level 3, 65536, atomic off, sorted on
        " Alt+T Alt+S Alt+O Right Tab Ctrl+Y \"300000\" Alt+X Tab Enter"  // Swapping: Auto 300000,
                                                                          // XMS
        " Alt+T Alt+V Alt+B Alt+N Enter"                     // Video: BIOS, no indicator
        " Alt+T Alt+D Alt+P Alt+D Alt+R Ctrl+Y \"7\" Enter"  // Delays: both on, delay 7
        " Alt+T Alt+P Ctrl+Y \"c:\\arj\\arj.exe\" Tab"       // paths: ARJ cut to its directory
        " Alt+Z Ctrl+Y \"C:\\PK\" Tab Alt+P Up Enter" +
        std::string(kExitKeys);
    const EditorRun run = drive.editor({}, keys);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const Values shown = drive.launcher_test("P");
    expect_values(shown, {
                             {"NetworkMultitasker", "AUTO"},
                             {"ClusterSizeCalculation", "MANUAL"},
                             {"AccurateFileSizeCalculation", "LEVEL3"},
                             {"ClusterSize", "65536"},
                             {"UseAtomicLockFiles", "False"},
                             {"SortedExtraction", "True"},
                             {"CompressionSwap", "AUTO"},
                             {"CompressionTripPoint", "300000"},
                             {"DecompressionSwap", "DEFAULT"},
                             {"DecompressionTripPoint", "0"},
                             {"UseXMSForExecSwap", "True"},
                             {"UseEMSForExecSwap", "True"},
                             {"ScreenWrites", "BIOS"},
                             {"ScanActivityIndicator", "NONE"},
                             {"PrelogType", "BOTH"},
                             {"PrelogDelay", "7"},
                             {"ARJPath", "C:\\ARJ\\"},
                             {"ZIPPath", "C:\\PK\\"},
                             {"ZIPVersion", "1.1"},
                         });
}

// Every line of `lines` stands in `text`, in the same order (a dialog may
// add the lines of keys it sets, such as a trip point it zeroes).
void expect_lines_kept(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << line << " missing or moved in\n" << text;
        at = found + line.size() + 2;
    }
}

// Values the two readers take otherwise, keys the editor does not know,
// comments, and no CompressionType (the launcher then packs nothing).
const std::vector<std::string> kHandWritten = {
    "; kept by hand",
    "[TVF]",
    "ProgramDrive=C:",
    "ProgramDirectory=\\APPS",
    "ProgramName=P.EXE",
    "CompressedFileName=P",
    "ProgramConcurrentAccess=300",
    "UseOUTCommands=yes",
    "OUTCommand=ECHO BYE",
    "IntZipCompressionMode=deflate",
    "UseCrush=YES",
    "ApplicationType=GAME",
    "ARJCompressionOptions=-jm",
    "LHACompressionOptions=-x",
    "UnknownKey=1",
};

TEST(EditorRoundTrip, OpenAndSaveWithoutEditsLeaveWhatTheLauncherReads) {
    EditorDrive drive;
    const std::vector<std::string> settings = {"; my settings", "CrushPath=C:\\CRUSH",
                                               "UseAtomicLockFiles=", "SomethingNew=1"};
    drive.level("ADVANCED", settings);
    write_file(drive.home() / "P.TVD", dos_lines(kHandWritten));
    const Values before = drive.launcher_test("P");
    ASSERT_EQ(before.at("ProgramConcurrentAccess").front(), "300");
    ASSERT_EQ(before.at("CompressionType").front(), "NONE");

    // Open from the command line: the box names what the editor cannot
    // show; Save, Yes to overwriting; then each settings dialog accepted as
    // it came up.
    const EditorRun run =
        drive.editor({"P"},
                     "Enter Alt+S Enter Alt+T Alt+D Enter Alt+T Alt+A Enter Alt+T Alt+S Enter"
                     " Alt+T Alt+V Enter Alt+T Alt+P Enter" +
                         std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::string box = run.last_with("otherwise than the editor");
    EXPECT_NE(box.find("ProgramConcurrentAccess=300 (the editor shows 44)"), std::string::npos)
        << box;
    EXPECT_NE(box.find("UseOUTCommands=yes (the editor shows NO)"), std::string::npos) << box;
    EXPECT_TRUE(run.showed("already exists.  Overwrite?"));

    EXPECT_EQ(drive.launcher_test("P"), before);
    EXPECT_EQ(drive.read(drive.home() / "P.TVD"), dos_lines(kHandWritten));
    expect_lines_kept(drive.read(drive.home() / "TUVKPRO.INI"), settings);
}

TEST(EditorRoundTrip, AnEditChangesItsOwnLineAndKeepsTheRest) {
    EditorDrive drive;
    write_file(drive.home() / "P.TVD", dos_lines(kHandWritten));
    Values want = drive.launcher_test("P");
    // Maximum Users typed anew: the only value that changes.
    const EditorRun run = drive.editor(
        {"P"}, "Enter Alt+A BkSp BkSp BkSp \"7\" Tab Alt+S Enter" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    want["ProgramConcurrentAccess"] = {"7"};
    EXPECT_EQ(drive.launcher_test("P"), want);
    std::vector<std::string> lines = kHandWritten;
    lines[6] = "ProgramConcurrentAccess=7";
    EXPECT_EQ(drive.read(drive.home() / "P.TVD"), dos_lines(lines));
}

TEST(EditorRoundTrip, LongPathsAreHeldWholeWhenTheirFieldIsVisited) {
    EditorDrive drive;
    const std::string directory = "\\" + std::string(70, 'A') + "\\" + std::string(70, 'B');
    const std::vector<std::string> file = {"ProgramDrive=C:", "ProgramDirectory=" + directory,
                                           "ProgramName=P.EXE", "CompressedFileName=P",
                                           "CompressionType=NONE"};
    const std::string name(150, 'N');
    write_file(drive.home() / (name + ".TVD"), dos_lines(file));
    // Through every field of the dialog and back, then Save.
    const EditorRun run = drive.editor(
        {name}, "Tab Tab Tab Tab Tab Tab Tab Tab Alt+S Enter" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    expect_lines_kept(drive.read(drive.home() / (name + ".TVD")), file);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive.home())) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find("NNN") == 0; }),
              1);
}

}  // namespace
}  // namespace editor_test
