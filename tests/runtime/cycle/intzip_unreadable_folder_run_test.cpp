// A pack that cannot read a folder of the tree (here: out of descriptors in
// a tree 60 folders deep, under `ulimit -n 40`) fails, names the folder and
// keeps the tree whole; no archive is made or replaced from part of it. An
// unpack that cannot list the tree already there never takes it for empty:
// a newer file in it stays.

#include <string>

#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

// Runs DEMO under `ulimit -n 40`, its keys from keys (none: nobody
// answers); the exit code, and the screen's words in shown.
int run_with_few_descriptors(const ScratchDrive& d, const std::string& keys, std::string& shown) {
    const fs::path key_file = d.root() / "keys.txt";
    const fs::path screen = d.root() / "screen.log";
    write_file(key_file, keys);
    const std::string command =
        "ulimit -n 40 && " +
        headless_command(d.root(), d.c(), key_file, screen, {},
                         std::string(TUVK_BINARY_DIR) + "/runtime/TUVKPRO", {"demo"}) +
        " </dev/null >/dev/null 2>/dev/null";
    const int exit_code = test_support::shell_exit_code(command);
    shown = screen_words(read_file(screen));
    return exit_code;
}

// A folder chain deeper than 40 descriptors reach, a file at each level.
void make_deep_folders(const fs::path& top) {
    fs::path deep = top;
    for (int level = 0; level < 60; ++level) {
        deep /= "D" + std::to_string(level);
        write_file(deep / "f.txt", "level " + std::to_string(level) + "\n");
    }
}

TEST(IntZipUnreadableFolder, ThePackFailsNamesTheFolderAndKeepsTheTree) {
    ScratchDrive d;
    d.information({"CompressionType=INTZIP"});
    make_program_tree(d.program_dir(), 20, 3);
    d.program();
    make_deep_folders(d.program_dir());
    const TreeSnapshot before = snapshot(d.program_dir());

    std::string shown;
    EXPECT_EQ(run_with_few_descriptors(d, "Enter Enter Enter", shown), 2) << shown;
    EXPECT_NE(shown.find("could not be read"), std::string::npos) << shown;
    EXPECT_NE(shown.find("C:\\GAMES\\DEMO\\D0\\D1"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_EQ(first_difference(snapshot(d.program_dir()), before), "");
}

// A killed run left part of the tree and a program changed a file of it;
// the tree holds folders this run cannot list. The unpack looks for each
// file on the disk instead and keeps the changed one: it differs from the
// archive's copy, so it is the newer.
TEST(IntZipUnreadableFolder, AnUnpackThatCannotListTheTreeKeepsANewerFile) {
    ScratchDrive d;
    d.information({"CompressionType=INTZIP"});
    write_file(d.program_dir() / "DATA.TXT", "as packed\n");
    d.program();
    const RunResult packed = d.run({"demo"});
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    ASSERT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    ASSERT_FALSE(fs::exists(d.program_dir() / "DATA.TXT"));

    write_file(d.program_dir() / "DATA.TXT", "saved by the program after the unpack\n");
    make_deep_folders(d.program_dir());
    std::string shown;
    run_with_few_descriptors(d, "", shown);
    EXPECT_EQ(read_file(d.program_dir() / "DATA.TXT"), "saved by the program after the unpack\n")
        << shown;
    EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP")) << shown;
}

}  // namespace
}  // namespace launcher_test
