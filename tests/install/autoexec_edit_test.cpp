// The new text of AUTOEXEC.BAT and the name its old text is kept under.

#include "install_fixture.h"

namespace install_test {
namespace {

using Lines = std::vector<std::string>;

TEST(AutoexecEdit, NewLineFirstAndEveryOldSetLineGoesWhateverItsCase) {
    struct Case {
        const char* what;
        std::string old_bytes;
        Lines expected;
    };
    const std::string line = "SET TUVKPRO=D:\\APPS\\TUVK";
    const Case cases[] = {
        {"upper and lower case lines go, others keep their order",
         "@ECHO OFF\r\nSET TUVKPRO=C:\\OLD\r\nPATH C:\\DOS\r\nset tuvkpro=c:\\older\r\n"
         "  Set TuvkPro=X\r\nREM done\r\n",
         {line, "@ECHO OFF", "PATH C:\\DOS", "REM done"}},
        {"LF ends, a last line without an end",
         "PROMPT $P$G\nSET PATH=C:\\;C:\\DOS\nLH MOUSE",
         {line, "PROMPT $P$G", "SET PATH=C:\\;C:\\DOS", "LH MOUSE"}},
        {"blank lines are kept; Ctrl-Z ends the text",
         "A\r\n\r\nB\r\n\x1A garbage",
         {line, "A", "", "B"}},
        {"an empty file gets the line alone", "", {line}},
        {"a long line is kept whole",
         std::string(600, 'X') + "\r\n",
         {line, std::string(600, 'X')}},
    };
    for (const Case& c : cases) {
        const install::AutoexecEdit edit =
            install::EditAutoexecLines(c.old_bytes, "SET TUVKPRO=", line);
        EXPECT_TRUE(edit.ok) << c.what;
        EXPECT_EQ(edit.lines, c.expected) << c.what;
    }
}

TEST(AutoexecEdit, BinaryFileIsRefused) {
    const std::string binary = "@ECHO OFF\r\n" + std::string("MZ\0\0\x90", 5) + "\r\n";
    const install::AutoexecEdit edit =
        install::EditAutoexecLines(binary, "SET TUVKPRO=", "SET TUVKPRO=C:\\X");
    EXPECT_FALSE(edit.ok);
    EXPECT_NE(edit.reason.find("not a text file"), std::string::npos) << edit.reason;
}

class BackupNameTest : public InstallFixture {};

TEST_F(BackupNameTest, AnExistingBackupIsNeverTheName) {
    EXPECT_EQ(install::FreeBackupName("C:\\"), "C:\\AUTOEXEC.OLD");
    write_file(c() / "autoexec.old", "first backup");  // any letter case counts
    EXPECT_EQ(install::FreeBackupName("C:\\"), "C:\\AUTOEXEC.O01");
    write_file(c() / "AUTOEXEC.O01", "second");
    write_file(c() / "AUTOEXEC.O02", "third");
    EXPECT_EQ(install::FreeBackupName("C:\\"), "C:\\AUTOEXEC.O03");
    for (int n = 3; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "AUTOEXEC.O%02d", n);
        write_file(c() / name, "x");
    }
    EXPECT_EQ(install::FreeBackupName("C:\\"), "") << "every name taken: none is free";
}

}  // namespace
}  // namespace install_test
