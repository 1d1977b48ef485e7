// Damaged and hostile archives given to an internal-ZIP program's unpack,
// end to end: a truncated archive, flipped bits, names that climb out with
// "..", absolute names, an entry that would be written through a symbolic
// link, an archive that is a directory. Each run ends with a message and
// without a crash or a hang, writes nothing outside the program's
// directory, and leaves the archive as it was.

#include "launcher_harness.h"

namespace launcher_test {
namespace {

// A stored ZIP made by Info-ZIP zip from a small tree: aa/x.txt, ab/y.txt, good.txt
// and, with links, "ln" a symbolic link to the directory ../OUT.
std::string make_zip(const fs::path& work, bool with_link) {
    fs::remove_all(work);
    write_file(work / "tree" / "aa" / "x.txt", "climbing out\n");
    write_file(work / "tree" / "ab" / "y.txt", "absolute\n");
    write_file(work / "tree" / "good.txt", std::string(4000, 'g'));
    std::string extra;
    if (with_link) {
        fs::create_directories(work / "OUT");
        fs::create_symlink("../../../OUT", work / "tree" / "ln");
        write_file(work / "tree" / "lo" / "evil.txt", "through the link\n");
        extra = " ln lo/evil.txt";
    }
    const std::string command = "cd '" + (work / "tree").string() +
                                "' && zip -q -0 -X -y ../t.zip aa/x.txt ab/y.txt good.txt" + extra;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_file(work / "t.zip");
}

void replace_all(std::string& bytes, const std::string& from, const std::string& to) {
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
        at += to.size();
    }
}

// Everything on the drive outside the program directory, with its bytes.
std::map<std::string, std::string> outside(const ScratchDrive& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(d.root())) {
        const std::string rel = fs::relative(e.path(), d.root()).string();
        if (rel.rfind("c/GAMES/DEMO", 0) == 0 || rel == "screen.log" || rel == "stderr.txt" ||
            rel == "run.log" || rel == "keys.txt" || rel.rfind("work", 0) == 0) {
            continue;
        }
        out[rel] = e.is_regular_file() ? read_file(e.path()) : "<dir>";
    }
    return out;
}

TEST(IntZipBadArchive, DamagedOrHostileArchivesAreRefusedAndKept) {
    struct Case {
        const char* what;
        std::string (*make)(const fs::path& work);
    } cases[] = {
        {"truncated",
         [](const fs::path& w) {
             const std::string z = make_zip(w, false);
             return z.substr(0, z.size() / 2);
         }},
        {"bit flips in the data",
         [](const fs::path& w) {
             std::string z = make_zip(w, false);
             const std::size_t at = z.find("gggg");
             if (at != std::string::npos) z[at + 100] ^= 0x10;
             return z;
         }},
        {"bit flips in the central directory",
         [](const fs::path& w) {
             std::string z = make_zip(w, false);
             const std::size_t at = z.rfind("PK\x01\x02");
             for (std::size_t i = at + 10; i < at + 40 && i < z.size(); i += 3) z[i] ^= 0x5A;
             return z;
         }},
        {"names that climb out with ..",
         [](const fs::path& w) {
             std::string z = make_zip(w, false);
             replace_all(z, "aa/x.txt", "../x.txt");
             return z;
         }},
        {"absolute names",
         [](const fs::path& w) {
             std::string z = make_zip(w, false);
             replace_all(z, "ab/y.txt", "/b/y.txt");
             return z;
         }},
        {"an entry through a symbolic link",
         [](const fs::path& w) {
             std::string z = make_zip(w, true);
             replace_all(z, "lo/evil.txt", "ln/evil.txt");
             return z;
         }},
    };
    for (const Case& c : cases) {
        ScratchDrive d;
        d.script(d.program_dir() / "DEMO.EXE", "exit 0");
        d.information({"CompressionType=INTZIP"});
        const std::string bytes = c.make(d.root() / "work");
        fs::remove(d.program_dir() / "DEMO.EXE");
        write_file(d.program_dir() / "DEMO.ZIP", bytes);
        const auto before = outside(d);
        const RunResult r = d.run({"demo"}, {}, "Enter Enter Enter");
        EXPECT_EQ(r.exit_code, 2) << c.what << "\n" << r.errors << screen_words(r.screen);
        EXPECT_TRUE(shows(r, "Error")) << c.what << screen_words(r.screen);
        EXPECT_EQ(read_file(d.program_dir() / "DEMO.ZIP"), bytes) << c.what;
        EXPECT_EQ(outside(d), before) << c.what;
        EXPECT_FALSE(fs::exists(d.root() / "work" / "OUT" / "evil.txt")) << c.what;
    }
}

TEST(IntZipBadArchive, AnArchiveThatIsADirectoryIsNeitherUnpackedNorReplaced) {
    ScratchDrive d;
    d.program();
    d.information({"CompressionType=INTZIP"});
    fs::create_directories(d.program_dir() / "DEMO.ZIP" / "inside");
    write_file(d.program_dir() / "DEMO.ZIP" / "inside" / "keep.txt", "kept\n");
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2) << r.errors << screen_words(r.screen);
    EXPECT_TRUE(shows(r, "Error creating ZIP file.")) << screen_words(r.screen);
    EXPECT_EQ(read_file(d.program_dir() / "DEMO.ZIP" / "inside" / "keep.txt"), "kept\n");
    EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE"));  // the tree stays
}

}  // namespace
}  // namespace launcher_test
