// TVFPRO and install print their usage for -h, --help, /? and /H (any case),
// make no file and end with the launcher's exit code for a usage message.

#include <gtest/gtest.h>

#include "editor_harness.h"

namespace editor_test {
namespace {

// The files below a folder, by path relative to it.
std::vector<std::string> files_below(const fs::path& root) {
    // Directories are listed along with files, so a new empty folder also counts as a difference.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        names.push_back(fs::relative(e.path(), root).string());
    }
    // Directory iteration has no fixed order; without the sort two listings of the same tree could
    // compare unequal.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Usage, EveryProgramPrintsItsUsageAndMakesNoFile) {
    const struct {
        const char* program;
        const char* usage;
    } programs[] = {
        {"runtime/TUVKPRO", "TUVKPRO"},
        {"editor/TVFPRO", "Usage: TVFPRO"},
        {"install/install", "Usage: install"},
    };
    // Holds -1 until the first run, TUVKPRO with -h, stores its exit code. The 17 runs after it
    // must match that code, so the launcher has to stay first in the table.
    int launcher_exit = -1;
    for (const auto& p : programs) {
        for (const char* argument : {"-h", "--help", "/?", "/H", "/h", "--HELP"}) {
            EditorDrive drive;
            // Taken once the drive is set up, so what EditorDrive itself creates is not counted
            // against the program.
            const std::vector<std::string> before = files_below(drive.root());
            // The output and key files lie beside the drive's root, not below it; inside, they
            // would show up in the second listing as files the program made.
            const fs::path out = drive.root() / ".." / (drive.root().filename().string() + ".out");
            const fs::path keys = drive.root() / ".." / (drive.root().filename().string() + ".k");
            write_file(keys, "Esc Esc Esc");
            // Input comes from /dev/null, so a read there meets end of file instead of waiting,
            // and both output streams go to one file, so usage text is found on either.
            const std::string command =
                launcher_test::headless_command(drive.root(), drive.c(), keys, "", {},
                                                std::string(TUVK_BINARY_DIR) + "/" + p.program,
                                                {argument}) +
                " </dev/null >'" + out.string() + "' 2>&1";
            const int code = test_support::shell_exit_code(command);
            const std::string printed = drive.read(out);
            fs::remove(out);
            fs::remove(keys);
            EXPECT_NE(printed.find(p.usage), std::string::npos)
                << p.program << " " << argument << ": " << printed;
            EXPECT_EQ(files_below(drive.root()), before) << p.program << " " << argument;
            if (launcher_exit < 0) launcher_exit = code;
            EXPECT_EQ(code, launcher_exit) << p.program << " " << argument;
        }
    }
    // Matching codes alone would also pass if every program ended with 0, so the shared value is
    // checked too.
    EXPECT_EQ(launcher_exit, 1);
}

}  // namespace
}  // namespace editor_test
