// A drive that fills while the internal engine packs, end to end: a 1 MB
// tmpfs holds the archive's folder. The run ends with the engine's error,
// says which drive is full and that nothing was lost, and keeps the tree and
// the archive as they were.

#include <sys/mount.h>

#include "launcher_harness.h"

namespace launcher_test {
namespace {

TEST(IntZipFullDrive, APackThatFillsTheDriveSaysSoAndLosesNothing) {
    ScratchDrive d;
    const fs::path small = d.root() / "small";
    fs::create_directories(small);
    if (::mount("tuvk-full", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") !=
        0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights); the "
                        "message of a drive that fills while packing is not checked";
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{small};
    fs::create_directories(small / "ARC");
    const std::map<std::string, std::string> env{
        {"TUVK_DRIVES", "C=" + d.c().string() + ";D=" + small.string()}};
    // Noise does not compress: 2 MB of it cannot fit in 1 MB.
    const std::string noise = test_support::garbage_bytes(39, 2 * 1024 * 1024);
    const fs::path archive = small / "ARC" / "DEMO.ZIP";
    // A new archive, and in update mode the archive kept from the unpack,
    // which a run that fits makes first.
    struct Case {
        const char* what;
        bool archive_first;
        std::string archive_words;
    } cases[] = {
        {"a new archive", false, "no part of a new archive was left"},
        {"an archive rewritten", true, "D:\\ARC\\DEMO.ZIP is as it was"},
    };
    for (const Case& c : cases) {
        fs::remove(archive);
        fs::remove(d.program_dir() / "noise.bin");
        d.program();
        d.information({"CompressedFileDrive=D:", "CompressedFileDirectory=\\ARC",
                       "CompressionType=INTZIP",
                       c.archive_first ? "UpdateOption=YES" : "UpdateOption=NO"});
        std::string before;
        if (c.archive_first) {
            ASSERT_EQ(d.run({"demo"}, env).exit_code, 0) << c.what;
            ASSERT_TRUE(fs::exists(archive)) << c.what;
            before = read_file(archive);
        }
        write_file(d.program_dir() / "noise.bin", noise);
        const RunResult r = d.run({"demo"}, env);
        EXPECT_EQ(r.exit_code, 2) << c.what << ": " << r.errors;
        const std::string box = test_support::squeeze_blanks(r.errors);
        for (const std::string& words :
             {std::string("Error compressing ZIP file. Error Number = 101"),
              std::string("Drive D: is full: the archive needs more than the"),
              std::string("Nothing was lost: the program's files are still unpacked in "
                          "C:\\GAMES\\DEMO, and ") +
                  c.archive_words,
              std::string("Please make room on drive D: and run the program again.")}) {
            EXPECT_NE(box.find(words), std::string::npos) << c.what << ": " << words << "\n"
                                                          << r.errors;
        }
        EXPECT_EQ(read_file(d.program_dir() / "noise.bin"), noise) << c.what;
        EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE")) << c.what;
        EXPECT_EQ(fs::exists(archive), c.archive_first) << c.what;
        if (c.archive_first) {
            EXPECT_EQ(read_file(archive), before) << c.what;
        }
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(small / "ARC")) {
            left.push_back(e.path().filename().string());
        }
        EXPECT_EQ(left.size(), c.archive_first ? 1u : 0u) << c.what;
    }
}

}  // namespace
}  // namespace launcher_test
