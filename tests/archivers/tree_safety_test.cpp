// What the adapters do with a program's tree beyond its bytes: permissions and
// DOS attributes come back from every format; a tree with something the
// archive cannot hold as it is (a link, a pipe, a name DOS forbids) is
// refused whole before anything moves, and nothing outside it is touched; a
// failed unpack leaves no part of a file; and ZIP's update mode goes by
// contents, never by dates.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <functional>

#include "adapter_harness.h"

namespace adapter_test {
namespace {

struct Format {
    const char* program;  // packs and unpacks
    std::vector<std::string> pack, unpack;
    const char* archive;
    const char* tool;
    int refused;  // the exit code of a refused tree
};

const std::vector<Format>& formats() {
    static const std::vector<Format> all = {
        {"PKZIP.EXE", {"-m", "-rp", "C:\\GAMES\\DEMO\\DEMO.ZIP", "*.*"}, {}, "DEMO.ZIP", "zip", 1},
        {"ARJ.EXE",
         {"m", "-r", "-jf", "C:\\GAMES\\DEMO\\DEMO.ARJ", "*.*"},
         {"x", "-r", "-jf", "C:\\GAMES\\DEMO\\DEMO.ARJ"},
         "DEMO.ARJ",
         "arj",
         6},
        {"LHA.EXE",
         {"m", "/r2x1z2", "C:\\GAMES\\DEMO\\DEMO.LZH", "*.*"},
         {"x", "C:\\GAMES\\DEMO\\DEMO.LZH"},
         "DEMO.LZH",
         "jlha",
         1},
    };
    return all;
}

// PKZIP packs, PKUNZIP unpacks.
std::string unpacker(const Format& f) {
    return std::string(f.program) == "PKZIP.EXE" ? "PKUNZIP.EXE" : f.program;
}
std::vector<std::string> unpack_words(const Format& f) {
    if (!f.unpack.empty()) return f.unpack;
    return {"-d", "C:\\GAMES\\DEMO\\DEMO.ZIP"};
}

int xattr_byte(const fs::path& p) {
    std::uint8_t b = 0;
    return getxattr(p.c_str(), "user.dos.attrib", &b, 1) == 1 ? b : 0;
}
void set_xattr_byte(const fs::path& p, std::uint8_t b) {
    ASSERT_EQ(setxattr(p.c_str(), "user.dos.attrib", &b, 1, 0), 0);
}

// Each file's permission bits and DOS attribute byte.
std::map<std::string, std::string> marks_of(const fs::path& dir, const std::string& skip) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == skip) continue;
        struct stat st {};
        lstat(e.path().c_str(), &st);
        char text[32];
        std::snprintf(text, sizeof text, "%04o attr %02x", st.st_mode & 07777,
                      xattr_byte(e.path()));
        out[fs::relative(e.path(), dir).string()] = text;
    }
    return out;
}

class TreeSafety : public AdapterDrive {};

// Permissions (a program's execute bits, a private file, a read-only one)
// and the DOS attributes kept in the extended attribute, the archive bit
// included, survive a move into each format and the unpack.
TEST_F(TreeSafety, PermissionsAndDosAttributesComeBackFromEveryFormat) {
    struct File {
        const char* name;
        mode_t mode;
        std::uint8_t attr;
    };
    const std::vector<File> files = {
        {"RUN.SH", 0755, 0x20},  {"private.cfg", 0600, 0},       {"shared.dat", 0640, 0x20},
        {"READ.ME", 0444, 0x20}, {"SUB/HIDDEN.SYS", 0644, 0x26}, {"SUB/DEEP/tool", 0750, 0x04},
    };
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.archive);
        if (!have(f.tool)) continue;
        fs::remove_all(program_dir());
        for (const File& file : files) {
            const fs::path p = program_dir() / file.name;
            write_file(p, std::string("#!/bin/sh\necho ") + file.name + "\n");
            if (file.attr) set_xattr_byte(p, file.attr);
            chmod(p.c_str(), file.mode);
        }
        const auto before = marks_of(program_dir(), f.archive);
        const auto bytes = tree_of(program_dir());
        const Outcome packed = adapter(f.program, f.pack);
        ASSERT_EQ(packed.code, 0) << packed.err;
        ASSERT_EQ(tree_of(program_dir()).size(), 1u);
        const Outcome unpacked = adapter(unpacker(f), unpack_words(f));
        ASSERT_EQ(unpacked.code, 0) << unpacked.err;
        EXPECT_EQ(marks_of(program_dir(), f.archive), before);
        auto back = tree_of(program_dir());
        back.erase(f.archive);
        EXPECT_EQ(back, bytes);
    }
}

// A tree holding something the archive cannot hold as it is is refused
// whole, each such entry named, before anything moves: no archive, the tree
// as it was, and nothing outside it touched (a linked directory's files are
// neither packed nor deleted). Without the entry the same tree packs.
TEST_F(TreeSafety, LinksPipesAndForbiddenNamesAreRefusedBeforeAnythingMoves) {
    struct Case {
        const char* what;
        const char* named;  // what the refusal names
        std::function<void(const fs::path& tree, const fs::path& outside)> plant;
    };
    const std::vector<Case> cases = {
        {"a link to a directory outside", "LINKED",
         [](const fs::path& t, const fs::path& o) {
             fs::create_directory_symlink(o, t / "LINKED");
         }},
        {"a link to a file outside", "DATA/victim.lnk",
         [](const fs::path& t, const fs::path& o) {
             fs::create_symlink(o / "victim.txt", t / "DATA" / "victim.lnk");
         }},
        {"a dangling link", "gone.lnk",
         [](const fs::path& t, const fs::path&) {
             fs::create_symlink("/nonexistent", t / "gone.lnk");
         }},
        {"a pipe", "DATA/fifo",
         [](const fs::path& t, const fs::path&) {
             ASSERT_EQ(mkfifo((t / "DATA" / "fifo").c_str(), 0600), 0);
         }},
        {"a name with a colon", "a:b",
         [](const fs::path& t, const fs::path&) { write_file(t / "a:b", "colon"); }},
        {"a deeper name with a colon", "DATA/x:y.txt",
         [](const fs::path& t, const fs::path&) { write_file(t / "DATA" / "x:y.txt", "colon"); }},
        {"a name with a backslash", "back\\slash",
         [](const fs::path& t, const fs::path&) { write_file(t / "back\\slash", "bs"); }},
        {"a directory with a question mark", "what?/",
         [](const fs::path& t, const fs::path&) { write_file(t / "what?" / "in.txt", "q"); }},
    };
    const fs::path outside = m_root / "outside";
    for (const Format& f : formats()) {
        if (!have(f.tool)) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.archive) + ": " + c.what);
            fs::remove_all(program_dir());
            fs::remove_all(outside);
            make_tree();
            write_file(outside / "victim.txt", "outside the tree");
            write_file(outside / "deep" / "more.txt", "also outside");
            c.plant(program_dir(), outside);
            const auto outside_before = tree_of(outside);
            const auto tree_before = tree_of(program_dir());
            const Outcome r = adapter(f.program, f.pack);
            EXPECT_EQ(r.code, f.refused) << r.err;
            EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(program_dir() / f.archive));
            EXPECT_EQ(tree_of(program_dir()), tree_before);
            EXPECT_EQ(tree_of(outside), outside_before);
        }
        // The plain tree packs.
        fs::remove_all(program_dir());
        make_tree();
        EXPECT_EQ(adapter(f.program, f.pack).code, 0) << f.archive;
    }
}

// LHA keeps DOS names: lhasa unpacks a name without a small letter in small
// letters, so README.TXT and readme.txt would come back as one file, and a
// name beyond ASCII would come back as another. Such a tree is refused
// before anything moves, each name named; ARJ and ZIP hold them as they are.
// (Names that differ in case but unpack apart, DATA and Data, stay packable:
// the sample trees hold them.)
TEST_F(TreeSafety, LhaRefusesNamesItWouldChangeBeforeAnythingMoves) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // planted in the tree
        std::vector<std::string> named;  // what the refusal names
    };
    const std::vector<Case> cases = {
        {"two names that differ only in case", {"READ.TXT", "read.txt"}, {"READ.TXT", "read.txt"}},
        {"folders that differ only in case",
         {"SAVE/A.DAT", "save/a.dat"},
         {"SAVE/A.DAT", "save/a.dat"}},
        {"a UTF-8 name", {"DATA/caf\xc3\xa9.txt"}, {"DATA/caf\xc3\xa9.txt"}},
        {"a folder with a Latin-1 name", {"d\xe9j\xe0/IN.TXT"}, {"d\xe9j\xe0/"}},
    };
    for (const Format& f : formats()) {
        if (!have(f.tool)) continue;
        const bool lha = std::string(f.program) == "LHA.EXE";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.archive) + ": " + c.what);
            fs::remove_all(program_dir());
            make_tree();
            for (const std::string& name : c.files) write_file(program_dir() / name, name);
            const auto before = tree_of(program_dir());
            const Outcome r = adapter(f.program, f.pack);
            if (!lha) {
                // Held as they are: they come back as they were.
                ASSERT_EQ(r.code, 0) << r.err;
                EXPECT_EQ(adapter(unpacker(f), unpack_words(f)).code, 0);
                auto after = tree_of(program_dir());
                after.erase(f.archive);
                EXPECT_EQ(after, before);
                continue;
            }
            EXPECT_EQ(r.code, f.refused) << r.err;
            for (const std::string& name : c.named)
                EXPECT_NE(r.err.find(name), std::string::npos) << name << "\n" << r.err;
            EXPECT_FALSE(fs::exists(program_dir() / f.archive));
            EXPECT_EQ(tree_of(program_dir()), before);
        }
    }
}

// A large file and a damaged entry: unzip fails half-way (the file-size
// limit stands for a full disk), and no part of a file is left in the tree;
// the files that are in the tree are whole.
TEST_F(TreeSafety, AFailedZipUnpackLeavesNoPartOfAFile) {
    if (!have("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const std::string big = test_support::garbage_bytes(5, 600000);
    struct Case {
        const char* what;
        std::vector<std::string> prefix;                // runs PKUNZIP under these words
        std::function<void(std::string& bytes)> spoil;  // the archive's bytes
    };
    const std::vector<Case> cases = {
        {"a full disk", {"sh", "-c", "ulimit -f 200; exec \"$0\" \"$@\""}, nullptr},
        {"a damaged entry",
         {},
         [&](std::string& bytes) {
             const std::size_t at = bytes.find(big.substr(300000, 64));
             ASSERT_NE(at, std::string::npos);
             bytes[at] ^= 0x55;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(program_dir());
        write_file(program_dir() / "A.TXT", "small first file\n");
        write_file(program_dir() / "BIG.DAT", big);
        write_file(program_dir() / "Z.TXT", "small last file\n");
        ASSERT_EQ(adapter("PKZIP.EXE", {"-m", "-e0", "C:\\GAMES\\DEMO\\DEMO.ZIP"}).code, 0);
        const fs::path archive = program_dir() / "DEMO.ZIP";
        if (c.spoil) {
            std::string bytes = read_file(archive);
            c.spoil(bytes);
            write_file(archive, bytes);
        }
        std::vector<std::string> argv = c.prefix;
        argv.push_back((kPrograms / "PKUNZIP.EXE").string());
        argv.insert(argv.end(), {"-d", "C:\\GAMES\\DEMO\\DEMO.ZIP"});
        const Outcome r = run_in(program_dir(), argv);
        EXPECT_NE(r.code, 0) << r.err;
        EXPECT_FALSE(fs::exists(program_dir() / "BIG.DAT"));
        for (const auto& [name, sized] : tree_of(program_dir())) {
            if (name == "A.TXT") {
                EXPECT_EQ(read_file(program_dir() / name), "small first file\n");
            } else if (name == "Z.TXT") {
                EXPECT_EQ(read_file(program_dir() / name), "small last file\n");
            } else {
                EXPECT_EQ(name, "DEMO.ZIP");
            }
        }
    }
}

// unzip turns the code-page-437 names of an archive made on DOS into other
// bytes; such a file still arrives (told by its contents), with nothing
// left behind in a work directory.
TEST_F(TreeSafety, ADosArchiveWhoseNamesUnzipConvertsStillUnpacks) {
    if (!have("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
    write_file(program_dir() / "DOS.ZIP", zip_with_entry("CAF\x82.TXT", "made on DOS\n"));
    const Outcome r = adapter("PKUNZIP.EXE", {"-d", "C:\\GAMES\\DEMO\\DOS.ZIP"});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto tree = tree_of(program_dir());
    ASSERT_EQ(tree.size(), 2u);
    for (const auto& [name, sized] : tree) {
        if (name != "DOS.ZIP") {
            EXPECT_EQ(read_file(program_dir() / name), "made on DOS\n") << name;
        }
    }
    for (const auto& e : fs::directory_iterator(program_dir())) EXPECT_FALSE(e.is_directory());
}

// Update mode decides "changed" by size and CRC-32, for every file: a file
// put back with an older date (a copy from a backup, same size) and one of
// another size with an older date both go into the archive, and only then
// leave the tree; an unchanged file is not packed again.
TEST_F(TreeSafety, ZipUpdateModeGoesByContentsNotDates) {
    if (!have("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const fs::path dir = program_dir();
    write_file(dir / "SAME.TXT", "same size one\n");
    write_file(dir / "GROWN.TXT", "short\n");
    write_file(dir / "KEPT.TXT", "never changes\n");
    write_file(dir / "NEW.TXT", "");
    fs::remove(dir / "NEW.TXT");
    const std::vector<std::string> update{"-m", "-u", "-rp", "C:\\GAMES\\DEMO\\DEMO.ZIP", "*.*"};
    ASSERT_EQ(adapter("PKZIP.EXE", update).code, 0);
    ASSERT_EQ(adapter("PKUNZIP.EXE", {"-d", "C:\\GAMES\\DEMO\\DEMO.ZIP"}).code, 0);
    // Older dates than the entries', as a copy from a backup brings.
    const auto old_time = fs::last_write_time(dir / "SAME.TXT") - std::chrono::hours(24 * 400);
    write_file(dir / "SAME.TXT", "same size two\n");
    write_file(dir / "GROWN.TXT", "a good deal longer now\n");
    write_file(dir / "NEW.TXT", "new\n");
    for (const char* name : {"SAME.TXT", "GROWN.TXT", "NEW.TXT"})
        fs::last_write_time(dir / name, old_time);
    const Outcome r = adapter("PKZIP.EXE", update);
    EXPECT_EQ(r.code, 0) << r.err;
    // Everything left the tree and the archive holds the new contents.
    EXPECT_EQ(tree_of(dir).size(), 1u);
    ASSERT_EQ(adapter("PKUNZIP.EXE", {"-d", "C:\\GAMES\\DEMO\\DEMO.ZIP"}).code, 0);
    EXPECT_EQ(read_file(dir / "SAME.TXT"), "same size two\n");
    EXPECT_EQ(read_file(dir / "GROWN.TXT"), "a good deal longer now\n");
    EXPECT_EQ(read_file(dir / "NEW.TXT"), "new\n");
    EXPECT_EQ(read_file(dir / "KEPT.TXT"), "never changes\n");
}

}  // namespace
}  // namespace adapter_test
