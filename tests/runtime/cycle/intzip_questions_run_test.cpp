// The questions and refusals of an internal-ZIP run, headless through the
// real TUVKPRO: the duplicate-file dialog of the unpack (Yes, No, the close
// box, Esc), the compression query before the pack (Yes packs, No leaves
// the tree), and the disk-space check on a program drive that really lacks
// the room.

#include <sys/mount.h>

#include "launcher_harness.h"

namespace launcher_test {
namespace {

// An archive holding the program and `name` ("archive"), and `name` on disk
// ("disk") beside it.
void duplicate_setup(ScratchDrive& d, const std::string& name) {
    d.information({"CompressionType=INTZIP"});
    const fs::path work = d.root() / "work";
    write_file(work / name, "archive\n");
    write_file(work / "DEMO.EXE", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(std::system(("cd '" + work.string() + "' && zip -q -X '" +
                           (d.program_dir() / "DEMO.ZIP").string() + "' '" + name + "' DEMO.EXE")
                              .c_str()),
              0);
    fs::remove_all(work);
    write_file(d.program_dir() / name, "disk\n");
}

std::string packed(const ScratchDrive& d, const std::string& name) {
    const fs::path out = d.root() / "out";
    fs::remove_all(out);
    std::system(("unzip -qq '" + (d.program_dir() / "DEMO.ZIP").string() + "' '" + name + "' -d '" +
                 out.string() + "'")
                    .c_str());
    return read_file(out / name);
}

TEST(IntZipQuestions, DuplicateFileDialogAnswers) {
    struct Case {
        const char* keys;
        const char* kept;  // the version the archive holds after the run
    } cases[] = {
        {"Enter", "disk\n"},             // No, the default, keeps the newer file on disk
        {"Alt+Y", "archive\n"},          // Yes extracts over it
        {"Alt+N", "disk\n"},             // No keeps the file on disk
        {"Click(9,6)", "archive\n"},     // the close box extracts
        {"Esc Esc Enter", "disk\n"},     // Esc asks again
        {"Esc Esc Alt+Y", "archive\n"},  // and Yes still extracts after it
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        duplicate_setup(d, "dup.txt");
        const RunResult r = d.run({"demo"}, {}, c.keys);
        EXPECT_EQ(r.exit_code, 0) << c.keys << r.errors << screen_words(r.screen);
        EXPECT_TRUE(shows(r, "Duplicate File Detected")) << c.keys;
        EXPECT_TRUE(shows(r, "File exists on disk. Extract anyway?")) << c.keys;
        EXPECT_TRUE(shows(r, "The copy on disk differs from the archive's and is the newer one."))
            << c.keys;
        EXPECT_TRUE(shows(r, "On disk... dup.txt 5")) << c.keys << screen_words(r.screen);
        EXPECT_TRUE(shows(r, "In archive... dup.txt 8")) << c.keys;
        EXPECT_EQ(packed(d, "dup.txt"), c.kept) << c.keys;
        EXPECT_FALSE(fs::exists(d.program_dir() / "dup.txt")) << c.keys;  // packed and removed
    }
}

// A read-only file on disk is replaced when the user says Yes, as any
// other.
TEST(IntZipQuestions, YesReplacesAReadOnlyFileOnDisk) {
    ScratchDrive d;
    duplicate_setup(d, "dup.txt");
    fs::permissions(d.program_dir() / "dup.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const RunResult r = d.run({"demo"}, {}, "Alt+Y");
    EXPECT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
    EXPECT_EQ(packed(d, "dup.txt"), "archive\n");
    EXPECT_FALSE(fs::exists(d.program_dir() / "dup.txt"));
}

// Nobody asked: a headless run without a key script keeps the newer file on
// disk and goes on (before, every read answered Esc, the dialog asked again,
// and the run ended with code 3); and a file that is as the archive holds it
// is taken without a question even when somebody could answer.
TEST(IntZipQuestions, NoQuestionWhenNobodyCanAnswerOrTheFileIsTheArchivesCopy) {
    struct Case {
        const char* on_disk;
        const char* keys;
        const char* kept;
    } cases[] = {
        {"disk\n", "", "disk\n"},
        {"archive\n", "Enter", "archive\n"},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        duplicate_setup(d, "dup.txt");
        write_file(d.program_dir() / "dup.txt", c.on_disk);
        const RunResult r = d.run({"demo"}, {}, c.keys);
        EXPECT_EQ(r.exit_code, 0) << c.on_disk << r.errors << screen_words(r.screen);
        EXPECT_FALSE(shows(r, "Duplicate File Detected")) << c.on_disk;
        EXPECT_EQ(packed(d, "dup.txt"), c.kept) << c.on_disk;
        EXPECT_FALSE(fs::exists(d.program_dir() / "dup.txt")) << c.on_disk;
    }
}

TEST(IntZipQuestions, ALongNameIsShownByItsEnd) {
    ScratchDrive d;
    const std::string name = "A_Rather_Long_Saved_Game_Name.sav";  // 33 characters
    duplicate_setup(d, name);
    const RunResult r = d.run({"demo"}, {}, "Enter");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(shows(r, "On disk... .." + name.substr(name.size() - 18) + " 5"))
        << screen_words(r.screen);
}

TEST(IntZipQuestions, CompressionQueryYesPacksNoLeavesTheTree) {
    for (const bool yes : {true, false}) {
        ScratchDrive d;
        d.program();
        write_file(d.program_dir() / "data.txt", "data\n");
        d.information({"CompressionType=INTZIP", "QueryOption=YES"});
        const RunResult r = d.run({"demo"}, {}, yes ? "Enter" : "Alt+N");
        EXPECT_EQ(r.exit_code, 0) << yes << r.errors;
        EXPECT_TRUE(shows(r, "Query For Compression")) << screen_words(r.screen);
        EXPECT_TRUE(shows(r, "will be compressed to the file C:\\GAMES\\DEMO\\DEMO.ZIP"))
            << screen_words(r.screen);
        EXPECT_EQ(fs::exists(d.program_dir() / "DEMO.ZIP"), yes);
        EXPECT_EQ(fs::exists(d.program_dir() / "data.txt"), !yes);
    }
}

TEST(IntZipQuestions, ADriveThatLacksTheRoomStopsTheRunBeforeAnythingIsUnpacked) {
    ScratchDrive d;
    const fs::path small = d.root() / "small";
    fs::create_directories(small);
    if (::mount("tuvk-small", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") !=
        0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights); the "
                        "real-drive check of message 37 is skipped";
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{small};
    fs::create_directories(small / "GAMES" / "DEMO");
    fs::create_directories(d.c() / "ARC");
    d.information({"ProgramDrive=D:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=DEMO.EXE",
                   "CompressedFileName=DEMO", "CompressedFileDrive=C:",
                   "CompressedFileDirectory=\\ARC", "CompressionType=INTZIP"},
                  false);
    const std::map<std::string, std::string> env{
        {"TUVK_DRIVES", "C=" + d.c().string() + ";D=" + small.string()}};
    struct Case {
        std::size_t bytes;  // of zeros, packed to almost nothing
        bool fits;
    } cases[] = {{3 * 1024 * 1024, false}, {200 * 1024, true}};
    for (const Case& c : cases) {
        const fs::path work = d.root() / "work";
        fs::remove_all(work);
        write_file(work / "big.dat", std::string(c.bytes, '\0'));
        write_file(work / "DEMO.EXE", "#!/bin/sh\nexit 0\n");
        const fs::path archive = d.c() / "ARC" / "DEMO.ZIP";
        fs::remove(archive);
        ASSERT_EQ(std::system(("cd '" + work.string() + "' && zip -q -X '" + archive.string() +
                               "' big.dat DEMO.EXE")
                                  .c_str()),
                  0);
        const std::string bytes = read_file(archive);
        const RunResult r = d.run({"demo"}, env, "Enter");
        if (c.fits) {
            EXPECT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
            EXPECT_TRUE(fs::exists(archive));  // packed again after the run
        } else {
            EXPECT_EQ(r.exit_code, 2) << r.errors;
            // 3 MB and one 4096-byte cluster for the program file.
            EXPECT_TRUE(shows(r, "approximately 3,149,824 bytes")) << screen_words(r.screen);
            EXPECT_EQ(read_file(archive), bytes);
            EXPECT_TRUE(fs::is_empty(small / "GAMES" / "DEMO"));
        }
    }
}

}  // namespace
}  // namespace launcher_test
