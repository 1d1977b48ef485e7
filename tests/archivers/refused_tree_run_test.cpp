// A program whose tree holds what its archive cannot hold as it is (a name
// the unpack would refuse, a link to a directory outside the tree), kept by
// ZIP, ARJ or LHA through the real TUVKPRO: the pack is refused before
// anything moves, the run ends with the archiver's message saying why, and
// the tree and what the link points to stay as they were, and the archiver's
// output, which names the entry, reaches standard error though it was shown
// in a window. Once the entry is gone, the next run packs.

#include <functional>

#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

// Each type with the start of the message of its archiver's refusal.
struct Kind {
    ArchiveKind kind;
    const char* message;
};

const Kind kKinds[] = {
    {archive_kind("ZIP"), "PKZIP reported a bad file name or file pattern (exit code 1)"},
    {archive_kind("ARJ"), "ARJ could not open a file, or refused one it cannot hold"},
    {archive_kind("LHA"), "LHA reported an error (exit code 1)"},
};

TEST(RefusedTree, AnEntryTheArchiveCannotHoldKeepsTheTreeAndSaysWhy) {
    struct Plant {
        const char* what;
        const char* named;  // the entry as the archiver's output names it
        std::function<void(const fs::path& tree, const fs::path& outside)> make;
        std::function<void(const fs::path& tree)> undo;
    };
    const std::vector<Plant> plants = {
        {"a file named a:b", "a:b",
         [](const fs::path& t, const fs::path&) { write_file(t / "a:b", "made by the program"); },
         [](const fs::path& t) { fs::remove(t / "a:b"); }},
        {"a link to a directory outside", "DATA/LINKED",
         [](const fs::path& t, const fs::path& o) {
             fs::create_directory_symlink(o, t / "DATA" / "LINKED");
         },
         [](const fs::path& t) { fs::remove(t / "DATA" / "LINKED"); }},
    };
    for (const auto& [k, message] : kKinds) {
        if (!have(k.tool)) continue;
        for (const Plant& p : plants) {
            SCOPED_TRACE(std::string(k.type) + ": " + p.what);
            ScratchDrive d;
            // The archivers' output goes into a window of the screen, as the
            // shipped settings have it.
            d.settings({"NetworkMultitasker=NO", "PrelogType=NONE", "WindowedCompression=YES"});
            const fs::path outside = d.root() / "outside";
            write_file(outside / "keep.txt", "outside the tree");
            make_program_tree(d.program_dir(), 20, 3, 5000);
            d.program();
            d.information(
                {"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=DEMO.EXE",
                 "CompressedFileName=DEMO", std::string("CompressionType=") + k.type},
                false);
            p.make(d.program_dir(), outside);
            const TreeSnapshot before = snapshot(d.program_dir());
            const std::map<std::string, std::string> env{
                {"TUVK_DRIVES", "C=" + d.c().string() + ";T=" + kPrograms.string()},
                {"TUVK_PATH", "T:\\"}};
            const RunResult r = d.run({"demo"}, env);
            EXPECT_EQ(r.exit_code, 2) << r.errors;
            EXPECT_TRUE(shows(r, message)) << screen_words(r.screen);
            EXPECT_TRUE(shows(r, "cannot be held as it is") || shows(r, "cannot hold as it is"))
                << screen_words(r.screen);
            // The box says the archiver's output names the entry: that
            // output reaches standard error with the box, the window being
            // gone.
            EXPECT_NE(r.errors.find(p.named), std::string::npos) << r.errors;
            EXPECT_FALSE(fs::exists(d.program_dir() / k.archive));
            EXPECT_EQ(first_difference(before, snapshot(d.program_dir())), "");
            EXPECT_EQ(read_file(outside / "keep.txt"), "outside the tree");

            p.undo(d.program_dir());
            const RunResult again = d.run({"demo"}, env);
            EXPECT_EQ(again.exit_code, 0) << again.errors << screen_words(again.screen);
            EXPECT_TRUE(fs::exists(d.program_dir() / k.archive));
            EXPECT_EQ(read_file(outside / "keep.txt"), "outside the tree");
        }
    }
}

}  // namespace
}  // namespace launcher_test
