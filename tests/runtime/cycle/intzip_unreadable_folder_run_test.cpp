// A pack that cannot read a folder of the tree (here: out of descriptors in
// a tree 60 folders deep, under `ulimit -n 40`) fails, names the folder and
// keeps the tree whole; no archive is made or replaced from part of it.

#include <string>

#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

TEST(IntZipUnreadableFolder, ThePackFailsNamesTheFolderAndKeepsTheTree) {
    ScratchDrive d;
    d.information({"CompressionType=INTZIP"});
    make_program_tree(d.program_dir(), 20, 3);
    d.program();
    fs::path deep = d.program_dir();
    for (int level = 0; level < 60; ++level) {
        deep /= "D" + std::to_string(level);
        write_file(deep / "f.txt", "level " + std::to_string(level) + "\n");
    }
    const TreeSnapshot before = snapshot(d.program_dir());

    const fs::path keys = d.root() / "keys.txt";
    const fs::path screen = d.root() / "screen.log";
    write_file(keys, "Enter Enter Enter");
    const std::string command =
        "ulimit -n 40 && " +
        headless_command(d.root(), d.c(), keys, screen, {},
                         std::string(TUVK_BINARY_DIR) + "/runtime/TUVKPRO", {"demo"}) +
        " </dev/null >/dev/null 2>/dev/null";
    const int exit_code = test_support::shell_exit_code(command);
    const std::string shown = screen_words(read_file(screen));
    EXPECT_EQ(exit_code, 2) << shown;
    EXPECT_NE(shown.find("could not be read"), std::string::npos) << shown;
    EXPECT_NE(shown.find("C:\\GAMES\\DEMO\\D0\\D1"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_EQ(first_difference(snapshot(d.program_dir()), before), "");
}

}  // namespace
}  // namespace launcher_test
