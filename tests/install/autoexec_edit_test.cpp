// The new text of AUTOEXEC.BAT and the name its old text is kept under.

#include "install_fixture.h"

namespace install_test {
namespace {

// The new line takes the first line end found in the old text, or CR LF if there is none. A
// removed line takes its own end with it, and the other lines keep theirs. In the mixed case the
// first end is CR, so the new line ends in CR too.
TEST(AutoexecEdit, NewLineFirstAndEveryOldSetLineGoesWhateverItsCase) {
    struct Case {
        const char* what;
        std::string old_bytes;
        // The new line is the same in every case and is added at the comparison, so this starts
        // with the line end chosen for it.
        std::string expected;  // after the new line and its end
    };
    const std::string line = "SET TUVKPRO=D:\\APPS\\TUVK";
    const Case cases[] = {
        {"upper and lower case lines go, others keep their order",
         "@ECHO OFF\r\nSET TUVKPRO=C:\\OLD\r\nPATH C:\\DOS\r\nset tuvkpro=c:\\older\r\n"
         "  Set TuvkPro=X\r\nREM done\r\n",
         "\r\n@ECHO OFF\r\nPATH C:\\DOS\r\nREM done\r\n"},
        {"LF ends, a last line without an end", "PROMPT $P$G\nSET PATH=C:\\;C:\\DOS\nLH MOUSE",
         "\nPROMPT $P$G\nSET PATH=C:\\;C:\\DOS\nLH MOUSE"},
        {"CR alone ends a line", "@ECHO OFF\rSET TUVKPRO=C:\\X\rPATH C:\\DOS\r",
         "\r@ECHO OFF\rPATH C:\\DOS\r"},
        {"mixed ends: each line keeps its own", "A\rB\nC\r\nset tuvkpro=x\rD\n\rE",
         "\rA\rB\nC\r\nD\n\rE"},
        {"LF CR is two ends: an empty line between", "A\n\rB\n", "\nA\n\rB\n"},
        {"blank lines are kept; Ctrl-Z ends the text", "A\r\n\r\nB\r\n\x1A garbage",
         "\r\nA\r\n\r\nB\r\n"},
        {"an empty file gets the line alone", "", "\r\n"},
        {"one line without an end", "PATH C:\\DOS", "\r\nPATH C:\\DOS"},
        {"a long line is kept whole", std::string(600, 'X') + "\r\n",
         "\r\n" + std::string(600, 'X') + "\r\n"},
    };
    for (const Case& c : cases) {
        const install::AutoexecEdit edit =
            install::EditAutoexecLines(c.old_bytes, "SET TUVKPRO=", line);
        EXPECT_TRUE(edit.ok) << c.what;
        EXPECT_EQ(edit.text, line + c.expected) << c.what;
    }
}

// The longest match wins: "\r\r\n\n" is three empty lines ending in CR, CR LF and LF. A last line
// without an end has an empty end, and empty input gives no lines.
TEST(AutoexecEdit, LinesEndAtCrLfOrCrAlone) {
    struct Case {
        std::string bytes;
        std::vector<std::string> texts;
        std::vector<std::string> ends;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"A", {"A"}, {""}},
        {"A\r\nB\nC\rD", {"A", "B", "C", "D"}, {"\r\n", "\n", "\r", ""}},
        {"\r\r\n\n", {"", "", ""}, {"\r", "\r\n", "\n"}},
        {"A\x1A\r\nB", {"A"}, {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        std::vector<std::string> ends;
        for (const install::TextLine& l : install::split_lines_keeping_ends(c.bytes)) {
            texts.push_back(l.text);
            ends.push_back(l.end);
        }
        EXPECT_EQ(texts, c.texts) << c.bytes;
        EXPECT_EQ(ends, c.ends) << c.bytes;
        // The plain splitter must find the same texts, so both functions have to follow the same
        // rules.
        EXPECT_EQ(install::split_text_lines(c.bytes), c.texts) << c.bytes;
    }
}

TEST(AutoexecEdit, BinaryFileIsRefused) {
    // The explicit length of 5 keeps the two NUL bytes, where a plain C string would stop after
    // MZ.
    const std::string binary = "@ECHO OFF\r\n" + std::string("MZ\0\0\x90", 5) + "\r\n";
    const install::AutoexecEdit edit =
        install::EditAutoexecLines(binary, "SET TUVKPRO=", "SET TUVKPRO=C:\\X");
    EXPECT_FALSE(edit.ok);
    EXPECT_NE(edit.reason.find("not a text file"), std::string::npos) << edit.reason;
}

class BackupNameTest : public InstallFixture {};

// Candidates are tried in a fixed order, .OLD and then .O01 to .O99, and the first one not on the
// drive is returned.
TEST_F(BackupNameTest, AnExistingBackupIsNeverTheName) {
    EXPECT_EQ(install::FreeBackupName("C:\\AUTOEXEC.BAT"), "C:\\AUTOEXEC.OLD");
    write_file(c() / "autoexec.old", "first backup");  // any letter case counts
    EXPECT_EQ(install::FreeBackupName("C:\\AUTOEXEC.BAT"), "C:\\AUTOEXEC.O01");
    write_file(c() / "AUTOEXEC.O01", "second");
    write_file(c() / "AUTOEXEC.O02", "third");
    EXPECT_EQ(install::FreeBackupName("C:\\AUTOEXEC.BAT"), "C:\\AUTOEXEC.O03");
    // Takes the remaining numbers, so with .OLD, .O01 and .O02 from above no candidate is left.
    // The empty answer tells the caller that no backup can be made.
    for (int n = 3; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "AUTOEXEC.O%02d", n);
        write_file(c() / name, "x");
    }
    EXPECT_EQ(install::FreeBackupName("C:\\AUTOEXEC.BAT"), "") << "every name taken: none is free";
    // Any file: its name with the backup extensions, in its own directory.
    fs::create_directories(c() / "TUVKPRO");
    // A dot in a directory name must not be mistaken for the start of the extension.
    fs::create_directories(c() / "V.1");
    EXPECT_EQ(install::FreeBackupName("C:\\TUVKPRO\\TUVKPRO.INI"), "C:\\TUVKPRO\\TUVKPRO.OLD");
    EXPECT_EQ(install::FreeBackupName("C:\\TUVKPRO\\SETTINGS"), "C:\\TUVKPRO\\SETTINGS.OLD");
    // The name is cut at its first dot, not its last, so A.B.C becomes A.OLD.
    EXPECT_EQ(install::FreeBackupName("C:\\V.1\\A.B.C"), "C:\\V.1\\A.OLD");
}

}  // namespace
}  // namespace install_test
