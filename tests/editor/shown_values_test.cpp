// Where an information file is silent (no line, or an empty value), the
// editor shows what the launcher will use, as TUVKPRO NAME /TEST reads it:
// no compression type packs nothing, no archive folder is the parent
// folder, no parent folder is the program's, no swap value swaps.

#include <gtest/gtest.h>

#include "editor_harness.h"

namespace editor_test {
namespace {

TEST(ShownValues, ASilentFileShowsWhatTheLauncherUses) {
    EditorDrive drive;
    const std::vector<std::string> file = {"ProgramDrive=C:",      "ProgramDirectory=\\GAMES\\EDIT",
                                           "ProgramName=EDIT.EXE", "CompressedFileName=EDIT",
                                           "CompressionType=",     "ProgramSwap="};
    write_file(drive.home() / "EDIT.TVD", dos_lines(file));
    const auto launcher = drive.launcher_test("EDIT");
    ASSERT_EQ(launcher.at("CompressionType").front(), "NONE");
    ASSERT_EQ(launcher.at("ProgramSwap").front(), "YES");

    // The dialog, then Advanced and its swapping defaults.
    const EditorRun run =
        drive.editor({"EDIT"}, "Alt+K Alt+V Alt+E Esc Esc Esc" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::string dialog = run.last_with("Edit TVF File");
    EXPECT_NE(dialog.find("C:\\GAMES\\EDIT\\EDIT "), std::string::npos) << dialog;
    EXPECT_NE(dialog.find("(\u2022) NONE"), std::string::npos) << dialog;
    const std::string advanced = run.last_with("Edit Advanced Options");
    EXPECT_NE(advanced.find("[ ] Use Alternate Directory As Program Parent"), std::string::npos)
        << advanced;
    EXPECT_NE(advanced.find("Program Parent Directory: C:\\GAMES\\EDIT "), std::string::npos)
        << advanced;
    const std::string swapping = run.last_with("Program Swapping");
    EXPECT_NE(swapping.find("(\u2022) Always"), std::string::npos) << swapping;
    // Nothing was saved: the file is as written.
    EXPECT_EQ(drive.read(drive.home() / "EDIT.TVD"), dos_lines(file));
}

}  // namespace
}  // namespace editor_test
