// What the launcher refuses before the run proper, end to end: validation of
// the information file in its fixed order, missing files, the usage text,
// test mode, a missing or damaged message library, and hostile input that
// must never crash, reach a shell or write outside the mapped drive.

#include "errors_library/library_writer.h"
#include "launcher_harness.h"

namespace launcher_test {
namespace {

// Several cases break more than one rule, and the message expected shows which check comes first.
// The first file lacks the program file and the archive as well as the drive, yet the drive is
// named; the fifth asks for extraction and exclusion without lists, and extraction is reported;
// the seventh has \dos as program directory and \BIN as parent, and \DOS is reported. That case
// also shows that directory names are compared without regard to case. A new check has to be
// placed so that these messages stay the first ones found.
TEST(LauncherChecks, InformationFileFailuresStopWithTheirMessageInOrder) {
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    } cases[] = {
        {{"ProgramDirectory=\\DOS"}, "names no program drive"},
        {{"ProgramDrive=C:", "ProgramName=X.EXE"}, "names no program directory"},
        {{"ProgramDrive=C:", "ProgramDirectory=\\DOS"}, "names no program file"},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X.EXE"}, "names no archive file"},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "SelectiveExtraction=YES", "SelectiveExclusion=YES"},
         "selective extraction but lists no files"},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "SelectiveExclusion=YES"},
         "selective exclusion but lists no files"},
        {{"ProgramDrive=C:", "ProgramDirectory=\\dos", "ProgramName=X", "CompressedFileName=X",
          "ProgramParentDrive=C:", "ProgramParentDirectory=\\BIN"},
         "directory is \\DOS."},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "ProgramParentDrive=C:", "ProgramParentDirectory=\\BIN", "CompressedFileDrive=A:"},
         "directory is \\BIN."},
        {{"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=X", "CompressedFileName=X",
          "CompressedFileDrive=A:", "CompressedFileDirectory=\\", "CompressionType=ARJ"},
         "Only programs of compression type ZIP can be kept on diskettes."},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        // The false leaves the file with the listed lines alone. With the usual keys filled in,
        // the missing drive, directory, program or archive that a case depends on would be
        // supplied.
        d.information(c.lines, false);
        // Taken after the information file is written, so that a difference found later can only
        // come from the run itself.
        const std::set<std::string> before = d.files();
        const RunResult r = d.run({"demo"});
        // Exit code 1 marks a stop during validation. Failures found in the run proper end with 2,
        // as in the next test, so the code also tells which stage refused the file.
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_TRUE(shows(r, c.message)) << c.message << "\n" << screen_words(r.screen);
        EXPECT_EQ(d.files(), before);
    }
}

// These files pass the validation of the information file and fail at the parent directory, hence
// exit code 2. The last case also fixes an order: R: is mapped to an empty folder, so R:\GAMES
// does not exist, but the RAM disk message must win over the one for a missing directory.
TEST(LauncherChecks, ParentDirectoryChecksEndTheRunProper) {
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    } cases[] = {
        {{"ProgramParentDrive=C:", "ProgramParentDirectory=\\"},
         "The program's parent directory is the root directory of its drive."},
        {{"ProgramParentDrive=C:", "ProgramParentDirectory=\\TUVKPRO"},
         "The program's parent directory is the Tuvik Pro directory"},
        {{"ProgramParentDrive=C:", "ProgramParentDirectory=\\MISSING"},
         "The program's parent directory does not exist."},
        {{"ProgramParentDrive=R:", "ProgramParentDirectory=\\GAMES"},
         "Only programs of compression type ZIP can be kept on a RAM disk."},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        fs::create_directories(d.root() / "c" / "RAM");
        d.information(c.lines);
        const std::set<std::string> before = d.files();
        // The map gives R: its own folder below C: and marks it with ",ram". That mark is what
        // makes the launcher treat R: as a RAM disk; the folder itself is an ordinary one.
        const RunResult r = d.run(
            {"demo"},
            {{"TUVK_DRIVES", "C=" + d.c().string() + ";R=" + (d.c() / "RAM").string() + ",ram"}});
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_TRUE(shows(r, c.message)) << c.message << "\n" << screen_words(r.screen);
        // The programs and commands of these tests write to the log when they run, so an empty log
        // means that the launcher stopped before starting one.
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(d.files(), before);
    }
}

// A missing program directory or file is named with the keys that gave it:
// the program's own keys when the file sets no parent directory.
TEST(LauncherChecks, AMissingFolderOrFileIsNamedWithTheKeysThatGaveIt) {
    // The parent directory is checked before the program directory, and the program's directory
    // stands in for a parent that is not set. So the first case is told that its parent directory
    // is missing although it names none, while the third, whose parent \GAMES exists, gets as far
    // as the program directory. The fourth has both directories and fails at the file.
    struct Case {
        std::vector<std::string> lines;
        std::string message;
        std::string detail;
    } cases[] = {
        {{"ProgramDrive=C:", "ProgramDirectory=\\NOPE", "ProgramName=DEMO.EXE",
          "CompressedFileName=DEMO"},
         "The program's parent directory does not exist.",
         "The directory looked for is C:\\NOPE, given by ProgramDrive=C: and "
         "ProgramDirectory=\\NOPE, since the information file does not set both "
         "ProgramParentDrive and ProgramParentDirectory."},
        {{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=DEMO.EXE",
          "CompressedFileName=DEMO", "ProgramParentDrive=C:", "ProgramParentDirectory=\\GONE"},
         "The program's parent directory does not exist.",
         "The directory looked for is C:\\GONE, given by ProgramParentDrive=C: and "
         "ProgramParentDirectory=\\GONE."},
        {{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\NOPE", "ProgramName=DEMO.EXE",
          "CompressedFileName=DEMO", "ProgramParentDrive=C:", "ProgramParentDirectory=\\GAMES"},
         "The program directory named in the program's information file does not exist.",
         "The directory looked for is C:\\GAMES\\NOPE, given by ProgramDrive=C: and "
         "ProgramDirectory=\\GAMES\\NOPE."},
        {{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=NOTHERE.EXE",
          "CompressedFileName=DEMO"},
         "The program file named in the program's information file does not exist",
         "The file looked for is C:\\GAMES\\DEMO\\NOTHERE.EXE, given by ProgramDrive=C:, "
         "ProgramDirectory=\\GAMES\\DEMO and ProgramName=NOTHERE.EXE."},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        d.information(c.lines, false);
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << c.detail;
        // Runs of blanks are squeezed to one, so that the long sentences compared below match
        // whatever spacing the message has on standard error.
        const std::string words = test_support::squeeze_blanks(r.errors);
        EXPECT_NE(words.find(c.message), std::string::npos) << r.errors;
        EXPECT_NE(words.find(c.detail), std::string::npos) << r.errors;
        // The advice to correct ProgramParentDrive must be absent in all four cases, even in the
        // two that set the parent keys. The detail sentence is what names the keys to look at.
        EXPECT_EQ(words.find("correct ProgramParentDrive"), std::string::npos) << r.errors;
    }
}

// The parent's tree is packed and removed after the run: the checks go by
// the folder a text reaches, so no spelling of the root or of a folder that
// holds the home directory gets through, and a folder below the home
// directory still does.
TEST(LauncherChecks, ParentDirectoryChecksGoByTheFolderTheTextReaches) {
    const std::string root = "The program's parent directory is the root directory of its drive.";
    const std::string home =
        "The program's parent directory is the Tuvik Pro directory, or a "
        "directory that holds it.";
    struct Case {
        const char* parent;
        const char* home;     // TUVKPRO, the home directory
        std::string message;  // empty: the run goes ahead
    } cases[] = {
        {"\\TUVKPRO\\", "C:\\TUVKPRO", home},  // a trailing backslash
        {"\\tuvkpro", "C:\\TUVKPRO", home},
        {"\\LINK", "C:\\TUVKPRO", home},          // a link to the home directory
        {"\\GAMES", "C:\\GAMES\\TUVKPRO", home},  // the home directory below the parent
        {"\\GAMES\\..", "C:\\TUVKPRO", root},
        {"\\.", "C:\\TUVKPRO", root},
        {"\\GAMES\\DEMO\\..\\..", "C:\\TUVKPRO", root},
        {"\\GAMES\\DEMO\\.", "C:\\TUVKPRO", ""},
        {"\\TUVKPRO\\GAMES", "C:\\TUVKPRO", ""},  // below the home directory
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        write_file(d.program_dir() / "data.txt", "data\n");
        // The link is made while the home directory is still in its first place. Moving the home
        // directory below leaves the link without a target, which does no harm, since the case
        // that uses \LINK does not move it.
        fs::create_directory_symlink(d.home(), d.c() / "LINK");
        if (std::string(c.home) != "C:\\TUVKPRO") {
            fs::create_directories(d.c() / "GAMES");
            // The whole home directory moves, with its settings file and message library in it.
            // The run further down is told the new place through TUVKPRO.
            fs::rename(d.home(), d.c() / "GAMES" / "TUVKPRO");
        }
        // Once the folder has moved, d.home() no longer leads to it, so the lines from here on go
        // through home_dir.
        const fs::path home_dir =
            std::string(c.home) == "C:\\TUVKPRO" ? d.home() : d.c() / "GAMES" / "TUVKPRO";
        std::string program_directory = "\\GAMES\\DEMO";
        // The parent must hold the program for the run to succeed. For this case the program's
        // folder is moved below the home directory, and ProgramDirectory has to follow it.
        if (std::string(c.parent) == "\\TUVKPRO\\GAMES") {
            fs::create_directories(home_dir / "GAMES");
            fs::rename(d.program_dir(), home_dir / "GAMES" / "DEMO");
            program_directory = "\\TUVKPRO\\GAMES\\DEMO";
        }
        // The file is written straight into home_dir, because in the case with the moved home
        // directory the launcher looks for DEMO.TVD there. ProgramParentDirectory is passed on
        // exactly as the case spells it, with its dots, case and trailing backslash.
        write_file(home_dir / "DEMO.TVD",
                   dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=" + program_directory,
                              "ProgramName=DEMO.EXE", "CompressedFileName=DEMO",
                              "CompressionType=INTZIP", "ProgramParentDrive=C:",
                              std::string("ProgramParentDirectory=") + c.parent}));
        const std::set<std::string> before = d.files();
        const RunResult r = d.run({"demo"}, {{"TUVKPRO", c.home}});
        // An accepted parent is packed and removed after the program ends, so the list of files
        // may change. The comparison of the lists is therefore left to the refused cases, and here
        // the log has to show that the program ran.
        if (c.message.empty()) {
            EXPECT_EQ(r.exit_code, 0) << c.parent << r.errors << screen_words(r.screen);
            EXPECT_NE(r.log.find("PROGRAM"), std::string::npos) << c.parent;
            continue;
        }
        EXPECT_EQ(r.exit_code, 2) << c.parent;
        EXPECT_TRUE(shows(r, c.message)) << c.parent << "\n" << screen_words(r.screen);
        EXPECT_TRUE(r.log.empty()) << c.parent;
        EXPECT_EQ(d.files(), before) << c.parent;
    }
}

// Settings the pack would trip over are refused before anything moves: an
// archive name the archivers' command lines would split or read as a
// pattern, and an archiver inside the tree that is packed and removed.
TEST(LauncherChecks, ArchiveNamesAndArchiverPlacesThePackWouldBreakAreRefused) {
    // The exit codes tell the two kinds of refusal apart. A bad archive name is found while the
    // information file is validated and gives 1; an archiver in the wrong place is found in the
    // run proper and gives 2. "DEMO X" would reach an archiver as two words, and "DEMO*" would
    // match other archives too.
    struct Case {
        const char* what;
        std::vector<std::string> info;
        bool archivers_in_tree;
        int exit_code;
        std::string message;
    } cases[] = {
        {"a blank in the archive name",
         {"CompressedFileName=DEMO X", "CompressionType=ZIP"},
         false,
         1,
         "The archive name (CompressedFileName) in the program's information file holds a "
         "blank"},
        {"a wildcard in the archive name",
         {"CompressedFileName=DEMO*", "CompressionType=INTZIP"},
         false,
         1,
         "The archive name (CompressedFileName)"},
        {"PKZIP in the program's own folder",
         {"CompressedFileName=DEMO", "CompressionType=ZIP"},
         true,
         2,
         "An archiver this program needs"},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        std::vector<std::string> info{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                                      "ProgramName=DEMO.EXE"};
        info.insert(info.end(), c.info.begin(), c.info.end());
        d.information(info, false);
        // The two archivers are present in every case, in the home directory or in the program's
        // folder. The third case is thus refused for where they are and not because they are
        // missing.
        const fs::path adapters = c.archivers_in_tree ? d.program_dir() : d.home();
        for (const char* name : {"PKZIP.EXE", "PKUNZIP.EXE"}) {
            fs::copy_file(fs::path(TUVK_BINARY_DIR) / "runtime" / name, adapters / name);
        }
        if (c.archivers_in_tree) {
            // Copying the archivers is not enough for this case: ZIPPath has to send the launcher
            // to the program's folder for them. That folder is also the parent directory here,
            // since the file sets none, and so it is the tree that would be removed.
            d.settings({"NetworkMultitasker=NO", "PrelogType=NONE", "ZIPPath=C:\\GAMES\\DEMO\\"});
        }
        const std::set<std::string> before = d.files();
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_TRUE(shows(r, c.message)) << c.what << "\n" << screen_words(r.screen);
        EXPECT_TRUE(r.log.empty()) << c.what;
        EXPECT_EQ(d.files(), before) << c.what;
    }
}

// One scratch drive serves all the runs of this test, so their order matters. The third case is a
// complete run that needs the settings file, which is why that file is removed only at the end.
TEST(LauncherChecks, MissingFilesAndTheUsageText) {
    ScratchDrive d;
    d.program();
    d.information({});
    // The word on the command line is turned into a file name: "nosuch" becomes
    // C:\TUVKPRO\NOSUCH.TVD, in capitals and with the extension added. An empty message stands for
    // a run that succeeds.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string message;
        int exit_code;
    } cases[] = {
        {{"nosuch"}, {}, "The file C:\\TUVKPRO\\NOSUCH.TVD could not be found.", 1},
        {{"demo"},
         {{"COMSPEC", "C:\\NOPE\\CMD.EXE"}},
         "The command processor named by the COMSPEC",
         1},
        {{"demo", "/h"}, {}, "", 0},  // the second word is no usage request
    };
    for (const Case& c : cases) {
        const RunResult r = d.run(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.message;
        if (!c.message.empty()) {
            EXPECT_TRUE(shows(r, c.message)) << screen_words(r.screen);
        }
    }
    // Headless, the usage is printed on standard output, from the message
    // library where it can be read and from the launcher's own text where
    // the drive map, the home directory or the library are wrong.
    const std::map<std::string, std::string> broken = {
        {"TUVK_DRIVES", "C=" + (d.root() / "nonexistent").string()}, {"TUVKPRO", ""}};
    // A usage request counts only as the first word, in either case of the letter, and what
    // follows it is ignored, as "/?" before "demo" shows. The last two entries have neither a
    // usable drive map nor a home directory, so the answer cannot depend on them.
    const std::pair<std::vector<std::string>, std::map<std::string, std::string>> usage[] = {
        {{"/h"}, {}},     {{"/?", "demo"}, {}}, {{"-h"}, {}},
        {{"--help"}, {}}, {{"/H"}, broken},     {{"--help"}, broken},
    };
    for (const auto& [args, env] : usage) {
        const RunResult r = d.run(args, env);
        // A usage request ends with 1 like a refused start, although no error is reported. A
        // script can tell from this that no program was run.
        EXPECT_EQ(r.exit_code, 1) << args[0];
        // Searching backwards from position 0 can only match at the very start, so this requires
        // the usage to be the first thing printed.
        EXPECT_EQ(r.output.rfind("Usage: TUVKPRO name [/TEST]\n", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("--help"), std::string::npos) << r.output;
        EXPECT_FALSE(shows(r, "Usage:")) << args[0];  // printed, never drawn
        EXPECT_EQ(r.errors.find("Error!"), std::string::npos) << r.errors;
    }
    // With the home directory in place and only the settings file gone, the message names that
    // file. The launcher must not make up for the loss by writing a new one with default values.
    fs::remove(d.home() / "TUVKPRO.INI");
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(shows(r, "The settings file TUVKPRO.INI could not be found"));
    EXPECT_FALSE(fs::exists(d.home() / "TUVKPRO.INI"));  // not created
}

// The usage comes from the library only if the library opens and its ERRMSG14 is an entry of the
// plain kind. Everything else falls back to the built-in text without a word about the cause.
TEST(LauncherChecks, TheUsageIsMessage14OfTheLibraryWhereOneCanBeRead) {
    errors_library::LibraryEntry usage;
    usage.name = "ERRMSG14";
    // A carriage return in the entry is printed as a line end, so the two in a row give an empty
    // line, and a line end is added after the last sentence. The expected text of the first case
    // is built that way.
    usage.lines[0] = "Our site: TUVKPRO GAMENAME starts a game.\r\rAsk the help desk.";
    // This copy keeps the name and the text and changes the kind. If the launcher looked the entry
    // up by name alone, the last case would print the rewritten text.
    errors_library::LibraryEntry as_error = usage;
    as_error.runtime_error = true;
    as_error.line = "no usage text";
    const std::string built_in = "Usage: TUVKPRO name [/TEST]\n";
    struct Case {
        const char* what;
        std::string library;  // empty: no library
        std::string first_line;
    } cases[] = {
        {"rewritten", errors_library::build_library_image({usage}),
         "Our site: TUVKPRO GAMENAME starts a game.\n\nAsk the help desk.\n"},
        {"no library", "", built_in},
        {"damaged library", "no library at all", built_in},
        {"entry of the wrong kind", errors_library::build_library_image({as_error}), built_in},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        fs::remove(d.home() / "TUVKPRO.INI");  // the usage needs no settings file
        if (c.library.empty()) {
            fs::remove(d.home() / "ERRORS.OPL");
        } else {
            write_file(d.home() / "ERRORS.OPL", c.library);
        }
        const RunResult r = d.run({"/?"});
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.output.rfind(c.first_line, 0), 0u) << c.what << ": " << r.output;
        // A damaged library stops an ordinary run with an error and a status, as a later test
        // shows. For a usage request it must stay silent, or a user asking for help would get an
        // error as well.
        EXPECT_EQ(r.errors.find("Error!"), std::string::npos) << c.what << ": " << r.errors;
    }
}

TEST(LauncherChecks, HomeDirectoryFallsBackToTheCurrentDirectory) {
    ScratchDrive d;
    d.program();
    d.information({});
    // TUVKPRO names a directory that does not exist: the launcher starts in
    // C:\ (the scratch root's drive), where no settings file is.
    const RunResult r = d.run({"demo"}, {{"TUVKPRO", "C:\\NOWHERE"}});
    EXPECT_EQ(r.exit_code, 1);
    // The wording is the one for a file that cannot be located, as with a missing message library,
    // and differs from the message for a settings file missing from an existing home directory.
    EXPECT_TRUE(shows(r, "Tuvik Pro cannot locate the file"));
}

// Test mode shows the values the launcher would work with, not the text of the files. The input is
// written so that the two differ, and the log and the list of files prove that nothing was run,
// packed or signalled.
TEST(LauncherChecks, TestModeShowsTheFourDisplaysAndChangesNothing) {
    ScratchDrive d;
    d.program();
    d.settings({"NetworkMultitasker=YES", "ZIPPath=d:\\zip", "PrelogType= NONE", "ClusterSize=-512",
                "ClusterSizeCalculation=NO"});
    std::vector<std::string> lines{"Parameters=/Fast", "CompressionType=intzip",
                                   "ProgramConcurrentAccess=2"};
    // Twelve commands are two more than a box lists. The tenth must be shown and the eleventh must
    // not, which fixes the limit from both sides.
    for (int i = 1; i <= 12; ++i) lines.push_back("INCommand=REC.EXE " + std::to_string(i));
    d.information(lines);
    write_file(d.home() / "DEMO.SXT", "");  // another user's selective signal
    write_file(d.home() / "DEMO.U00", "");
    const std::set<std::string> before = d.files();
    const RunResult r = d.run({"demo", "/test"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(d.files(), before);
    EXPECT_TRUE(r.log.empty());
    // Some lines show values that the test does not write itself: UseINCommands is True because
    // there are IN commands, and the parent directory is the program's own.
    const std::string expected[] = {" Command Processor Information Display ",
                                    "CurrentDrive=C:",
                                    " Tuvik Pro Path Display ",
                                    "TUVKPROPath=C:\\TUVKPRO\\",
                                    " INI Parameter Display ",
                                    "AccurateFileSizeCalculation=LEVEL2",
                                    "ARJPath=C:\\TUVKPRO\\",
                                    "ClusterSize=512",
                                    "ZIPPath=D:\\ZIP\\",
                                    "PrelogType=BOTH",
                                    " TVD Parameter Display ",
                                    "CompressionType=Internal ZIP",
                                    "Parameters=/Fast",
                                    "ProgramConcurrentAccess=2",
                                    "ProgramParentDirectory=\\GAMES\\DEMO",
                                    "UseINCommands=True",
                                    "INCommand=REC.EXE 10"};
    for (const std::string& text : expected) EXPECT_TRUE(shows(r, text)) << text;
    // Ten lines of a list at most.
    EXPECT_FALSE(shows(r, "INCommand=REC.EXE 11"));
}

// Without a screen, standard error is the only place where a caller can read the boxes, so their
// form is fixed here. The title comes first, then a colon, then the lines joined by blanks. Other
// tests rely on this when they search for "Error!" to show that no error box appeared.
TEST(LauncherChecks, HeadlessBoxesAreAlsoLinesOnStandardError) {
    ScratchDrive d;
    d.program();
    d.information({});
    RunResult r = d.run({"nosuch"});
    EXPECT_EQ(r.exit_code, 1);
    // The whole output is compared, so a second box or a stray line would fail the test too.
    EXPECT_EQ(r.errors,
              "Error!: The file C:\\TUVKPRO\\NOSUCH.TVD could not be found. Please check your "
              "command line and try again.\n");
    // Each box of a test run is one line: title and its lines joined.
    r = d.run({"demo", "/test"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.errors.find("Tuvik Pro Path Display: TUVKPROPath=C:\\TUVKPRO\\\n"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("INI Parameter Display: AccurateFileSizeCalculation=LEVEL2 "
                            "ARJPath=C:\\TUVKPRO\\ ARJVersion="),
              std::string::npos)
        << r.errors;
}

TEST(LauncherChecks, TestModeCutsALongValueRatherThanTheKeysAfterIt) {
    ScratchDrive d;
    d.program();
    // The value has 130 characters, the slash and 129 letters. The box keeps the slash and 48
    // letters and adds three dots, which makes 52 characters for the value and 63 with
    // "Parameters=" before it.
    const std::string long_value = "/" + std::string(129, 'p');
    d.information({"Parameters=" + long_value});
    const RunResult r = d.run({"demo", "/test"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    // Parameters is the seventh line of its box; the three keys after it stay.
    EXPECT_TRUE(shows(r, "Parameters=/" + std::string(48, 'p') + "..."));
    // If the long value were carried over to further lines, these keys would be pushed out of the
    // box, so their presence shows that it takes a single line.
    for (const char* key :
         {"ProgramConcurrentAccess=", "ProgramDirectory=\\GAMES\\DEMO", "ProgramDrive=C:"}) {
        EXPECT_TRUE(shows(r, key)) << key;
    }
}

TEST(LauncherChecks, MissingLibraryExplainsAndTheRunGoesOn) {
    ScratchDrive d;
    // The missing program makes the launcher look up a message, and that is when the loss of the
    // library shows.
    d.information({"ProgramName=NOTHERE.EXE", "OUTCommand=REC.EXE out"});
    fs::remove(d.home() / "ERRORS.OPL");
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);  // the run still ended through the error path
    EXPECT_TRUE(shows(r, "Tuvik Pro cannot locate the file C:\\TUVKPRO\\ERRORS.OPL."));
}

TEST(LauncherChecks, DamagedLibraryStopsWithItsStatus) {
    // This library is sound but holds only message 2. It opens without trouble, and the failure
    // comes later, when the entry for the missing program file is not found in it.
    errors_library::LibraryEntry other;
    other.name = "ERRMSG2";
    other.lines[0] = "only message 2";
    // The bytes of the second case contain zeros, so the length 11 has to be given; without it the
    // string would end after ERRORS. The literal is split because E is a hexadecimal digit and
    // would otherwise be read as part of \x06.
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"garbage that is no library at all", "Could not open library.  Status = 1202"},
        {std::string("\x06"
                     "ERRORS\0\0\x05\0",
                     11),
         "Could not open library.  Status = 10100"},
        {errors_library::build_library_image({other}), "Could not read entry from library!"},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.information({"ProgramName=NOTHERE.EXE"});
        write_file(d.home() / "ERRORS.OPL", c.bytes);
        const RunResult r = d.run({"demo"});
        // A damaged library ends the run with 1, while a missing one is explained and leaves the
        // exit code at 2.
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_TRUE(shows(r, c.message)) << screen_words(r.screen);
    }
    // A read-only library is read all the same.
    ScratchDrive d;
    d.information({"ProgramName=NOTHERE.EXE"});
    // The permissions are replaced, not added to, so the file ends up readable by its owner and
    // nothing more. Opening it for writing would fail for an ordinary user.
    fs::permissions(d.home() / "ERRORS.OPL", fs::perms::owner_read);
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(
        shows(r, "The program file named in the program's information file does not exist"));
}

TEST(LauncherChecks, HostileInformationFilesNeverCrashNorEscape) {
    // The marker carries the test's name and the process id, so that suites run side by side
    // never see one another's marker.
    const std::string marker_name =
        std::string("tuvk_launcher_escaped_") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
        std::to_string(::getpid());
    const std::string marker = test_support::temp_dir() + "/" + marker_name;
    // A marker left by an earlier process with the same id would look like an escape, so it is
    // removed first.
    fs::remove(marker);
    // A name that reaches the marker from C:\TUVKPRO, were it let out of the drive: three steps
    // up (to c/, the scratch root and the temporary folder), one more per part of the temporary
    // folder to the host's root, then down again to the marker.
    std::string climb = "..\\..\\..\\";
    std::string descent;
    for (const fs::path& part : fs::path(test_support::temp_dir()).relative_path()) {
        // A temporary folder written with a closing slash yields an empty last part. Counting it
        // would add one step up too many. For /tmp the loop adds one "..\" to the climb and "tmp\"
        // to the descent.
        if (part.empty()) continue;
        climb += "..\\";
        descent += part.string() + "\\";
    }
    std::string garbage;
    // The bytes follow a fixed rule, 11, 48, 85 and so on, so a failure can be repeated. Since 37
    // is odd, 256 steps pass through all byte values, zeros and line ends included, and 3000 bytes
    // go round more than eleven times.
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
    // The text is the complete information file, byte for byte. The commands in the shell case
    // would create the marker if a shell ever interpreted them, and the climbing archive name in
    // the last case leads to the same marker, so one check covers both ways out.
    struct Case {
        const char* what;
        std::string tvd;
    } cases[] = {
        {"binary garbage", garbage},
        {"over-long lines", dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                                       "ProgramName=" + std::string(5000, 'A'),
                                       "CompressedFileName=" + std::string(300, 'B'),
                                       "Parameters=" + std::string(2000, 'p')})},
        {"climbing paths",
         dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\..\\..\\..\\..\\tmp",
                    "ProgramName=..\\..\\..\\..\\bin\\true",
                    "CompressedFileName=..\\..\\..\\..\\..\\tmp\\X", "ProgramConcurrentAccess=9"})},
        {"shell text in commands",
         dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                    "ProgramName=DEMO.EXE", "CompressedFileName=DEMO",
                    "INCommand=REC.EXE x; touch " + marker + " && touch " + marker,
                    "INCommand=REC.EXE $(touch " + marker + ") `touch " + marker + "`",
                    "Parameters=| touch " + marker + " &"})},
        {"device names and odd drives",
         dos_lines({"[TVF]", "ProgramDrive=Q:", "ProgramDirectory=\\CON\\NUL", "ProgramName=AUX",
                    "CompressedFileName=PRN", "CompressedFileDrive=?:",
                    "UseAlternateEXELaunchDirectory=YES", "AlternateEXELaunchDrive=::"})},
        {"network names",
         dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                    "ProgramName=DEMO.EXE", "CompressedFileName=" + climb + descent + marker_name,
                    "ProgramConcurrentAccess=-4"})},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.program();
        d.settings({"NetworkMultitasker=YES", "PrelogType=NONE"});
        write_file(d.home() / "DEMO.TVD", c.tvd);
        const RunResult r = d.run({"demo"});
        // Whether a file is refused or run is left open, since both can be right for such input.
        // The run only has to end with one of the launcher's own exit codes.
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == 2)
            << c.what << " exit " << r.exit_code << "\n"
            << r.errors;
        EXPECT_FALSE(fs::exists(marker)) << c.what;
        // Nothing beside the mapped drive C: (the scratch root's c/) was written.
        for (const auto& e : fs::directory_iterator(d.root())) {
            // The four file names are those of the test's own records beside the drive. Only the
            // top level is looked at, which is where something that climbed one step out of C:
            // would appear.
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "c" || name == "screen.log" || name == "stderr.txt" ||
                        name == "keys.txt" || name == "run.log")
                << c.what << ": " << name;
        }
        for (const auto& e : fs::directory_iterator(d.home())) {
            // No batch wrapper may be left in the home directory, nor a file whose extension
            // begins with .U or .P, such as DEMO.U00. The extension is compared by its beginning
            // because the rest of it can vary.
            const std::string ext = e.path().extension().string();
            EXPECT_TRUE(ext != ".BAT" && ext.rfind(".U", 0) != 0 && ext.rfind(".P", 0) != 0)
                << c.what << ": " << e.path();
        }
    }
}

}  // namespace
}  // namespace launcher_test
