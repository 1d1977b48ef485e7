// The unpack and pack phases with the outside archivers, end to end through
// the real TUVKPRO: scripted stand-ins of ARJ.EXE, LHA.EXE, PKZIP.EXE,
// PKUNZIP.EXE, CRUSH.EXE and UNCRUSH.EXE in the home directory record the
// words they were started with and answer with a chosen exit code, so each
// type's branch is checked for its command lines, in order, and for what
// happens to the archive.

#include "launcher_harness.h"

namespace launcher_test {
namespace {

// Every stand-in records "NAME words" and exits with the code in the file
// NAME.code beside the log, 0 when there is none. A "-@LIST" word makes it
// write that list file (a DOS path on C:) from the file NAME.list; the lines
// of a list file given as "@LIST" are recorded after its words.
void install_stand_ins(ScratchDrive& d) {
    for (const char* name :
         {"ARJ.EXE", "LHA.EXE", "PKZIP.EXE", "PKUNZIP.EXE", "CRUSH.EXE", "UNCRUSH.EXE"}) {
        const std::string base = (d.root() / name).string();
        d.script(
            d.home() / name,
            "echo \"" + std::string(name) + " $*\" >> " + d.log_path().string() +
                "\n"
                "for w in \"$@\"; do case \"$w\" in -@*) f=$(printf '%s' \"${w#-@}\" | sed "
                "'s|^C:||; s|\\\\|/|g'); cp '" +
                base + ".list' \"" + d.c().string() + "$f\" 2>/dev/null || : > \"" +
                d.c().string() +
                "$f\";;\n"
                "@*) g=$(printf '%s' \"${w#@}\" | sed 's|^C:||; s|\\\\|/|g'); tr -d '\\r' < \"" +
                d.c().string() + "$g\" | sed 's/^/  listed /' >> " + d.log_path().string() +
                ";; esac; done\n"
                "[ -d '" +
                base + ".tree' ] && cp -r '" + base + ".tree/.' '" + d.program_dir().string() +
                "'\n"
                "[ -f '" +
                base + ".code' ] && exit $(cat '" + base + ".code')\nexit 0");
    }
}

void answer(ScratchDrive& d, const std::string& name, int code) {
    write_file(d.root() / (name + ".code"), std::to_string(code));
}

struct Case {
    const char* what;
    std::vector<std::string> settings;
    std::vector<std::string> info;
    const char* archive;  // made before the run, in the program directory
    std::vector<std::string> expected;
    bool archive_stays;
};

TEST(OutsideArchivers, EachTypeUnpacksAndPacksWithItsCommandLines) {
    const std::string a = "C:\\GAMES\\DEMO\\DEMO";
    const std::string p = "C:\\TUVKPRO\\";
    const Case cases[] = {
        {"ARJ",
         {},
         {"CompressionType=ARJ"},
         "DEMO.ARJ",
         {"ARJ.EXE x -r -jf -jyC " + a + ".ARJ", "PROGRAM",
          "ARJ.EXE m -r -jf -js " + a + ".ARJ *.*"},
         false},
        {"ARJ with options, temporary-archive test and integrity test",
         {},
         {"CompressionType=ARJ", "CompressionOptions=e", "ARJCompressionOptions=jm",
          "TestTemporaryArchive=YES", "TestArchiveIntegrity=YES"},
         "DEMO.ARJ",
         {"ARJ.EXE x -r -jf -jyC " + a + ".ARJ", "PROGRAM",
          "ARJ.EXE m -r -jf -js -jt -e -jm " + a + ".ARJ *.*", "ARJ.EXE t " + a + ".ARJ"},
         false},
        {"LHA",
         {},
         {"CompressionType=LHA", "CompressionOptions=a", "LHACompressionOptions=z",
          "TestArchiveIntegrity=YES"},
         "DEMO.LZH",
         {"LHA.EXE x " + a + ".LZH", "PROGRAM", "LHA.EXE m /r2x1z2 /a /z " + a + ".LZH *.*",
          "LHA.EXE t " + a + ".LZH"},
         false},
        {"ZIP, sorted, packing without subdirectory deletion",
         {"SortedExtraction=YES", "SubdirectoryDeletion=NO"},
         {"CompressionType=ZIP", "CompressionOptions=ex", "TestArchiveIntegrity=YES"},
         "DEMO.ZIP",
         {"PKUNZIP.EXE -d -en " + a + ".ZIP", "PROGRAM", "PKZIP.EXE -m- -rp -ex " + a + ".ZIP *.*",
          "PKUNZIP.EXE -t " + a + ".ZIP"},
         false},
        {"ZIP in update mode: the archive stays, the lists are made",
         {},
         {"CompressionType=ZIP", "UpdateOption=YES"},
         "DEMO.ZIP",
         {"PKUNZIP.EXE -d " + a + ".ZIP", "PROGRAM",
          "PKUNZIP.EXE " + a + ".ZIP -@" + p + "DEMO.OFL",
          "PKZIP.EXE " + a + ".ZIP -@" + p + "DEMO.NFL -rp *.*",
          "PKZIP.EXE -m -rp -u " + a + ".ZIP *.*"},
         true},
        {"Crush over ZIP",
         {"CrushPath=C:\\TUVKPRO\\"},
         {"CompressionType=ZIP", "UseCrush=YES"},
         "DEMO.ZIP",
         {"UNCRUSH.EXE " + a + ".ZIP", "PROGRAM", "CRUSH.EXE -m -r " + a + ".ZIP *.*"},
         false},
        {"Crush over ARJ",
         {"CrushPath=C:\\TUVKPRO\\"},
         {"CompressionType=ARJ", "UseCrush=YES"},
         "DEMO.ARJ",
         {"UNCRUSH.EXE " + a + ".ARJ", "PROGRAM", "CRUSH.EXE -m -r -j " + a + ".ARJ *.*"},
         false},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        install_stand_ins(d);
        std::vector<std::string> settings{"NetworkMultitasker=NO", "PrelogType=NONE",
                                          "AccurateFileSizeCalculation=LEVEL1"};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        d.settings(settings);
        d.information(c.info);
        d.script(d.program_dir() / "DEMO.EXE", "echo PROGRAM >> " + d.log_path().string());
        write_file(d.program_dir() / c.archive, "archive");
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.errors << screen_words(r.screen);
        EXPECT_EQ(log_lines(r.log), c.expected) << c.what;
        EXPECT_EQ(fs::exists(d.program_dir() / c.archive), c.archive_stays) << c.what;
        for (const char* ext : {".OFL", ".NFL", ".DFL", ".CSF", ".DSF"}) {
            EXPECT_FALSE(fs::exists(d.home() / (std::string("DEMO") + ext))) << c.what << ext;
        }
    }
}

// A ZIP program in update mode beside its archive, with the stand-ins: the
// unpack lists unpacked, the pack lists packed (the rest counts as deleted).
void update_mode_program(ScratchDrive& d, const std::vector<std::string>& unpacked,
                         const std::vector<std::string>& packed) {
    install_stand_ins(d);
    d.settings({"NetworkMultitasker=NO", "PrelogType=NONE", "AccurateFileSizeCalculation=LEVEL1"});
    d.information({"CompressionType=ZIP", "UpdateOption=YES"});
    d.program();
    write_file(d.program_dir() / "DEMO.ZIP", "archive");
    write_file(d.root() / "PKUNZIP.EXE.list", dos_lines(unpacked));
    write_file(d.root() / "PKZIP.EXE.list", dos_lines(packed));
}

TEST(OutsideArchivers, UpdateModeDeletesTheEntriesOfDeletedFilesExactlyAsListed) {
    ScratchDrive d;
    update_mode_program(d, {"DEMO.EXE", "README", "SUB/OLD.DAT"}, {"DEMO.EXE"});
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    const std::vector<std::string> lines = log_lines(r.log);
    ASSERT_EQ(lines.size(), 8u) << r.log;
    EXPECT_EQ(lines[4], "PKZIP.EXE C:\\GAMES\\DEMO\\DEMO.ZIP -d @C:\\TUVKPRO\\DEMO.DFL");
    // Exactly the names that went, no wildcard made of a name without a dot.
    EXPECT_EQ(lines[5], "  listed README");
    EXPECT_EQ(lines[6], "  listed SUB/OLD.DAT");
    EXPECT_EQ(lines[7], "PKZIP.EXE -m -rp -u C:\\GAMES\\DEMO\\DEMO.ZIP *.*");
    EXPECT_FALSE(fs::exists(d.home() / "DEMO.DFL"));
}

TEST(OutsideArchivers, UpdateModeListsAreReadOnlyWhileTheyExist) {
    ScratchDrive d;
    update_mode_program(d, {"DEMO.EXE", "OLD.DAT"}, {"DEMO.EXE"});
    // PKZIP's deletion, the last step that reads them, records the modes of
    // the three lists before it does the stand-in's work.
    fs::rename(d.home() / "PKZIP.EXE", d.home() / "PKZIP.ORG");
    d.script(d.home() / "PKZIP.EXE",
             "case \" $* \" in *' -d '*) for f in OFL NFL DFL; do stat -c \"$f %A\" '" +
                 d.home().string() + "/DEMO.'$f >> " + d.log_path().string() +
                 "; done;; esac\nexec sh '" + (d.home() / "PKZIP.ORG").string() + "' \"$@\"");
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    const std::vector<std::string> lines = log_lines(r.log);
    std::vector<std::string> lists;
    for (const std::string& line : lines) {
        if (line.size() != 14 || line[3] != ' ' || line[4] != '-') continue;
        lists.push_back(line.substr(0, 3));
        EXPECT_EQ(line.find('w'), std::string::npos) << line;  // no write bit
    }
    EXPECT_EQ(lists, (std::vector<std::string>{"OFL", "NFL", "DFL"})) << r.log;
    for (const char* ext : {".OFL", ".NFL", ".DFL"}) {
        EXPECT_FALSE(fs::exists(d.home() / (std::string("DEMO") + ext))) << ext;
    }
}

TEST(OutsideArchivers, AnAcceptedWarningKeepsTheArchive) {
    struct Warning {
        const char* what;
        const char* type;
        const char* archiver;
        int code;
        const char* archive;
    } warnings[] = {
        {"PKUNZIP 11", "ZIP", "PKUNZIP.EXE", 11, "DEMO.ZIP"},
        {"PKUNZIP 1", "ZIP", "PKUNZIP.EXE", 1, "DEMO.ZIP"},
        {"ARJ 2", "ARJ", "ARJ.EXE", 2, "DEMO.ARJ"},
    };
    for (const Warning& w : warnings) {
        for (const bool accept : {true, false}) {
            ScratchDrive d;
            install_stand_ins(d);
            d.settings(
                {"NetworkMultitasker=NO", "PrelogType=NONE", "AccurateFileSizeCalculation=LEVEL1"});
            d.information({std::string("CompressionType=") + w.type});
            // The unpack puts the program in place: a tree there before the
            // unpack would be one a killed run left, which goes on without
            // a question.
            d.script(d.root() / (std::string(w.archiver) + ".tree") / "DEMO.EXE",
                     "echo PROGRAM >> " + d.log_path().string() + "\nexit 0");
            write_file(d.program_dir() / w.archive, "archive");
            answer(d, w.archiver, w.code);
            const RunResult r = d.run({"demo"}, {}, accept ? "Enter" : "Tab Enter");
            // The archive may hold entries that were not unpacked: it stays.
            EXPECT_EQ(read_file(d.program_dir() / w.archive), "archive") << w.what << accept;
            if (accept) {
                EXPECT_NE(r.log.find("PROGRAM"), std::string::npos) << w.what;
            } else {
                EXPECT_EQ(r.exit_code, 2) << w.what;
                EXPECT_EQ(r.log.find("PROGRAM"), std::string::npos) << w.what;
            }
        }
    }
}

TEST(OutsideArchivers, ArjAndLhaRefuseUpdateModeAndLeaveTheTreeUnpacked) {
    for (const char* type : {"ARJ", "LHA"}) {
        ScratchDrive d;
        install_stand_ins(d);
        d.settings({"NetworkMultitasker=NO", "PrelogType=NONE"});
        d.information({std::string("CompressionType=") + type, "UpdateOption=YES"});
        d.program();
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << type;
        EXPECT_EQ(log_lines(r.log).size(), 1u) << type << r.log;  // the program only
        EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE")) << type;
    }
}

}  // namespace
}  // namespace launcher_test
