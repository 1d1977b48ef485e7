// The whole cycle of an internal-ZIP program through the real TUVKPRO: the
// first run packs the tree the program ran from, every later run unpacks,
// runs and repacks, and what the program changed is there at the next run,
// byte for byte, with its names, attributes and times. Then the settings of
// the information file (every compression method, update mode, the
// packing-and-unpacking-only mode) and the cases where nothing may be lost:
// a damaged archive is kept and its bad entries named, a tree the archive
// cannot hold as it is stays unpacked.

#include <sys/stat.h>

#include "changing_program.h"
#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

const std::string kZip = "DEMO.ZIP";

std::string upper_ascii(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The program's files as they lie, the archive left out.
TreeSnapshot program_files(const ScratchDrive& d) {
    return snapshot(d.program_dir(), kZip);
}

// Files of the program directory other than the archive (directories stay).
std::vector<std::string> loose_files(const ScratchDrive& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(d.program_dir())) {
        if (e.is_regular_file() && e.path().filename() != kZip) {
            out.push_back(fs::relative(e.path(), d.program_dir()).string());
        }
    }
    return out;
}

void intzip_program(ScratchDrive& d, std::vector<std::string> extra = {}) {
    std::vector<std::string> info{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                                  "ProgramName=DEMO.EXE", "CompressedFileName=DEMO",
                                  "CompressionType=INTZIP"};
    info.insert(info.end(), extra.begin(), extra.end());
    d.information(info, false);
}

TEST(IntZipCycle, EveryRunFindsTheTreeTheLastRunLeft) {
    ScratchDrive d;
    make_program_tree(d.program_dir(), 400, 11);
    for (int i = 1; i <= 3; ++i)
        write_file(d.program_dir() / ("doomed " + std::to_string(i) + ".txt"), "x");
    write_file(d.program_dir() / "DATA" / "changing.txt", "start\n");
    changing_program(d);
    intzip_program(d);
    for (int run = 1; run <= 3; ++run) {
        const RunResult r = d.run({"demo"});
        ASSERT_EQ(r.exit_code, 0) << "run " << run << "\n" << r.errors << screen_words(r.screen);
        EXPECT_TRUE(fs::exists(d.program_dir() / kZip)) << run;
        EXPECT_EQ(loose_files(d), std::vector<std::string>{}) << run;
        // Directories stay, emptied.
        EXPECT_TRUE(fs::is_directory(d.program_dir() / "DATA")) << run;
        EXPECT_EQ(run_quiet("unzip -tq '" + (d.program_dir() / kZip).string() + "'"), 0) << run;
        if (run > 1) {
            const TreeSnapshot left = snapshot(d.root() / "after" / std::to_string(run - 1), kZip);
            const TreeSnapshot found = snapshot(d.root() / "before" / std::to_string(run), kZip);
            EXPECT_EQ(left.size(), found.size()) << run;
            EXPECT_EQ(first_difference(left, found), "") << "run " << run;
        }
    }
    EXPECT_EQ(read_file(d.root() / "after" / "3" / "count.txt"), "3\n");
}

TEST(IntZipCycle, EveryCompressionSettingRoundTripsAndPassesOutsideTesters) {
    const std::vector<std::vector<std::string>> settings{
        {"IntZipCompressionMode=BEST"},
        {"IntZipCompressionMode=DEFLATE", "IntZipDeflateLevel=1"},
        {"IntZipCompressionMode=DEFLATE", "IntZipDeflateLevel=9"},
        {"IntZipCompressionMode=IMPLODE", "IntZipMatchLength=288", "IntZipRepetitions=960"},
        {"IntZipCompressionMode=IMPLODE"},
        {"IntZipCompressionMode=SHRINK"},
        {"IntZipCompressionMode=STORE"},
    };
    for (const auto& setting : settings) {
        ScratchDrive d;
        make_program_tree(d.program_dir(), 60, 7, 20000);
        d.script(d.program_dir() / "DEMO.EXE", "exit 0");
        intzip_program(d, setting);
        const TreeSnapshot before = program_files(d);
        RunResult r = d.run({"demo"});
        ASSERT_EQ(r.exit_code, 0) << setting[0] << r.errors;
        const std::string archive = (d.program_dir() / kZip).string();
        EXPECT_EQ(run_quiet("unzip -tq '" + archive + "'"), 0) << setting[0];
        if (have("7zz")) {
            EXPECT_EQ(run_quiet("7zz t '" + archive + "'"), 0) << setting[0];
        }
        r = d.run({"demo"});
        ASSERT_EQ(r.exit_code, 0) << setting[0] << r.errors;
        ASSERT_EQ(program_files(d).size(), 0u);
        ASSERT_EQ(run_quiet("cd '" + d.program_dir().string() + "' && unzip -q -o '" + archive +
                            "' -d '" + (d.root() / "check").string() + "'"),
                  0);
        const TreeSnapshot packed = snapshot(d.root() / "check");
        ASSERT_EQ(packed.size(), before.size()) << setting[0];
        for (const auto& [name, facts] : before) {
            ASSERT_TRUE(packed.count(name)) << setting[0] << " lost " << name;
            EXPECT_EQ(packed.at(name).bytes, facts.bytes) << setting[0] << " " << name;
        }
    }
}

TEST(IntZipCycle, UpdateModeKeepsTheArchiveAndTakesOnlyWhatChanged) {
    ScratchDrive d;
    write_file(d.program_dir() / "keep.txt", "kept\n");
    write_file(d.program_dir() / "gone.txt", "to be deleted\n");
    write_file(d.program_dir() / "SUB" / "changed.txt", "old\n");
    write_file(d.program_dir() / "SUB" / "Gone Too.dat", "also deleted\n");
    write_file(d.program_dir() / "same.txt", "aaaa");
    // The first run changes nothing; the second changes, adds and deletes.
    d.script(
        d.program_dir() / "DEMO.EXE",
        "if [ -f ran ]; then\n"
        "test -f DEMO.ZIP && echo archive-kept >> " +
            d.log_path().string() +
            "\nrm gone.txt 'SUB/Gone Too.dat'\necho new > SUB/changed.txt\n"
            "touch -d '+2 seconds' SUB/changed.txt\nmkdir -p NEW && echo added > NEW/added.txt\n"
            // Same size, same time to the second: only the contents tell.
            "cp -p same.txt ../same.ref && printf bbbb > same.txt && touch -r ../same.ref "
            "same.txt\n"
            "rm ../same.ref\n"
            "fi\ntouch ran\n");
    intzip_program(d, {"UpdateOption=YES"});
    RunResult r = d.run({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    const fs::path archive = d.program_dir() / kZip;
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(loose_files(d), std::vector<std::string>{});

    r = d.run({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
    EXPECT_NE(r.log.find("archive-kept"), std::string::npos);
    EXPECT_EQ(loose_files(d), std::vector<std::string>{});
    ASSERT_EQ(run_quiet("unzip -tq '" + archive.string() + "'"), 0);
    ASSERT_EQ(
        run_quiet("unzip -q '" + archive.string() + "' -d '" + (d.root() / "x").string() + "'"), 0);
    const TreeSnapshot packed = snapshot(d.root() / "x");
    std::set<std::string> names;
    for (const auto& [name, facts] : packed) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"DEMO.EXE", "NEW/added.txt", "SUB/changed.txt",
                                            "keep.txt", "ran", "REC.EXE", "same.txt"}));
    EXPECT_EQ(packed.at("SUB/changed.txt").bytes, "new\n");
    EXPECT_EQ(packed.at("same.txt").bytes, "bbbb");
    // No list file is left in the home directory.
    for (const char* ext : {".OFL", ".NFL", ".DFL"}) {
        EXPECT_FALSE(fs::exists(d.home() / (std::string("DEMO") + ext))) << ext;
    }
}

// Update mode takes an entry the rewrite copied as it is as sound when its
// stored bytes are the ones the unpack decoded. Bytes damaged after the
// unpack (here by the program itself, in the kept archive) are not those:
// the check decodes them, finds the damage and keeps the whole tree, whether
// the pack rewrote the archive (another file changed) or left it as it was.
TEST(IntZipCycle, UpdateModeFindsAnEntryDamagedAfterTheUnpack) {
    struct Case {
        const char* what;
        const char* also;  // what else the program does
    } cases[] = {
        {"archive rewritten", "echo newer > other.txt\n"},
        {"archive left as it was", ""},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        write_file(d.program_dir() / "other.txt", "other\n");
        write_file(d.program_dir() / "SUB" / "kept.dat", std::string(3000, 'k'));
        // The second run's program overwrites one byte of kept.dat's stored
        // data, at the offset the test finds in the archive.
        const fs::path offset = d.root() / "offset";
        d.script(d.program_dir() / "DEMO.EXE",
                 "if [ -f ran ]; then\n"
                 "chmod u+w DEMO.ZIP && printf X | dd of=DEMO.ZIP bs=1 seek=$(cat '" +
                     offset.string() + "') conv=notrunc 2>/dev/null\n" + c.also +
                     "fi\ntouch ran\n");
        intzip_program(d, {"UpdateOption=YES", "IntZipCompressionMode=STORE"});
        ASSERT_EQ(d.run({"demo"}).exit_code, 0) << c.what;
        EXPECT_EQ(loose_files(d), std::vector<std::string>{}) << c.what;
        const std::size_t at = read_file(d.program_dir() / kZip).find(std::string(100, 'k'));
        ASSERT_NE(at, std::string::npos) << c.what;
        write_file(offset, std::to_string(at + 50));
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << c.what << r.errors;
        EXPECT_TRUE(shows(r, "left unpacked")) << c.what << screen_words(r.screen);
        EXPECT_TRUE(shows(r, "kept.dat")) << c.what << screen_words(r.screen);
        EXPECT_EQ(read_file(d.program_dir() / "SUB" / "kept.dat"), std::string(3000, 'k'))
            << c.what;
        EXPECT_TRUE(fs::exists(d.program_dir() / "other.txt")) << c.what;
        EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE")) << c.what;
    }
}

// A program's own file whose name has the form of the engine's unfinished
// new archive (eight hexadecimal digits, ".!!!"), beside the archive: no
// sweep for what a killed run left takes it, in the first pack, in a pack
// after an unpack, or in update mode.
TEST(IntZipCycle, AFileNamedLikeAnUnfinishedArchiveBesideTheArchiveIsPacked) {
    for (const char* update : {"UpdateOption=NO", "UpdateOption=YES"}) {
        SCOPED_TRACE(update);
        ScratchDrive d;
        write_file(d.program_dir() / "0A1B2C3D.!!!", "the program's own\n");
        d.script(d.program_dir() / "DEMO.EXE", "exit 0\n");
        intzip_program(d, {update});
        const fs::path archive = d.program_dir() / kZip;
        for (int run = 1; run <= 2; ++run) {
            const RunResult r = d.run({"demo"});
            ASSERT_EQ(r.exit_code, 0) << run << "\n" << r.errors << screen_words(r.screen);
            EXPECT_EQ(loose_files(d), std::vector<std::string>{}) << run;
            const fs::path out = d.root() / ("x" + std::to_string(run));
            ASSERT_EQ(run_quiet("unzip -q '" + archive.string() + "' -d '" + out.string() + "'"),
                      0);
            EXPECT_EQ(read_file(out / "0A1B2C3D.!!!"), "the program's own\n") << run;
        }
    }
}

TEST(IntZipCycle, PackingAndUnpackingOnlyAlternates) {
    ScratchDrive d;
    make_program_tree(d.program_dir(), 30, 3, 2000);
    d.program();  // records a run if it ever happens
    intzip_program(d, {"CompressDecompressOnly=YES"});
    const TreeSnapshot before = program_files(d);
    RunResult r = d.run({"demo"});  // no archive: packs and stops
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(fs::exists(d.program_dir() / kZip));
    EXPECT_EQ(loose_files(d), std::vector<std::string>{});
    r = d.run({"demo"});  // unpacks and stops, the archive gone
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_FALSE(fs::exists(d.program_dir() / kZip));
    EXPECT_EQ(first_difference(before, program_files(d)), "");
    EXPECT_EQ(r.log, "");  // the program never ran
}

TEST(IntZipCycle, ADamagedEntryKeepsTheArchiveAndIsNamed) {
    ScratchDrive d;
    write_file(d.program_dir() / "good.txt", std::string(3000, 'g'));
    write_file(d.program_dir() / "bad.txt", std::string(3000, 'b'));
    d.program();
    intzip_program(d, {"IntZipCompressionMode=STORE"});
    ASSERT_EQ(d.run({"demo"}).exit_code, 0);
    const fs::path archive = d.program_dir() / kZip;
    // Flip one byte of bad.txt's stored data: its CRC no longer matches.
    std::string bytes = read_file(archive);
    const std::size_t at = bytes.find(std::string(100, 'b'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 50] = 'X';
    write_file(archive, bytes);
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2) << r.errors;
    EXPECT_TRUE(shows(r, "bad.txt")) << screen_words(r.screen);
    EXPECT_TRUE(shows(r, "could not be unpacked"));
    EXPECT_EQ(read_file(archive), bytes);  // kept, untouched
    EXPECT_EQ(read_file(d.program_dir() / "good.txt"), std::string(3000, 'g'));
    EXPECT_EQ(r.log, "");
}

TEST(IntZipCycle, ATreeTheArchiveCannotHoldStaysUnpacked) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& dir);
        const char* named;  // the file the message names
    } cases[] = {
        {"names that differ only in case",
         [](const fs::path& dir) {
             write_file(dir / "save.dat", "lower\n");
             write_file(dir / "SAVE.DAT", "upper\n");
         },
         "save.dat"},
        {"names that differ by a trailing dot",
         [](const fs::path& dir) {
             write_file(dir / "README", "plain\n");
             write_file(dir / "README.", "dotted\n");
         },
         "README"},
        {"a symbolic link",
         [](const fs::path& dir) { fs::create_symlink("/etc/hostname", dir / "link.cfg"); },
         "link.cfg"},
        {"a named pipe",
         [](const fs::path& dir) {
             fs::create_directories(dir / "RUN");
             ::mkfifo((dir / "RUN" / "control.fifo").c_str(), 0644);
         },
         "control.fifo"},
        {"a character DOS forbids",
         [](const fs::path& dir) { write_file(dir / "why?.txt", "?\n"); }, "why?.txt"},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        write_file(d.program_dir() / "other.txt", "other\n");
        c.make(d.program_dir());
        d.program();
        intzip_program(d);
        const std::set<std::string> before = d.files();
        const TreeSnapshot files_before = program_files(d);
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << c.what << r.errors;
        EXPECT_TRUE(shows(r, "left unpacked")) << c.what << screen_words(r.screen);
        EXPECT_TRUE(shows(r, c.named) || shows(r, upper_ascii(c.named)))
            << c.what << screen_words(r.screen);
        EXPECT_EQ(first_difference(files_before, program_files(d)), "") << c.what;
        std::set<std::string> after = d.files();
        after.erase("run.log");
        EXPECT_EQ(after, before) << c.what;  // no archive, no signal, nothing else
    }
}

TEST(IntZipCycle, AMissingProgramFileDeletesOnlyAnArchiveThisRunUnpackedWhole) {
    struct Case {
        const char* what;
        std::vector<std::string> info;
        bool network;
    } cases[] = {
        {"NONE program with update mode", {"CompressionType=NONE", "UpdateOption=YES"}, false},
        {"INTZIP in update mode, a stale in-use slot",
         {"CompressionType=INTZIP", "UpdateOption=YES"},
         true},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        std::vector<std::string> info{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                                      "ProgramName=DEMO.EXE", "CompressedFileName=DEMO",
                                      "ProgramConcurrentAccess=3"};
        info.insert(info.end(), c.info.begin(), c.info.end());
        d.information(info, false);
        if (c.network) {
            d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
            write_file(d.home() / "DEMO.U07", "");  // left by a crashed run
        }
        write_file(d.program_dir() / kZip, "the only copy");
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << c.what;
        EXPECT_EQ(read_file(d.program_dir() / kZip), "the only copy") << c.what;
    }
}

// Update mode with the archive in a folder of its own, outside the tree:
// the files on disk are listed from the tree, so nothing counts as deleted
// that is still there, and every run's line reaches the archive.
TEST(IntZipCycle, UpdateModeWithTheArchiveOutsideTheTreeKeepsEveryFile) {
    ScratchDrive d;
    fs::create_directories(d.c() / "ARCHIVE");
    write_file(d.program_dir() / "SUB" / "data.txt", "data\n");
    d.script(d.program_dir() / "DEMO.EXE", "echo \"$RUN_LINE\" >> lines.txt");
    intzip_program(
        d, {"UpdateOption=YES", "CompressedFileDrive=C:", "CompressedFileDirectory=\\ARCHIVE"});
    const fs::path archive = d.c() / "ARCHIVE" / kZip;
    std::string lines;
    for (int run = 1; run <= 3; ++run) {
        const RunResult r = d.run({"demo"}, {{"RUN_LINE", std::to_string(run)}});
        ASSERT_EQ(r.exit_code, 0) << run << r.errors << screen_words(r.screen);
        lines += std::to_string(run) + "\n";
        ASSERT_EQ(run_quiet("unzip -tq '" + archive.string() + "'"), 0) << run;
        const fs::path out = d.root() / ("x" + std::to_string(run));
        ASSERT_EQ(run_quiet("unzip -q '" + archive.string() + "' -d '" + out.string() + "'"), 0);
        std::set<std::string> names;
        for (const auto& [name, facts] : snapshot(out)) names.insert(name);
        EXPECT_EQ(names,
                  (std::set<std::string>{"DEMO.EXE", "REC.EXE", "SUB/data.txt", "lines.txt"}))
            << run;
        EXPECT_EQ(read_file(out / "lines.txt"), lines) << run;
        EXPECT_EQ(loose_files(d), std::vector<std::string>{}) << run;
    }
}

// A program that removes every file of its own tree: nothing is left to
// pack, so no archive is left either (an archive without an entry would be
// refused by every later unpack), and the next run says that the program
// is gone.
TEST(IntZipCycle, AProgramThatEmptiesItsTreeLeavesNoArchive) {
    for (const char* update : {"UpdateOption=NO", "UpdateOption=YES"}) {
        ScratchDrive d;
        write_file(d.program_dir() / "data.txt", "data\n");
        d.script(d.program_dir() / "DEMO.EXE", "[ -f " + (d.root() / "empty").string() +
                                                   " ] && rm -f DEMO.EXE REC.EXE data.txt\n"
                                                   "exit 0");
        intzip_program(d, {update});
        RunResult r = d.run({"demo"});
        ASSERT_EQ(r.exit_code, 0) << update << r.errors;
        ASSERT_TRUE(fs::exists(d.program_dir() / kZip)) << update;
        write_file(d.root() / "empty", "");
        r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 0) << update << r.errors << screen_words(r.screen);
        EXPECT_FALSE(fs::exists(d.program_dir() / kZip)) << update;
        EXPECT_EQ(loose_files(d), std::vector<std::string>{}) << update;
        r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 2) << update;
        EXPECT_TRUE(shows(r,
                          "The program file named in the program's information file does "
                          "not exist in the program directory."))
            << update << screen_words(r.screen);
    }
}

TEST(IntZipCycle, LongSignalNamesAreCreatedTestedAndDeletedWhole) {
    ScratchDrive d;
    const std::string home =
        "TUVKPRO/" + std::string("A_Long_Home_Directory_Name_Of_46_Characters_xx");
    fs::create_directories(d.c() / home);
    fs::copy_file(d.home() / "ERRORS.OPL", d.c() / home / "ERRORS.OPL");
    fs::copy_file(d.home() / "TUVKPRO.INI", d.c() / home / "TUVKPRO.INI");
    write_file(d.c() / home / "TUVKPRO.INI",
               dos_lines({"[OPTIONS]", "NetworkMultitasker=YES", "PrelogType=NONE"}));
    const std::string name = "A_COMPRESSED_NAME_OF_32_CHARS_XX";
    write_file(d.c() / home / "DEMO.TVD",
               dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                          "ProgramName=DEMO.EXE", "CompressedFileName=" + name,
                          "CompressionType=INTZIP", "ProgramConcurrentAccess=2"}));
    d.script(d.program_dir() / "DEMO.EXE", "ls '" + (d.c() / home).string() + "' | grep -c " +
                                               name + " >> " + d.log_path().string());
    const std::string home_dos = "C:\\TUVKPRO\\A_Long_Home_Directory_Name_Of_46_Characters_xx";
    for (int run = 0; run < 2; ++run) {
        const RunResult r = d.run({"demo"}, {{"TUVKPRO", home_dos}});
        ASSERT_EQ(r.exit_code, 0) << run << r.errors << screen_words(r.screen);
        EXPECT_EQ(r.log, "2\n") << run;  // this run's two slot files, whole names
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(d.c() / home)) {
            const std::string f = e.path().filename().string();
            if (f.find(name.substr(0, 10)) != std::string::npos || f.size() > 60) left.push_back(f);
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << run;
    }
}

}  // namespace
}  // namespace launcher_test
