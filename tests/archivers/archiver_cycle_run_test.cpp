// ZIP, ARJ and LHA programs through the real TUVKPRO and the archiver
// adapters, headless, in a scratch drive: the first run packs the tree the
// program ran from, every later run unpacks, runs and repacks, and the
// program finds the tree as it left it. The adapters lie on the DOS PATH
// (drive T: is the build's program directory).

#include <sys/mount.h>

#include <functional>

#include "changing_program.h"
#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

// Builds a scratch drive for each case, records a demo program in it, starts that program through
// the launcher and judges the outcome by the exit code and the files on disk, in some tests also
// by the log or the screen. A table row supplies the archive name and tools of a format, and the
// fixture turns that row into the program record and the environment. Order matters: a normal
// first run starts from loose files and leaves an archive, so unpacking can be checked only from a
// second run on. The small-drive test instead makes its archive by calling the adapter directly.
struct Kind {
    const char* type;     // CompressionType
    const char* archive;  // in the program directory
    const char* tester;   // the format's own test command
    const char* tool;
};

// Tests pick rows by position as well as by loop: 0 must stay ZIP, 1 ARJ and 2 LHA, or the damage
// and update-mode cases would run against the wrong format.
const Kind kKinds[] = {
    {"ZIP", "DEMO.ZIP", "unzip -tqq", "zip"},
    {"ARJ", "DEMO.ARJ", "arj t", "arj"},
    {"LHA", "DEMO.LZH", "lhasa t", "jlha"},
};

class ArchiverCycle : public ::testing::Test {
  protected:
    std::map<std::string, std::string> env(const ScratchDrive& d) const {
        return {{"TUVK_DRIVES", "C=" + d.c().string() + ";T=" + kPrograms.string()},
                {"TUVK_PATH", "T:\\"}};
    }
    // Writes the record that ties DEMO.EXE to its archive. Lines in extra follow the fixed ones,
    // and a key may occur twice there, as ExtractFile does in the selective case.
    void program(ScratchDrive& d, const Kind& k, std::vector<std::string> extra = {}) const {
        std::vector<std::string> info{"ProgramDrive=C:",
                                      "ProgramDirectory=\\GAMES\\DEMO",
                                      "ProgramName=DEMO.EXE",
                                      "CompressedFileName=DEMO",
                                      std::string("CompressionType=") + k.type,
                                      "TestArchiveIntegrity=YES"};
        info.insert(info.end(), extra.begin(), extra.end());
        d.information(info, false);
    }
    // Files of the program directory other than the archive.
    static std::vector<std::string> loose_files(const ScratchDrive& d, const Kind& k) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(d.program_dir())) {
            // Compares the bare file name, so a file named like the archive is left out at any
            // depth. Folders are not counted either: an empty folder left behind does not make the
            // list longer.
            if (e.is_regular_file() && e.path().filename() != k.archive)
                out.push_back(fs::relative(e.path(), d.program_dir()).string());
        }
        return out;
    }
};

// What differs between the tree the program left in run - 1 and the one it
// found in run (the archive left out). A DOS time has two-second steps, and
// Info-ZIP rounds an odd second up where others round down: a step apart is
// the same time.
std::string tree_change(const ScratchDrive& d, int run, const std::string& archive) {
    // The run number must be at least 2, since run 1 has no earlier run to compare with. For run 3
    // this sets after/2 against before/3.
    const TreeSnapshot left = snapshot(d.root() / "after" / std::to_string(run - 1), archive);
    TreeSnapshot found = snapshot(d.root() / "before" / std::to_string(run), archive);
    // Evens out only the tolerated time difference, so that the comparison below can stay exact.
    // With 100 on the left, a found value of 101 is set to 100, while 102 stays and is reported. A
    // name missing on the left is passed over here and still shows up as a difference.
    for (auto& [name, facts] : found) {
        const auto it = left.find(name);
        if (it != left.end() && std::llabs(it->second.mtime_2s - facts.mtime_2s) <= 1)
            facts.mtime_2s = it->second.mtime_2s;
    }
    return first_difference(left, found);
}

TEST_F(ArchiverCycle, EveryRunFindsTheTreeTheLastRunLeft) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.type);
        // Moves on to the next format; GTEST_SKIP would return from the test body and drop the
        // remaining formats too.
        if (!have(k.tool)) continue;
        ScratchDrive d;
        make_program_tree(d.program_dir(), 120, 11, 20000);
        for (int i = 1; i <= 3; ++i)
            write_file(d.program_dir() / ("doomed " + std::to_string(i) + ".txt"), "x");
        // Has to exist before the first run: the program's later changes build on this first line,
        // as the update-mode test checks line by line.
        write_file(d.program_dir() / "DATA" / "changing.txt", "start\n");
        changing_program(d);
        program(d, k);
        for (int run = 1; run <= 3; ++run) {
            const RunResult r = d.run({"demo"}, env(d));
            ASSERT_EQ(r.exit_code, 0) << "run " << run << "\n"
                                      << r.errors << screen_words(r.screen);
            const fs::path archive = d.program_dir() / k.archive;
            ASSERT_TRUE(fs::exists(archive)) << run;
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print the names of the files left unpacked.
            EXPECT_EQ(loose_files(d, k), std::vector<std::string>{}) << run;
            EXPECT_EQ(run_quiet(std::string(k.tester) + " '" + archive.string() + "'"), 0) << run;
            if (run > 1) {
                EXPECT_EQ(tree_change(d, run, k.archive), "") << "run " << run;
            }
        }
        EXPECT_EQ(read_file(d.root() / "after" / "3" / "count.txt"), "3\n");
    }
}

TEST_F(ArchiverCycle, EachListingLevelReadsTheRealListing) {
    for (const Kind& k : kKinds) {
        if (!have(k.tool)) continue;
        for (const char* level : {"LEVEL2", "LEVEL3", "LEVEL4"}) {
            SCOPED_TRACE(std::string(k.type) + " " + level);
            ScratchDrive d;
            d.settings({"NetworkMultitasker=NO", "PrelogType=NONE",
                        std::string("AccurateFileSizeCalculation=") + level});
            make_program_tree(d.program_dir(), 30, 5, 5000);
            d.program();
            program(d, k);
            // This run only creates the archive. The one after it has an archive to list and
            // unpack, so its result is the one examined at this level.
            ASSERT_EQ(d.run({"demo"}, env(d)).exit_code, 0);
            const RunResult r = d.run({"demo"}, env(d));
            EXPECT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
            // A zero exit code alone would not show that the program was started; its mark in the
            // log does.
            EXPECT_NE(r.log.find("PROGRAM"), std::string::npos);
            EXPECT_EQ(loose_files(d, k), std::vector<std::string>{});
        }
    }
}

TEST_F(ArchiverCycle, ZipUpdateModePrunesDeletedFilesAndKeepsTheArchive) {
    if (!have("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const Kind& k = kKinds[0];
    ScratchDrive d;
    make_program_tree(d.program_dir(), 60, 3, 5000);
    for (int i = 1; i <= 3; ++i)
        write_file(d.program_dir() / ("doomed " + std::to_string(i) + ".txt"), "x");
    write_file(d.program_dir() / "DATA" / "changing.txt", "start\n");
    changing_program(d);
    // In this mode the archive is kept from run to run, so files the program deleted have to be
    // removed from it as entries; they do not vanish through a fresh pack.
    program(d, k, {"UpdateOption=YES"});
    const fs::path archive = d.program_dir() / k.archive;
    for (int run = 1; run <= 3; ++run) {
        const RunResult r = d.run({"demo"}, env(d));
        ASSERT_EQ(r.exit_code, 0) << "run " << run << "\n" << r.errors << screen_words(r.screen);
        EXPECT_EQ(loose_files(d, k), std::vector<std::string>{}) << run;
        EXPECT_EQ(run_quiet("unzip -tqq '" + archive.string() + "'"), 0) << run;
    }
    // Lists the entry names one per line after the third run. The list goes to the scratch root,
    // outside the program directory, so it can be neither packed nor counted as a loose file.
    const std::string entries = [&] {
        const std::string list = (d.root() / "entries.txt").string();
        std::system(("unzip -Z1 '" + archive.string() + "' > '" + list + "'").c_str());
        return read_file(list);
    }();
    // Checks both directions: an archive that kept the deleted files fails the first line, and one
    // that lost the blob files of the new folders fails the second.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(entries.find("doomed " + std::to_string(i)), std::string::npos) << entries;
        EXPECT_NE(entries.find("New Dir " + std::to_string(i) + "/blob.bin"), std::string::npos);
    }
    EXPECT_EQ(tree_change(d, 3, k.archive), "");
    // This copy shows the tree as run 3 found it, so it holds the lines added by runs 1 and 2 but
    // not yet that of run 3.
    EXPECT_EQ(read_file(d.root() / "before" / "3" / "DATA" / "changing.txt"),
              "start\nchanged 1\nchanged 2\n");
}

TEST_F(ArchiverCycle, FailuresEndTheRunAndKeepTheArchive) {
    struct Case {
        const char* what;
        const Kind* kind;
        std::vector<std::string> extra;
        // Changes the packed archive before the second run; empty: no second run.
        std::function<void(const fs::path& archive)> spoil;
    };
    const std::vector<Case> cases = {
        {"a damaged ZIP archive",
         &kKinds[0],
         {},
         [](const fs::path& a) {
             // Flips bits in eight bytes and keeps the length: an archive of 900 bytes changes at
             // offsets 300 to 307. XOR with a nonzero value changes every byte it touches, so the
             // damage cannot turn out to be a no-op.
             std::string bytes = read_file(a);
             for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 8; ++i) bytes[i] ^= 0x5A;
             write_file(a, bytes);
         }},
        {"a damaged ARJ archive",
         &kKinds[1],
         {},
         [](const fs::path& a) {
             // Same damage from the middle on: for 900 bytes, offsets 450 to 457.
             std::string bytes = read_file(a);
             for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) bytes[i] ^= 0x5A;
             write_file(a, bytes);
         }},
        {"a ZIP archive where the ARJ archive should be",
         &kKinds[1],
         {},
         [](const fs::path& a) {
             // The old archive must go first, because zip would otherwise try to update it as an
             // existing ZIP file. The name already has an extension, so zip adds none and the
             // result takes the ARJ archive's place. The helper file is removed so that only the
             // archive is new.
             run_quiet("cd '" + a.parent_path().string() + "' && rm -f '" + a.string() +
                       "' && echo x > z.txt && zip -q '" + a.string() + "' z.txt && rm z.txt");
         }},
        {"an LHA program in update mode", &kKinds[2], {"UpdateOption=YES"}, nullptr},
        {"an ARJ program in update mode", &kKinds[1], {"UpdateOption=YES"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!have(c.kind->tool)) continue;
        ScratchDrive d;
        make_program_tree(d.program_dir(), 40, 9, 30000);
        d.program();
        program(d, *c.kind, c.extra);
        const RunResult first = d.run({"demo"}, env(d));
        const fs::path archive = d.program_dir() / c.kind->archive;
        // An empty function marks the cases that must already fail in the first run, so there is
        // no archive to spoil and no second run.
        if (!c.spoil) {
            // Update mode is refused before anything is packed: the tree stays.
            EXPECT_EQ(first.exit_code, 2);
            EXPECT_FALSE(fs::exists(archive));
            EXPECT_FALSE(loose_files(d, *c.kind).empty());
            continue;
        }
        ASSERT_EQ(first.exit_code, 0) << first.errors;
        c.spoil(archive);
        // Taken after the damage, so the last check of this loop shows that the failed run left
        // the archive byte for byte as it found it, without repair, replacement or deletion.
        const std::string spoiled = read_file(archive);
        const RunResult second = d.run({"demo"}, env(d));
        EXPECT_EQ(second.exit_code, 2) << second.errors << screen_words(second.screen);
        // The program must not start on a tree that could not be unpacked.
        EXPECT_EQ(second.log.find("PROGRAM"), std::string::npos);
        EXPECT_EQ(read_file(archive), spoiled);
    }
}

TEST_F(ArchiverCycle, ZipSelectiveRunsAndTheOs2DirectoryPath) {
    if (!have("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const Kind& k = kKinds[0];
    struct Case {
        const char* what;
        std::vector<std::string> info;
        std::vector<std::string> settings;
        std::map<std::string, std::string> env;
        // Must be in sorted order with forward slashes, because it is joined into one text and
        // compared with the sorted output of find.
        std::vector<std::string> unpacked;  // the files the program finds in run 2
    };
    const std::vector<Case> cases = {
        {"selective extraction and exclusion",
         {"SelectiveExtraction=YES", "ExtractFile=DATA\\*.*", "ExtractFile=DEMO.EXE",
          "SelectiveExclusion=YES", "ExcludeFile=B.DAT"},
         {},
         {},
         {"DATA/A.DAT", "DEMO.EXE"}},
        {"directories made first under OS/2",
         {},
         {"ManualSubdirectoryCreationUnderOS2=YES"},
         {{"TUVK_PROBES", "os2=20.10"}},
         {"DATA/A.DAT", "DATA/B.DAT", "DEMO.EXE", "REC.EXE", "SUB/DEEP/C.TXT", "TOP.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive d;
        std::vector<std::string> settings{"NetworkMultitasker=NO", "PrelogType=NONE"};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        d.settings(settings);
        write_file(d.program_dir() / "DATA" / "A.DAT", "a");
        write_file(d.program_dir() / "DATA" / "B.DAT", "b");
        write_file(d.program_dir() / "SUB" / "DEEP" / "C.TXT", "c");
        write_file(d.program_dir() / "TOP.TXT", "top");
        // Lies outside the program directory, so the program's own search does not find it and it
        // is not packed. Each run overwrites it, which leaves the list of run 2 for the check.
        const std::string listing = (d.root() / "found.txt").string();
        d.script(d.program_dir() / "DEMO.EXE",
                 "find . -type f ! -name DEMO.ZIP | sort > '" + listing + "'");
        program(d, k, c.info);
        auto vars = env(d);
        // insert keeps a key that is already there, so a case can add variables but cannot replace
        // TUVK_DRIVES or TUVK_PATH.
        vars.insert(c.env.begin(), c.env.end());
        // Packs the whole tree; the selection can show its effect only when the next run unpacks.
        ASSERT_EQ(d.run({"demo"}, vars).exit_code, 0);
        const RunResult r = d.run({"demo"}, vars);
        ASSERT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
        std::string expected;
        // The selective case expects "./DATA/A.DAT" and "./DEMO.EXE": B.DAT matches DATA\*.* but
        // is excluded again, and TOP.TXT and C.TXT match no ExtractFile line.
        for (const std::string& f : c.unpacked) expected += "./" + f + "\n";
        EXPECT_EQ(read_file(listing), expected);
        // Whatever was left packed is still in the archive.
        const std::string out = (d.root() / "entries.txt").string();
        std::system(
            ("unzip -Z1 '" + (d.program_dir() / k.archive).string() + "' > '" + out + "'").c_str());
        // In the selective case B.DAT, C.TXT and TOP.TXT were never unpacked in run 2, so a repack
        // that built the archive from the loose files alone would lose them.
        for (const char* name : {"DATA/A.DAT", "DATA/B.DAT", "SUB/DEEP/C.TXT", "TOP.TXT"})
            EXPECT_NE(read_file(out).find(name), std::string::npos) << name;
        EXPECT_EQ(loose_files(d, k), std::vector<std::string>{});
    }
}

// A program drive that really lacks the room: a 1 MB tmpfs as drive D:, the
// archives on C:. Each archiver's real listing says the tree needs about
// 2 MB, so the unpack is refused with message 37 before anything is written.
TEST_F(ArchiverCycle, MessageThirtySevenFromEachRealListing) {
    // mkdtemp writes the final name over the X's, so it needs a buffer it may change.
    std::string pattern = test_support::temp_dir() + "/tuvk_small_drive_XXXXXX";
    const fs::path small = mkdtemp(pattern.data());
    if (::mount("tuvk-small", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") !=
        0) {
        // The guard below does not exist yet, so the folder has to be removed here before the skip
        // returns.
        fs::remove_all(small);
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    }
    // Cleans up however the test ends, also when a failed ASSERT returns early. Unmounting comes
    // first, since a mount point in use cannot be removed. The error_code form keeps a failed
    // removal from throwing out of the destructor.
    struct Unmount {
        fs::path path;
        ~Unmount() {
            ::umount(path.c_str());
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } unmount{small};
    struct Case {
        const Kind* kind;
        const char* level;
        std::vector<std::string> pack;  // the adapter and its words, run in C:\SRC
    };
    const std::vector<Case> cases = {
        {&kKinds[0], "LEVEL3", {"PKZIP.EXE", "-rp", "C:\\ARC\\DEMO.ZIP", "*.*"}},
        {&kKinds[0], "LEVEL4", {"PKZIP.EXE", "-rp", "C:\\ARC\\DEMO.ZIP", "*.*"}},
        {&kKinds[1], "LEVEL3", {"ARJ.EXE", "m", "-r", "C:\\ARC\\DEMO.ARJ", "*.*"}},
        {&kKinds[1], "LEVEL4", {"ARJ.EXE", "m", "-r", "C:\\ARC\\DEMO.ARJ", "*.*"}},
        {&kKinds[2], "LEVEL4", {"LHA.EXE", "m", "/r2x1z2", "C:\\ARC\\DEMO.LZH", "*.*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind->type) + " " + c.level);
        if (!have(c.kind->tool)) continue;
        ScratchDrive d;
        d.settings({"NetworkMultitasker=NO", "PrelogType=NONE",
                    std::string("AccurateFileSizeCalculation=") + c.level});
        // The small drive is shared by all cases, unlike the scratch drive, so the program
        // directory is made anew. It must start empty for the last check to prove that nothing was
        // unpacked.
        fs::remove_all(small / "GAMES");
        fs::create_directories(small / "GAMES" / "DEMO");
        fs::create_directories(d.c() / "ARC");
        // Four files of 512 KB make 2 MB, twice what the small drive holds.
        for (int i = 0; i < 4; ++i) {
            std::string noise(512 * 1024, '\0');
            std::uint32_t x = 77u + static_cast<std::uint32_t>(i);
            // A linear congruential generator in wrapping 32-bit arithmetic; the top byte is used
            // because the low bits repeat after short periods. Seed 77 gives 200 as its first
            // byte. Fixed seeds make the same data each time, and such noise hardly compresses.
            for (char& ch : noise) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
            write_file(d.c() / "SRC" / "DATA" / ("PART" + std::to_string(i) + ".BIN"), noise);
        }
        auto vars = env(d);
        // Drive D: must be in the map before the pack command is built, as the command copies this
        // value.
        vars["TUVK_DRIVES"] += ";D=" + small.string();
        // The adapter is called without the launcher, because a first launcher run would need the
        // loose tree on D:, where it does not fit. The single quotes keep the shell from expanding
        // *.* and from taking the backslashes as escapes.
        std::string pack = "cd '" + (d.c() / "SRC").string() + "' && env TUVK_DRIVES='" +
                           vars["TUVK_DRIVES"] + "' '" + (kPrograms / c.pack[0]).string() + "'";
        for (std::size_t i = 1; i < c.pack.size(); ++i) pack += " '" + c.pack[i] + "'";
        ASSERT_EQ(run_quiet(pack), 0) << pack;
        // Program and archive are on different drives here: the tree would go to D:, while the
        // archive is looked for in C:\ARC.
        d.information(
            {"ProgramDrive=D:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=DEMO.EXE",
             "CompressedFileName=DEMO", "CompressedFileDrive=C:", "CompressedFileDirectory=\\ARC",
             std::string("CompressionType=") + c.kind->type},
            false);
        const RunResult r = d.run({"demo"}, vars, "Enter");
        EXPECT_EQ(r.exit_code, 2) << r.errors;
        EXPECT_TRUE(shows(r, "There may not be enough disk space available"))
            << screen_words(r.screen);
        // The refusal must cost nothing: the archive is still in place, and the program directory
        // holds not even a partly unpacked file.
        EXPECT_TRUE(fs::exists(d.c() / "ARC" / c.kind->archive));
        EXPECT_TRUE(fs::is_empty(small / "GAMES" / "DEMO"));
    }
}

}  // namespace
}  // namespace launcher_test
