/*
 * Checks the batch file that loads Tame, runs a program and unloads Tame again, comparing complete
 * texts on the fixture's drive. It also covers writing over an old file and the DOS codes returned
 * when the target cannot be written.
 */
#include "files/tame_batch_file.h"

#include "drive_fixture.h"

namespace {

using TameBatchFileTest = DriveFixture;

// The path goes directly in front of both command names, so the caller must supply the final
// backslash: "C:\TAME\" gives C:\TAME\Tame-Res, and an empty path gives plain Tame-Res.
std::vector<std::string> tame_lines(const std::string& tame_path) {
    return {"@ECHO OFF",
            "IF \"%1\" == \"\" GOTO QUIT",
            "",
            ":* Load Tame into memory",
            tame_path + "Tame-Res",
            "",
            ":* Run the program",
            "%1 %2 %3 %4 %5 %6 %7 %8 %9",
            "",
            ":* Unload Tame from memory",
            tame_path + "Tame /Uninstall",
            "",
            ":QUIT",
            "EXIT"};
}

TEST_F(TameBatchFileTest, WritesTheFourteenLinesWithTheTamePathInFront) {
    EXPECT_EQ(files::WriteTameBatchFile(m_home, "C:\\TAME\\"), 0);
    const std::string text = get("TUVKPRO/TUVPTAME.BAT");
    EXPECT_EQ(text, dos_text(tame_lines("C:\\TAME\\")));
    EXPECT_NE(text.find("\r\nC:\\TAME\\Tame-Res\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nC:\\TAME\\Tame /Uninstall\r\n"), std::string::npos);

    // Written twice: one file holding the second write; no backslash is added.
    EXPECT_EQ(files::WriteTameBatchFile(m_home, ""), 0);
    EXPECT_EQ(get("TUVKPRO/TUVPTAME.BAT"), dos_text(tame_lines("")));
    EXPECT_EQ(files::WriteTameBatchFile(m_home, "D:\\UTIL"), 0);
    EXPECT_EQ(get("TUVKPRO/TUVPTAME.BAT"), dos_text(tame_lines("D:\\UTIL")));
    // The directory holds just the batch file, so none of the three writes left a temporary file
    // behind.
    EXPECT_EQ(names_in("TUVKPRO"), std::vector<std::string>{"TUVPTAME.BAT"});
}

// The old file blocks the write and stays whole, and the caller learns of it only through the
// returned code.
TEST_F(TameBatchFileTest, RefusesAReadOnlyOldFileAndKeepsIt) {
    put("TUVKPRO/TUVPTAME.BAT", "old\r\n");
    std::filesystem::permissions(host("TUVKPRO/TUVPTAME.BAT"), std::filesystem::perms::owner_read);
    EXPECT_EQ(files::WriteTameBatchFile(m_home, ""), platform::kDosAccessDenied);
    EXPECT_EQ(get("TUVKPRO/TUVPTAME.BAT"), "old\r\n");
}

using TameBatchFileDeathTest = DriveFixture;

TEST_F(TameBatchFileDeathTest, HomeThatCannotHoldTheFileAnswersPathNotFound) {
    put("NOTADIR", "x");
    EXPECT_EQ(files::WriteTameBatchFile("C:\\NOTADIR\\", ""), platform::kDosPathNotFound);
    EXPECT_EQ(get("NOTADIR"), "x");
}

}  // namespace
