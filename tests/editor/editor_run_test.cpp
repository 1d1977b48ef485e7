// TVFPRO end to end, headless with key scripts: start-up and its failures,
// the menus of each level, help with its links, the list editor, the
// overwrite question and the signal-file clean-up with its password.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <sstream>

#include <regex>

#include "editor_harness.h"

namespace editor_test {
namespace {

TEST(EditorStart, ExitQuestionAndExitCodes) {
    EditorDrive drive;
    // Esc asks; No shows the menu again; Esc and Yes end with 0.
    const EditorRun run = drive.editor({}, "Esc Right Enter Esc Enter");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // Guards the index below, which would wrap around with fewer than two frames.
    ASSERT_GE(run.frames.size(), 3u);
    EXPECT_TRUE(run.showed("Are you sure you want to exit?"));
    // The question stands on the last screen but one, so it was the second question, answered Yes,
    // that ended the editor.
    EXPECT_NE(run.frames[run.frames.size() - 2].find("Are you sure"), std::string::npos);
}

TEST(EditorStart, MissingOrDamagedHelpFileStopsTheEditorWithExitCode1) {
    EditorDrive drive;
    // With the help file gone the editor must stop even though a TVF name was given; the single
    // Enter closes the message.
    fs::remove(drive.home() / "TVFPRO.HLP");
    EditorRun run = drive.editor({"PROG"}, "Enter");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.showed("Unable to locate file C:\\TUVKPRO\\TVFPRO.HLP")) << run.errors;

    // Here the file exists but its start is wrong, so the failure comes from reading it and not
    // from finding it. The zeros need the counted constructor, since a literal would end at the
    // first one.
    write_file(drive.home() / "TVFPRO.HLP", "XXXX" + std::string(60, '\0'));
    run = drive.editor({}, "Enter");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.showed("Error initializing help window: 8220"));
}

// Opens the Settings submenu twice in one run, with the level changed in between, so the second
// look shows that no restart is needed.
TEST(EditorMenus, SettingsSubmenuFollowsTheLevelAndChangesAtOnce) {
    EditorDrive drive;
    drive.level("BEGINNER");
    const EditorRun run =
        drive.editor({}, "Alt+T Esc Alt+U Alt+A Enter Alt+T Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    std::vector<std::string> submenus;
    for (const std::string& f : run.frames) {
        // "Delays" stands in the submenu at both levels and so marks its screens; "Swapping" is
        // what tells the levels apart.
        if (f.find("Delays") != std::string::npos) submenus.push_back(f);
    }
    // Two screens at least, or front and back would be the same one and the comparison would say
    // nothing.
    ASSERT_GE(submenus.size(), 2u);
    EXPECT_EQ(submenus.front().find("Swapping"), std::string::npos);
    EXPECT_NE(submenus.back().find("Swapping"), std::string::npos);
    EXPECT_NE(submenus.back().find("Cleanup Files"), std::string::npos);
    // The new level must also reach the settings file, not just the running menu.
    EXPECT_NE(drive.read(drive.home() / "TUVKPRO.INI").find("UserInterface=ADVANCED"),
              std::string::npos);
}

TEST(EditorHelp, F1ShowsTheFieldsTopicAndFollowsItsLink) {
    EditorDrive drive;
    const EditorRun run = drive.editor({}, "Enter F1 Enter Esc Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The spaces around the name pick the help window's title: in the edit dialog the label runs
    // on with dots, as "TVF Filename.......:".
    const std::string first = run.last_with(" TVF Filename ");
    EXPECT_NE(first.find("Tuvik Pro directory"), std::string::npos) << first;
    // Enter on the first topic followed its link, so a second title must have appeared, with that
    // topic's own text.
    const std::string linked = run.last_with(" Executable Filename ");
    EXPECT_NE(linked.find("C:\\APPS\\PROG.EXE"), std::string::npos) << linked;
    // Esc left the help window: the edit dialog is on screen again.
    bool dialog_after = false;
    // Looks for two neighbouring screens: the linked topic, then the edit dialog without the
    // topic's title. Writing the limit as i + 1 keeps it right for an empty list, where size() - 1
    // would wrap around.
    for (std::size_t i = 0; i + 1 < run.frames.size(); ++i) {
        if (run.frames[i].find(" Executable Filename ") != std::string::npos &&
            run.frames[i + 1].find("Edit TVF File") != std::string::npos &&
            run.frames[i + 1].find(" Executable Filename ") == std::string::npos) {
            dialog_after = true;
        }
    }
    EXPECT_TRUE(dialog_after);
}

TEST(EditorHelp, TopicIndexListsTopicsByNameAndOpensTheChosenOne) {
    EditorDrive drive;
    const EditorRun run =
        drive.editor({}, "Enter F1 F1 Down Enter Esc Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string index = run.last_with(" Topic Index ");
    // Stops here if no index was shown, as the positions below would mean nothing.
    ASSERT_FALSE(index.empty());
    const std::size_t about = index.find("About TVF Editor");
    const std::size_t accurate = index.find("Accurate File Size Calculation");
    ASSERT_NE(about, std::string::npos) << index;
    // "About" sorts before "Accurate", so their places in the screen text show the order by name.
    EXPECT_LT(about, accurate);
    EXPECT_TRUE(run.showed("How exactly the space needed for unpacking"));
}

TEST(EditorHelp, ZoomAndResizeFollowTheMouse) {
    EditorDrive drive;
    // The help window's frame spans columns 9 to 71 and rows 3 to 23: its
    // zoom mark is at column 70 of the top line, its resize mark the lower
    // right corner.
    const EditorRun run = drive.editor(
        {}, "Enter F1 Click(70,3) Click(77,1) Drag(71,23,50,15) Esc Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // Returns a screen line counted from 1, like the rows in the key script: row(f, 3) reads three
    // lines and gives back the last.
    auto row = [](const std::string& frame, int r) {
        std::istringstream in(frame);
        std::string line;
        for (int i = 0; i < r && std::getline(in, line);) ++i;
        return line;
    };
    bool zoomed = false, resized = false;
    for (const std::string& f : run.frames) {
        // Zoomed: the topic's frame is the screen's first line.
        if (row(f, 1).find(" TVF Filename ") != std::string::npos) zoomed = true;
        // Resized: the bottom line of the frame is row 15, ending at column 50.
        const std::string bottom = row(f, 15);
        // The title must still be on row 3 while the lower left corner is on row 15. Without that
        // check, a window that had moved would pass for one that was resized.
        if (bottom.find("\u2514\u2500") != std::string::npos &&
            bottom.find("\u2261") != std::string::npos &&
            row(f, 3).find(" TVF Filename ") != std::string::npos) {
            resized = true;
        }
    }
    EXPECT_TRUE(zoomed);
    EXPECT_TRUE(resized);
}

TEST(EditorLists, EditedListIsSavedInOrderAndNoKeepsIt) {
    EditorDrive drive;
    // A record with two IN commands; the test adds a third and then compares the order in the
    // file.
    const std::vector<std::string> file = {"[TVF]",
                                           "ProgramDrive=C:",
                                           "ProgramDirectory=\\APPS",
                                           "ProgramName=PROG.EXE",
                                           "CompressedFileDrive=C:",
                                           "CompressedFileDirectory=\\APPS",
                                           "CompressedFileName=PROG",
                                           "CompressionType=ZIP",
                                           "UseINCommands=YES",
                                           "INCommand=A.EXE",
                                           "INCommand=B.DAT"};
    write_file(drive.home() / "PROG.TVD", dos_lines(file));
    // Special, Edit 3, a third line, Esc, Yes, Done, Save, Yes to overwriting.
    EditorRun run =
        drive.editor({"PROG"}, "Alt+I Alt+3 Down Down \"C.TXT\" Esc Enter Alt+D Alt+S Enter" +
                                   std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(run.showed("Save IN Commands?"));
    EXPECT_TRUE(run.showed("already exists.  Overwrite?"));
    std::string saved = drive.read(drive.home() / "PROG.TVD");
    // The three lines are searched for as one string, so they must follow each other directly and
    // in this order.
    EXPECT_NE(saved.find("INCommand=A.EXE\r\nINCommand=B.DAT\r\nINCommand=C.TXT\r\n"),
              std::string::npos)
        << saved;

    // "No" to saving the list keeps it; "No" to overwriting writes nothing.
    run = drive.editor({"PROG"},
                       "Alt+I Alt+3 Ctrl+Y Esc Alt+N Alt+D Alt+S Alt+N" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The whole file is compared, so a rewrite with so much as one line changed would show.
    EXPECT_EQ(drive.read(drive.home() / "PROG.TVD"), saved);
}

// A list that does not fit must survive a save uncut, even after keys that would delete lines in
// an ordinary list.
TEST(EditorLists, ListLongerThanTheEditorHoldsIsShownReadOnlyAndKept) {
    EditorDrive drive;
    std::vector<std::string> file = {"[TVF]",
                                     "ProgramDrive=C:",
                                     "ProgramDirectory=\\APPS",
                                     "ProgramName=PROG.EXE",
                                     "CompressedFileDrive=C:",
                                     "CompressedFileDirectory=\\APPS",
                                     "CompressedFileName=PROG",
                                     "CompressionType=ZIP",
                                     "UseOUTCommands=YES"};
    // The lines are numbered so that the first and the last can be told apart in the saved file.
    for (int i = 1; i <= 31; ++i) file.push_back("OUTCommand=ECHO " + std::to_string(i));
    write_file(drive.home() / "PROG.TVD", dos_lines(file));
    const EditorRun run = drive.editor(
        {"PROG"}, "Alt+I Alt+4 Enter Ctrl+Y Ctrl+Y Esc Alt+D Alt+S Enter" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(run.showed("longer than the editor can hold"));
    EXPECT_FALSE(run.showed("Save OUT Commands?"));
    const std::string saved = drive.read(drive.home() / "PROG.TVD");
    // The CR LF matters here: without it "ECHO 1" would also be found in "ECHO 10".
    EXPECT_NE(saved.find("OUTCommand=ECHO 1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("OUTCommand=ECHO 31\r\n"), std::string::npos);
}

TEST(EditorCleanup, DeletesSignalFilesInOrderAndListsThem) {
    EditorDrive drive;
    // Created in a different order from the one the list must show, U00 before P03 before CSF.
    // KEEP.TVD is no signal file and must remain.
    for (const char* name : {"PROG.CSF", "PROG.P03", "PROG.U00", "KEEP.TVD"}) {
        write_file(drive.home() / name, "x");
    }
    const fs::path hidden = drive.home() / "PROG.SXT";
    write_file(hidden, "x");
    const char attr = 0x03;  // read-only and hidden
    // Not every file system takes user attributes, so the result is kept for the end of the test.
    const bool have_xattr = ::setxattr(hidden.c_str(), "user.dos.attrib", &attr, 1, 0) == 0;
    // Comes after setxattr, because storing a user attribute needs write permission on the file.
    fs::permissions(hidden, fs::perms::owner_read);

    // The switch is given in lower case with spaces around it and must still be recognised.
    const EditorRun run = drive.editor({" /cleanup "}, "Enter Esc");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string list = run.last_with("Deleted Files");
    ASSERT_FALSE(list.empty());
    const std::size_t u00 = list.find("C:\\TUVKPRO\\PROG.U00");
    const std::size_t p03 = list.find("C:\\TUVKPRO\\PROG.P03");
    const std::size_t csf = list.find("C:\\TUVKPRO\\PROG.CSF");
    // Checked first, so that the comparisons below start from a real position.
    ASSERT_NE(u00, std::string::npos) << list;
    EXPECT_LT(u00, p03);
    EXPECT_LT(p03, csf);
    EXPECT_NE(list.find("C:\\TUVKPRO\\PROG.SXT"), std::string::npos) << list;
    // The file was read-only on the host as well and must be gone all the same.
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_FALSE(fs::exists(drive.home() / "PROG.U00"));
    EXPECT_TRUE(fs::exists(drive.home() / "KEEP.TVD"));
    // Placed last so that all the checks above still run; the test is then reported as skipped and
    // not as passed.
    if (!have_xattr) GTEST_SKIP() << "no extended attributes here: hidden file case not shown";
}

// Signal-file names that are symbolic links: the clean-up must remove the links and leave the
// target's contents, permissions and attribute alone.
TEST(EditorCleanup, RemovesALinkItselfAndNeverTouchesWhatItPointsTo) {
    EditorDrive drive;
    // Lies outside the home directory, so only the links lead the clean-up to it.
    const fs::path victim = drive.root() / "victim.txt";
    write_file(victim, "precious");
    const char archive = 0x20;
    // The attribute is stored while the file can still be written; the permissions are cut down
    // further below.
    const bool have_xattr = ::setxattr(victim.c_str(), "user.dos.attrib", &archive, 1, 0) == 0;
    fs::create_symlink(victim, drive.home() / "EVIL.U01");
    fs::create_symlink(victim, drive.home() / "EVIL.SWF");
    fs::permissions(victim, fs::perms::owner_read);  // read-only: DOS would clear that first

    const EditorRun run = drive.editor({"/CLEANUP"}, "Enter Esc");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(run.last_with("Deleted Files").find("C:\\TUVKPRO\\EVIL.U01"), std::string::npos);
    // is_symlink looks at the link itself. exists would follow it and so tell about the target
    // instead.
    EXPECT_FALSE(fs::is_symlink(drive.home() / "EVIL.U01"));
    EXPECT_FALSE(fs::is_symlink(drive.home() / "EVIL.SWF"));
    EXPECT_EQ(drive.read(victim), "precious");
    // Exactly owner-read must be left, so a write permission added on the way to deleting the link
    // would be noticed.
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read);
    // Compared only where the attribute could be stored in the first place.
    if (have_xattr) {
        char attr = 0;
        ASSERT_EQ(::getxattr(victim.c_str(), "user.dos.attrib", &attr, 1), 1);
        // The byte must be the one stored above, which shows that the attribute was not rewritten
        // through a link.
        EXPECT_EQ(attr, archive);
    }
}

TEST(EditorCleanup, NoToTheWarningDeletesNothingAndExitsWith1) {
    EditorDrive drive;
    write_file(drive.home() / "PROG.U00", "x");
    const EditorRun run = drive.editor({"/CLEANUP"}, "Alt+N");
    // Refusing the warning counts as not done: exit code 1, while a finished clean-up gives 0.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(fs::exists(drive.home() / "PROG.U00"));
}

// Four runs on one drive, each building on the last: set the password, fail to change it, fail to
// clean up, then clean up. The signal file made here has to last until the final run.
TEST(EditorCleanup, PasswordIsStoredScrambledEchoedAsStarsAndAskedFor) {
    EditorDrive drive;
    write_file(drive.home() / "PROG.U00", "x");
    // Settings, Cleanup Password: no password yet, so the edit dialog at once.
    EditorRun run = drive.editor({}, "Alt+T Alt+C \"secret\" Enter" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // One star for each typed letter, six for "secret".
    EXPECT_TRUE(run.showed("Enter Password: ******"));
    const std::string ini = drive.read(drive.home() / "TUVKPRO.INI");
    EXPECT_NE(ini.find("CleanupPassword="), std::string::npos);
    // Upper and lower case do not matter to the password, as the last run shows, so the upper-case
    // form is the one looked for in the file.
    EXPECT_EQ(ini.find("SECRET"), std::string::npos);

    // Changing it asks for the old one first, and the field never shows it.
    run = drive.editor({}, "Alt+T Alt+C \"wrong\" Enter Enter" + std::string(kExitKeys));
    // This run types a wrong old password, so the one stored by the first run stays in force for
    // the runs below.
    EXPECT_TRUE(run.showed("Wrong password!"));

    run = drive.editor({"/CLEANUP"}, "\"nope\" Enter Enter");
    // A wrong password ends the clean-up with the same exit code as a No to the warning, and the
    // file is still there.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.showed("Incorrect Password Entered!"));
    EXPECT_TRUE(fs::exists(drive.home() / "PROG.U00"));

    // Typed with a capital S and still accepted. The Enter after the password's own answers the
    // warning, and Esc closes the list of deleted files.
    run = drive.editor({"/CLEANUP"}, "\"Secret\" Enter Enter Esc");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_FALSE(fs::exists(drive.home() / "PROG.U00"));
}

TEST(EditorCleanup, UntouchedPasswordFieldKeepsThePasswordAndRemovingItAsks) {
    EditorDrive drive;
    EditorRun run = drive.editor({}, "Alt+T Alt+C \"secret\" Enter" + std::string(kExitKeys));
    // Fatal, because without a stored password the runs below would meet different dialogs.
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Kept as a whole, since the stored form of the password cannot be compared with the typed
    // one.
    const std::string with_password = drive.read(drive.home() / "TUVKPRO.INI");
    // The old password, then Enter on the empty field and No: nothing changes.
    run = drive.editor({}, "Alt+T Alt+C \"secret\" Enter Enter Alt+N" + std::string(kExitKeys));
    EXPECT_TRUE(run.showed("Remove the clean-up password?"));
    EXPECT_EQ(drive.read(drive.home() / "TUVKPRO.INI"), with_password);
    // Yes removes it: the clean-up asks for no password any more.
    run = drive.editor({}, "Alt+T Alt+C \"secret\" Enter Enter Alt+Y" + std::string(kExitKeys));
    // Made only now, so that there is something for the clean-up to delete.
    write_file(drive.home() / "PROG.U00", "x");
    // The script holds no password, so exit code 0 and the deleted file together show that none
    // was asked for.
    run = drive.editor({"/CLEANUP"}, "Enter Esc");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_FALSE(run.showed("Menu Item Is Protected"));
    EXPECT_FALSE(fs::exists(drive.home() / "PROG.U00"));
}

// Tries three ways for a save to fail: a directory that does not exist, a name taken by a
// directory, and a read-only file. Each must give its own message and bring the user back to the
// filled-in dialog.
TEST(EditorSave, AFailedWriteIsShownAndTheDialogKeepsWhatWasTyped) {
    EditorDrive drive;
    fs::create_directories(drive.c() / "APPS");
    // A directory under the very name the second case will save to.
    fs::create_directories(drive.home() / "DIR.TVD");
    const std::string kept = dos_lines({"ProgramDrive=C:", "ProgramDirectory=\\APPS",
                                        "ProgramName=OLD.EXE", "CompressedFileName=OLD"});
    // Must be written before the permissions are taken away; the text is kept to prove at the end
    // that the file did not change.
    write_file(drive.home() / "RO.TVD", kept);
    fs::permissions(drive.home() / "RO.TVD",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const char hidden = 0x02;
    ::setxattr((drive.home() / "RO.TVD").c_str(), "user.dos.attrib", &hidden, 1, 0);
    // The typed name and the complete message it must lead to. The names also show the extension
    // being added: "DIR" is reported as C:\TUVKPRO\DIR.TVD.
    const struct {
        const char* tvf_name;
        const char* message;
    } cases[] = {
        {"C:\\NODIR\\X", "C:\\NODIR\\X.TVD could not be written: Path not found."},
        {"DIR", "C:\\TUVKPRO\\DIR.TVD could not be written: Access denied"},
        {"RO", "C:\\TUVKPRO\\RO.TVD could not be written: Access denied"},
    };
    for (const auto& c : cases) {
        // Create, the name, the program; Save (and Yes to overwriting an
        // existing name); Ok on the error; the dialog is still there with
        // the typed program, and Esc leaves it.
        const EditorRun run = drive.editor(
            {}, std::string("Enter \"") + c.tvf_name +
                    "\" Tab \"c:\\apps\\prog\" Tab Tab Tab Alt+S Alt+Y Enter Esc" + kExitKeys);
        EXPECT_EQ(run.exit_code, 0) << c.tvf_name << run.errors;
        // The full message is searched for in the error output, while the screens are searched
        // just for its middle part.
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // 0 stands for "not found", which works because the error cannot be on the first screen,
        // before any key was played.
        std::size_t error_frame = 0;
        for (std::size_t i = 0; i < run.frames.size(); ++i) {
            // Keeps the last match, so that the screen after it is the one that follows Ok.
            if (run.frames[i].find("could not be written") != std::string::npos) error_frame = i;
        }
        ASSERT_GT(error_frame, 0u) << c.tvf_name;
        // Makes sure there is a following screen before it is read.
        ASSERT_LT(error_frame + 1, run.frames.size());
        // The program was typed as c:\apps\prog. Seeing it in capitals with .EXE shows that the
        // dialog kept the completed value, not just the raw text.
        EXPECT_NE(run.frames[error_frame + 1].find("C:\\APPS\\PROG.EXE"), std::string::npos)
            << c.tvf_name << "\n"
            << run.frames[error_frame + 1];
    }
    // Checked after all three cases: the failed saves must not have changed the file, replaced the
    // directory or created the missing one.
    EXPECT_EQ(drive.read(drive.home() / "RO.TVD"), kept);
    EXPECT_TRUE(fs::is_directory(drive.home() / "DIR.TVD"));
    EXPECT_FALSE(fs::exists(drive.c() / "NODIR"));

    // A read-only settings file: the dialog's Ok shows why and the dialog
    // runs again; Cancel then leaves the file as it was.
    const std::string settings = drive.read(drive.home() / "TUVKPRO.INI");
    fs::permissions(drive.home() / "TUVKPRO.INI", fs::perms::owner_read);
    const EditorRun run = drive.editor({}, "Alt+T Alt+D Enter Enter Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(run.errors.find("TUVKPRO.INI could not be written: Access denied"), std::string::npos)
        << run.errors;
    EXPECT_EQ(drive.read(drive.home() / "TUVKPRO.INI"), settings);
}

TEST(EditorStart, CommandLineNamesAndTheHomeDirectory) {
    EditorDrive drive;
    const struct {
        const char* argument;
        const char* shown;
    } cases[] = {
        {"prog", "TVF Filename.......: C:\\TUVKPRO\\PROG.TVD "},
        {"PROG.XYZ", "TVF Filename.......: C:\\TUVKPRO\\PROG.XYZ "},
        {"C:\\A.B\\PROG", "TVF Filename.......: C:\\TUVKPRO\\PROG "},
    };
    for (const auto& c : cases) {
        const EditorRun run = drive.editor({c.argument}, "Esc" + std::string(kExitKeys));
        EXPECT_EQ(run.exit_code, 0) << c.argument << run.errors;
        EXPECT_TRUE(run.showed(c.shown)) << c.argument;
    }
    // A home directory "C:" is the root of C:, as the launcher takes it,
    // whatever the current directory of C: is.
    fs::rename(drive.home() / "TVFPRO.HLP", drive.c() / "TVFPRO.HLP");
    // Makes the current directory of C: differ from its root; otherwise both readings of "C:"
    // would lead to the same place.
    drive.cwd = drive.home();
    // The new settings file is announced first.
    const EditorRun run = drive.editor({}, "Enter" + std::string(kExitKeys), {{"TUVKPRO", "C:"}});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The settings file is created in the home directory, so its place shows which directory the
    // editor took.
    EXPECT_TRUE(fs::exists(drive.c() / "TUVKPRO.INI"));
}

TEST(EditorMenus, OpenAndDeleteChooseFilesOfTheHomeDirectory) {
    EditorDrive drive;
    // The three parts of the program's path are stored apart; the dialog must join them to
    // C:\X\A.EXE.
    write_file(
        drive.home() / "A.TVD",
        dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\X", "ProgramName=A.EXE"}));
    // Ctrl+Y empties the name field before the name is typed.
    EditorRun run = drive.editor({}, "Alt+O Ctrl+Y \"A.TVD\" Enter Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(run.showed(" File Open "));
    EXPECT_TRUE(run.showed("Executable Filename: C:\\X\\A.EXE"));

    run = drive.editor({}, "Alt+D Ctrl+Y \"A.TVD\" Enter Alt+N" + std::string(kExitKeys));
    EXPECT_TRUE(run.showed("Delete C:\\TUVKPRO\\A.TVD?"));
    // Answering No must leave the file for the next run, which answers Yes to the same question.
    EXPECT_TRUE(fs::exists(drive.home() / "A.TVD"));
    run = drive.editor({}, "Alt+D Ctrl+Y \"A.TVD\" Enter Alt+Y" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_FALSE(fs::exists(drive.home() / "A.TVD"));
}

// Plays the same dialog twice, first left with Alt+C and then completed, to show that the settings
// file and the batch file are written together or not at all.
TEST(EditorSettings, TameOptionsWriteBothFilesAndCancelNeither) {
    EditorDrive drive;
    // The state before the first run, for a comparison of the whole file after cancelling.
    const std::string before = drive.read(drive.home() / "TUVKPRO.INI");
    EditorRun run = drive.editor({}, "Alt+T Alt+T Alt+U Tab \"x\" Alt+C" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(drive.read(drive.home() / "TUVKPRO.INI"), before);
    EXPECT_FALSE(fs::exists(drive.home() / "TUVPTAME.BAT"));

    run = drive.editor(
        {}, "Alt+T Alt+T Alt+U Tab \"c:\\tame\\tame.exe\" Alt+R" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(drive.read(drive.home() / "TUVKPRO.INI").find("TamePath=C:\\TAME\\\r\n"),
              std::string::npos);
    // The batch file must name the same directory as the settings file.
    EXPECT_NE(drive.read(drive.home() / "TUVPTAME.BAT").find("C:\\TAME\\"), std::string::npos);
}

TEST(EditorSettings, TripPointValuesShowTheBuiltInFigures) {
    EditorDrive drive;
    const EditorRun run = drive.editor({}, "Alt+T Alt+S Alt+V Enter Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // "PKUNZIP:" picks the screen with the box, so the figures are searched for there and not on
    // other screens.
    const std::string box = run.last_with("PKUNZIP:");
    // The dots and spaces belong to the expected text, so the alignment of the columns is checked
    // along with the numbers.
    for (const char* line : {"ARJ....:     350,000", "PKZIP..:     233,000", "PKUNZIP:     140,000",
                             " Decompression "}) {
        EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
    }
}

TEST(EditorLists, EmptyListStatusLine) {
    EditorDrive drive;
    // OUT commands are switched on but none is listed, so the list editor opens with nothing in
    // it.
    write_file(drive.home() / "PROG.TVD", dos_lines({"[TVF]", "ProgramName=P.EXE",
                                                     "CompressionType=ZIP", "UseOUTCommands=YES"}));
    const EditorRun run =
        drive.editor({"PROG"}, "Alt+I Alt+4 Esc Alt+N Alt+D Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string memo = run.last_with(" Line: ");
    EXPECT_NE(memo.find(" Line: 1   Column: 1     0% "), std::string::npos) << memo;
}

// The last line of a screen (the desktop's frame with the status text).
std::string bottom_line(const std::string& frame) {
    // Skips closing newlines first: for "a\nb\n" end is at the b and start at the newline before
    // it, which gives "b". A frame without a newline is returned from its beginning, and an empty
    // one gives an empty string.
    const std::size_t end = frame.find_last_not_of('\n');
    const std::size_t start = frame.rfind('\n', end);
    return frame.substr(start == std::string::npos ? 0 : start + 1,
                        end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(EditorLists, StatusLineIsWholeAgainAfterAListEditorCloses) {
    EditorDrive drive;
    write_file(drive.home() / "PROG.TVD", dos_lines({"[TVF]", "ProgramName=P.EXE",
                                                     "CompressionType=ZIP", "UseOUTCommands=YES"}));
    // Typing moves the memo's figures along the bottom line; No keeps the list.
    const EditorRun run = drive.editor(
        {"PROG"}, "Alt+I Alt+4 \"ECHO ONE\" Esc Alt+N Alt+D Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    ASSERT_FALSE(run.frames.empty());
    // Taken from the first screen, before a list editor has written on the bottom line.
    const std::string clean = bottom_line(run.frames.front());
    // Makes sure the reference really is the status line, or the comparison below could agree on
    // the wrong text.
    ASSERT_NE(clean.find("[F1] = Help"), std::string::npos) << clean;
    bool memo_seen = false, after_memo = false;
    for (const std::string& frame : run.frames) {
        // Screens with the memo's figures are passed over, since there the bottom line is meant to
        // differ.
        if (frame.find(" Line: ") != std::string::npos) {
            memo_seen = true;
            continue;
        }
        // Waits for the Special Features dialog to appear again after the memo; the same dialog
        // before the memo proves nothing.
        if (!memo_seen || frame.find("Special Features") == std::string::npos) continue;
        after_memo = true;
        EXPECT_EQ(bottom_line(frame), clean);
    }
    // Without this the test would pass even if the loop had compared no screen at all.
    EXPECT_TRUE(after_memo);
}

TEST(EditorMenus, FileListsTakeAPressedNameAndShowHelpOnF1) {
    EditorDrive drive;
    write_file(drive.home() / "A.TVD", dos_lines({"ProgramDrive=C:", "ProgramDirectory=\\X",
                                                  "ProgramName=A.EXE", "CompressedFileName=A"}));
    write_file(drive.home() / "B.TVD", dos_lines({"ProgramDrive=C:", "ProgramDirectory=\\X",
                                                  "ProgramName=B.EXE", "CompressedFileName=B"}));
    // The file list's first row is screen row 12 from column 18: A.TVD is
    // highlighted at the start, B.TVD below it. A press on either, then O&K.
    const struct {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"Alt+O Click(18,12) Alt+K", "Executable Filename: C:\\X\\A.EXE"},
        {"Alt+O Click(18,13) Alt+K", "Executable Filename: C:\\X\\B.EXE"},
        {"Alt+O Click(18,13) Ctrl+Y \"NOTHING\" Click(18,13) Alt+K",
         "Executable Filename: C:\\X\\B.EXE"},
        {"Alt+D Click(18,12) Alt+K", "Delete C:\\TUVKPRO\\A.TVD?"},
        {"Enter Alt+B Click(18,13) Alt+K", "Executable Filename: C:\\TUVKPRO\\B.TVD"},
    };
    for (const auto& c : cases) {
        // Esc leaves the edit dialog or answers the delete question.
        const EditorRun run = drive.editor({}, std::string(c.keys) + " Esc" + kExitKeys);
        EXPECT_EQ(run.exit_code, 0) << c.keys << run.errors;
        EXPECT_TRUE(run.showed(c.shown)) << c.keys;
    }
    // One case got as far as the delete question and answered it with Esc, which must count as No.
    EXPECT_TRUE(fs::exists(drive.home() / "A.TVD"));

    // F1 anywhere in the three dialogs shows the topic of what opened them.
    const struct {
        const char* keys;
        const char* topic;
    } help[] = {
        {"Alt+O F1 Esc Esc", " Open An Existing File "},
        {"Alt+D Alt+F F1 Esc Esc", " Delete An Existing File "},
        {"Enter Alt+B F1 Esc Esc Esc", " Browse "},
    };
    for (const auto& h : help) {
        const EditorRun run = drive.editor({}, std::string(h.keys) + kExitKeys);
        EXPECT_EQ(run.exit_code, 0) << h.keys << run.errors;
        // The help window's top line: the topic's name, then its zoom mark.
        const std::regex title("\u2500" + std::string(h.topic) + "(\u2500)+\u2191\u2510");
        bool shown = false;
        for (const std::string& frame : run.frames)
            shown = shown || std::regex_search(frame, title);
        EXPECT_TRUE(shown) << h.keys;
    }
}

// In File Open the mask stands in the name field to be typed over, and a
// pressed entry comes in as the list shows it.
TEST(EditorMenus, FileOpenNameFieldTakesATypedNameAndTheListedName) {
    EditorDrive drive;
    write_file(drive.home() / "EDIT.TVD",
               dos_lines({"ProgramDrive=C:", "ProgramDirectory=\\X", "ProgramName=EDIT.EXE",
                          "CompressedFileName=EDIT"}));
    // No Ctrl+Y before the name: the first typed letter has to replace the mask by itself, or the
    // name would be added to it.
    EditorRun run = drive.editor({}, "Alt+O \"EDIT.TVD\" Enter Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(run.showed("Executable Filename: C:\\X\\EDIT.EXE")) << run.last_with("File Open");

    run = drive.editor({}, "Alt+O Click(18,12) Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The space after the name shows that nothing of the former text is left behind it.
    EXPECT_TRUE(run.showed("File name: EDIT.TVD ")) << run.last_with("File Open");
}

// The second press comes straight after the first with no key between them, so the check box must
// already be open when the press reaches it.
TEST(EditorFields, APressOnACheckBoxARadioChangeJustAllowedTakesEffect) {
    EditorDrive drive;
    write_file(drive.home() / "N.TVD",
               dos_lines({"ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=P.EXE",
                          "CompressedFileName=P", "CompressionType=NONE"}));
    // PKZIP (row 16) allows Update Option (row 22), which NONE keeps shut.
    const EditorRun run =
        drive.editor({"N"}, "Click(35,16) Click(25,22) Alt+S Enter" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string text = drive.read(drive.home() / "N.TVD");
    // The press on the radio button must have changed the type from NONE, without which the check
    // box would stay shut.
    EXPECT_NE(text.find("CompressionType=ZIP\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UpdateOption=YES\r\n"), std::string::npos) << text;
}

TEST(EditorBadInput, GarbageFilesOpenWithoutACrash) {
    EditorDrive drive;
    // Besides the random bytes, a program name of 600 letters tests a value far longer than a DOS
    // name can be.
    write_file(drive.home() / "BAD.TVD",
               test_support::garbage_bytes(7, 3000) + "\r\nProgramName=" + std::string(600, 'A'));
    // The settings file is damaged too. A CR LF separates the bytes from the level, so that it
    // starts a line of its own.
    write_file(drive.home() / "TUVKPRO.INI",
               test_support::garbage_bytes(9, 2000) + "\r\nUserInterface=ADVANCED\r\n");
    const EditorRun run = drive.editor({"BAD"}, "Esc" + std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // It is not enough to exit cleanly: the dialog must have opened on the damaged file.
    EXPECT_TRUE(run.showed("Edit TVF File"));
}

TEST(EditorFields, OutOfRangeValueIsRefusedAndStaysInTheField) {
    EditorDrive drive;
    // Maximum users 0: the kit's range message, and Save writes nothing.
    const EditorRun run =
        drive.editor({}, "Enter \"X\" Tab \"C:\\X\" Tab Tab BkSp \"0\" Tab Enter Alt+S Esc Esc" +
                             std::string(kExitKeys));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(run.showed("Number must be from 1 to 255"));
    // No file may exist, since the refused value must also stop the save.
    EXPECT_FALSE(fs::exists(drive.home() / "X.TVD"));
}

}  // namespace
}  // namespace editor_test
