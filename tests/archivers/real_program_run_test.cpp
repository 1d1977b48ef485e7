// A real multi-file Linux program kept packed by each compression type: its
// executable in BIN\, its data in SHARE\, a helper script beside it. It finds
// its data and starts its helpers through its own path (/proc/self/exe), so
// it works only when it runs from its tree with its execute bits, not from a
// memory copy. Three runs of each type: the first packs the tree it ran
// from, every later run unpacks, runs and packs again; the program's files
// come back with their permissions and DOS attributes every time.

#include <sys/stat.h>

#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

struct Kind {
    const char* type;
    const char* archive;  // in the parent directory
    const char* tool;     // needed to run at all (nullptr: the internal engine)
};

const Kind kKinds[] = {
    {"INTZIP", "DEMO.ZIP", nullptr},
    {"ZIP", "DEMO.ZIP", "zip"},
    {"ARJ", "DEMO.ARJ", "arj"},
    {"LHA", "DEMO.LZH", "jlha"},
};

// Each file's permission bits and DOS attribute byte (archive bit included).
std::map<std::string, std::string> marks_of(const fs::path& dir, const std::string& skip) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == skip) continue;
        if (e.path().filename() == "COUNT.TXT") continue;  // the program rewrites it
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::uint8_t attr = 0;
        ::getxattr(e.path().c_str(), "user.dos.attrib", &attr, 1);
        char text[32];
        std::snprintf(text, sizeof text, "%04o attr %02x", st.st_mode & 07777, attr);
        out[fs::relative(e.path(), dir).string()] = text;
    }
    return out;
}

TEST(RealProgram, RunsFromItsArchiveThroughThreeCyclesOfEveryType) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.type);
        if (k.tool && !have(k.tool)) continue;
        ScratchDrive d;
        const fs::path tree = d.program_dir();
        fs::create_directories(tree / "BIN");
        fs::copy_file(TREE_PROGRAM, tree / "BIN" / "PROG.EXE");
        // Programs with the execute bits a new file gets under the umask, as an unpack gives them.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod((tree / "BIN" / "PROG.EXE").c_str(), 0777 & ~mask);
        write_file(tree / "BIN" / "helper.sh",
                   "#!/bin/sh\necho \"helper of $(basename \"$(dirname \"$0\")\")\" >> \"$1\"\n");
        ::chmod((tree / "BIN" / "helper.sh").c_str(), 0777 & ~mask);
        write_file(tree / "SHARE" / "DATA.TXT", "the program's own data\n");
        set_dos_attributes(tree / "SHARE" / "DATA.TXT", 0x21);  // read-only, archive
        make_program_tree(tree / "SHARE" / "MODULES", 25, 7, 20000);
        fs::remove(tree / "REC.EXE");
        const auto marks = marks_of(tree, k.archive);
        d.information({"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO\\BIN",
                       "ProgramParentDrive=C:", "ProgramParentDirectory=\\GAMES\\DEMO",
                       "ProgramName=PROG.EXE", "Parameters=" + d.log_path().string(),
                       "CompressedFileName=DEMO", std::string("CompressionType=") + k.type,
                       "TestArchiveIntegrity=YES"},
                      false);
        const std::map<std::string, std::string> env{
            {"TUVK_DRIVES", "C=" + d.c().string() + ";T=" + kPrograms.string()},
            {"TUVK_PATH", "T:\\"}};
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const RunResult r = d.run({"demo"}, env);
            EXPECT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
            EXPECT_EQ(r.log, "helper of BIN\nrun " + std::to_string(run) + " ok\n");
            ASSERT_TRUE(fs::exists(tree / k.archive));
            EXPECT_FALSE(fs::exists(tree / "BIN" / "PROG.EXE"));
        }
        // Unpacked once more, the tree is as it went in.
        d.information({"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO\\BIN",
                       "ProgramParentDrive=C:", "ProgramParentDirectory=\\GAMES\\DEMO",
                       "ProgramName=PROG.EXE", "CompressedFileName=DEMO",
                       std::string("CompressionType=") + k.type, "CompressDecompressOnly=YES"},
                      false);
        const RunResult unpack = d.run({"demo"}, env);
        ASSERT_EQ(unpack.exit_code, 0) << unpack.errors << screen_words(unpack.screen);
        EXPECT_EQ(marks_of(tree, k.archive), marks);
        EXPECT_EQ(read_file(tree / "SHARE" / "COUNT.TXT"), "4\n");
    }
}

}  // namespace
}  // namespace launcher_test
