// The writing commands of ziptool end to end: a generated tree of a few
// thousand files packed with every method (and the extreme deflate levels)
// passes `unzip -t` and `7zz t` and unpacks with Info-ZIP unzip to a tree
// identical to the source; trees of empty files and without files; freshen
// and delete; failures as exit codes with the archive left as it was; what
// an add asks of the host for each file, seen by strace.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>

#include "tree_files.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using zip_test::have_program;
using zip_test::kZiptool;
using zip_test::read_host;
using zip_test::run;
using zip_test::sh_quote;
using zip_test::tree_of;
using zip_test::write_host;

// Only the files of a tree (unzip creates no empty directories from an
// archive without directory entries, and the engine stores files only).
std::map<std::string, std::string> files_of(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : tree_of(root)) {
        if (bytes != "<dir>") files[name] = bytes;
    }
    return files;
}

class ZiptoolWrite : public zip_test::HostDirTest {
  protected:
    // 50 files per directory (2400 in 48): text, binary and mixed data up to a few
    // KiB, every seventh file empty, names with and without extension, in
    // several cases, long, with blanks, dot-files; one file large enough
    // for implode's token store to spill.
    void make_big_tree(const std::string& root, int directories) {
        std::mt19937 rng(17);
        std::string words;
        while (words.size() < 200000) {
            words += "word" + std::to_string(rng() % 500) + (rng() % 9 == 0 ? "\n" : " ");
        }
        for (int d = 0; d < directories; ++d) {
            const std::string dir =
                root + (d % 3 == 0 ? "/Dir" + std::to_string(d)
                                   : "/dir" + std::to_string(d / 3) + "/Sub " + std::to_string(d));
            for (int f = 0; f < 50; ++f) {
                const int n = d * 50 + f;
                std::string name;
                switch (n % 6) {
                    case 0:
                        name = "file" + std::to_string(n) + ".txt";
                        break;
                    case 1:
                        name = "NOEXT" + std::to_string(n);
                        break;
                    case 2:
                        name = "Mixed.Case." + std::to_string(n) + ".Data";
                        break;
                    case 3:
                        name = "." + std::to_string(n) + "-dotfile";
                        break;
                    case 4:
                        name = std::string(60, 'l') + std::to_string(n) + ".long";
                        break;
                    default:
                        name = "bin " + std::to_string(n) + ".BIN";
                        break;
                }
                std::string data;
                if (n % 7 != 0) {
                    const std::size_t size = rng() % 6000;
                    if (n % 5 == 0) {
                        data.resize(size);
                        for (char& c : data) c = static_cast<char>(rng());
                    } else {
                        data = words.substr(rng() % 100000, size);
                        if (n % 4 == 0 && !data.empty()) data[data.size() / 2] = '\xE9';
                    }
                }
                write_host(dir + "/" + name, data);
            }
        }
        std::string noise(300000, '\0');
        for (char& c : noise) c = static_cast<char>(rng());
        write_host(root + "/large/noise.bin", noise);
        write_host(root + "/large/one-byte-run", std::string(400000, 'z'));
    }

    void expect_sound_and_identical(const std::string& archive, const std::string& src,
                                    const std::string& what) {
        if (have_program("unzip")) {
            EXPECT_EQ(run("unzip -tq " + sh_quote(archive) + " >/dev/null"), 0) << what;
            const std::string out = m_base + "/unzipped";
            fs::remove_all(out);
            ASSERT_EQ(run("unzip -q " + sh_quote(archive) + " -d " + sh_quote(out)), 0) << what;
            EXPECT_TRUE(files_of(out) == files_of(src)) << what << ": unzipped tree differs";
            fs::remove_all(out);
        } else {
            std::printf("[ note ] Info-ZIP unzip absent: skipped for %s\n", what.c_str());
        }
        if (have_program("7zz")) {
            EXPECT_EQ(run("7zz t " + sh_quote(archive) + " >/dev/null"), 0) << what;
        } else {
            std::printf("[ note ] 7zz absent: skipped for %s\n", what.c_str());
        }
    }
};

TEST_F(ZiptoolWrite, ATreeOfThousandsOfFilesComesBackWhole) {
    const std::string src = m_base + "/src";
    make_big_tree(src, 48);
    const std::string archive = m_base + "/big.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " + sh_quote(src)), 0);
    expect_sound_and_identical(archive, src, "2400 files, best method");
    EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(archive) + " >/dev/null"), 0);
}

TEST_F(ZiptoolWrite, EveryMethodPacksATreeWhole) {
    const std::string src = m_base + "/src";
    make_big_tree(src, 8);
    const char* runs[] = {"-m store", "-m shrink", "-m implode", "-m deflate -l 1",
                          "-m deflate -l 9"};
    int n = 0;
    for (const char* options : runs) {
        const std::string archive = m_base + "/a" + std::to_string(n++) + ".zip";
        ASSERT_EQ(run(sh_quote(kZiptool) + " add " + options + " " + sh_quote(archive) + " " +
                      sh_quote(src)),
                  0)
            << options;
        expect_sound_and_identical(archive, src, options);
        EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(archive) + " >/dev/null"), 0)
            << options;
    }
}

TEST_F(ZiptoolWrite, TreesOfEmptyFilesAndWithoutFiles) {
    const std::string zero = m_base + "/zero";
    for (int i = 0; i < 20; ++i)
        write_host(zero + "/d" + std::to_string(i % 4) + "/e" + std::to_string(i), "");
    for (const char* method : {"store", "shrink", "implode", "deflate"}) {
        const std::string archive = m_base + "/zero-" + method + ".zip";
        ASSERT_EQ(run(sh_quote(kZiptool) + " add -m " + method + " " + sh_quote(archive) + " " +
                      sh_quote(zero)),
                  0);
        expect_sound_and_identical(archive, zero, std::string("empty files, ") + method);
    }
    const std::string none = m_base + "/none";
    fs::create_directories(none + "/only/directories");
    const std::string archive = m_base + "/none.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " + sh_quote(none)), 0);
    EXPECT_EQ(read_host(archive).size(), 22u);  // the end record alone
    if (have_program("7zz")) {
        EXPECT_EQ(run("7zz t " + sh_quote(archive) + " >/dev/null"), 0);
    }
}

TEST_F(ZiptoolWrite, FreshenAndDelete) {
    const std::string src = m_base + "/src";
    write_host(src + "/keep.txt", "keep\n");
    write_host(src + "/change.txt", "old\n");
    write_host(src + "/sub/Gone.TXT", "gone\n");
    write_host(src + "/sub/stay", "stay\n");
    const std::string archive = m_base + "/f.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " + sh_quote(src)), 0);

    // A newer file replaces its entry; one of the same age does not.
    write_host(src + "/change.txt", "new content\n");
    fs::last_write_time(src + "/change.txt",
                        fs::last_write_time(src + "/keep.txt") + std::chrono::hours(1));
    write_host(src + "/keep.txt", "same age, other bytes\n");
    fs::last_write_time(src + "/keep.txt", fs::last_write_time(src + "/sub/stay"));
    ASSERT_EQ(run(sh_quote(kZiptool) + " freshen " + sh_quote(archive) + " " + sh_quote(src)), 0);
    ASSERT_EQ(run(sh_quote(kZiptool) + " delete " + sh_quote(archive) + " sub/gone.txt"), 0);

    if (have_program("unzip")) {
        const std::string out = m_base + "/out";
        ASSERT_EQ(run("unzip -q " + sh_quote(archive) + " -d " + sh_quote(out)), 0);
        EXPECT_EQ(read_host(out + "/change.txt"), "new content\n");
        EXPECT_EQ(read_host(out + "/keep.txt"), "keep\n");
        EXPECT_FALSE(fs::exists(out + "/sub/Gone.TXT"));
        EXPECT_EQ(read_host(out + "/sub/stay"), "stay\n");
    }
    if (have_program("7zz")) {
        EXPECT_EQ(run("7zz t " + sh_quote(archive) + " >/dev/null"), 0);
    }
}

// An entry stored with a trailing dot ("README." from a DOS-made archive)
// is the file without it: adding the tree again keeps one entry for it.
TEST_F(ZiptoolWrite, AnEntryWithATrailingDotHoldsTheFileWithout) {
    if (!have_program("unzip")) GTEST_SKIP() << "Info-ZIP unzip absent";
    const struct {
        const char* stored;
        const char* on_disk;
    } cases[] = {{"README.", "README"}, {"SUB./NOTES.", "SUB/NOTES"}, {"Doc./a.txt", "doc/A.TXT"}};
    for (const auto& c : cases) {
        const std::string src = m_base + "/src";
        fs::remove_all(src);
        write_host(src + "/" + c.on_disk, "on disk\n");
        const std::string archive = m_base + "/dot.zip";
        write_host(archive, zip_test::build_archive({zip_test::hand_entry(c.stored, "stored\n")}));
        ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " + sh_quote(src)), 0)
            << c.stored;
        const std::string names = m_base + "/names";
        ASSERT_EQ(run("unzip -Z1 " + sh_quote(archive) + " > " + sh_quote(names)), 0);
        EXPECT_EQ(read_host(names), std::string(c.stored) + "\n") << c.on_disk;
    }
}

TEST_F(ZiptoolWrite, FailuresAreExitCodesAndLeaveTheArchive) {
    const std::string src = m_base + "/src";
    write_host(src + "/a.txt", "a\n");
    // Not an archive: no end record (exit 3), file untouched.
    const std::string junk = m_base + "/junk.zip";
    write_host(junk, std::string(5000, 'j'));
    EXPECT_EQ(
        run(sh_quote(kZiptool) + " add " + sh_quote(junk) + " " + sh_quote(src) + " 2>/dev/null"),
        3);
    EXPECT_EQ(read_host(junk), std::string(5000, 'j'));
    // Deleting a name the archive lacks rewrites nothing wrong; a missing
    // archive is DOS file-not-found.
    EXPECT_EQ(
        run(sh_quote(kZiptool) + " delete " + sh_quote(m_base + "/none.zip") + " x 2>/dev/null"),
        2);
    EXPECT_EQ(run(sh_quote(kZiptool) + " freshen " + sh_quote(m_base + "/none.zip") + " " +
                  sh_quote(src) + " 2>/dev/null"),
              2);
    // Deleting a name no entry has is an error (8) and changes nothing.
    const std::string good = m_base + "/good.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(good) + " " + sh_quote(src)), 0);
    const std::string before = read_host(good);
    EXPECT_EQ(run(sh_quote(kZiptool) + " delete " + sh_quote(good) + " a.txt nothere.txt 2>" +
                  sh_quote(m_base + "/err.txt")),
              8);
    EXPECT_NE(read_host(m_base + "/err.txt").find("nothere.txt: not in the archive"),
              std::string::npos);
    EXPECT_EQ(read_host(good), before);
    // A file the engine refuses is named, with its own exit code (7).
    fs::create_symlink("/etc/passwd", src + "/link");
    EXPECT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(m_base + "/new.zip") + " " +
                  sh_quote(src) + " 2>" + sh_quote(m_base + "/err.txt")),
              7);
    EXPECT_NE(read_host(m_base + "/err.txt").find("link: 19967: not a plain file"),
              std::string::npos)
        << read_host(m_base + "/err.txt");
    EXPECT_FALSE(fs::exists(m_base + "/new.zip"));
    fs::remove(src + "/link");
    // Implode parameters: in range they are taken, out of range a usage error.
    EXPECT_EQ(run(sh_quote(kZiptool) + " add -m implode -i 288,960 " +
                  sh_quote(m_base + "/imp.zip") + " " + sh_quote(src)),
              0);
    EXPECT_EQ(run(sh_quote(kZiptool) + " add -i 289,4 x y 2>/dev/null"), 1);
    EXPECT_EQ(run(sh_quote(kZiptool) + " add -i 4,961 x y 2>/dev/null"), 1);
    EXPECT_EQ(run(sh_quote(kZiptool) + " add -i 4 x y 2>/dev/null"), 1);
    // Usage errors.
    EXPECT_EQ(run(sh_quote(kZiptool) + " add -m fast x y 2>/dev/null"), 1);
    EXPECT_EQ(run(sh_quote(kZiptool) + " add -l 10 x y 2>/dev/null"), 1);
    EXPECT_EQ(run(sh_quote(kZiptool) + " delete only-archive 2>/dev/null"), 1);
    EXPECT_EQ(fs::directory_iterator(m_base) != fs::directory_iterator(), true);
}

}  // namespace

namespace {

TEST_F(ZiptoolWrite, ExtractsIntoATargetWhosePathGoesThroughALink) {
    // A home folder that is itself a link: only what lies below the target
    // is checked for links.
    write_host(m_base + "/src/sub/a.txt", "a\n");
    const std::string archive = m_base + "/t.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " +
                  sh_quote(m_base + "/src") + " 2>/dev/null"),
              0);
    fs::create_directories(m_base + "/real");
    fs::create_directory_symlink(m_base + "/real", m_base + "/home");
    EXPECT_EQ(run(sh_quote(kZiptool) + " extract " + sh_quote(archive) + " " +
                  sh_quote(m_base + "/home/out") + " 2>/dev/null"),
              0);
    EXPECT_EQ(read_host(m_base + "/real/out/sub/a.txt"), "a\n");
}

// What an add asked of the host about each file of a tree, from a trace
// of `strace -f -y` (descriptors shown with the path they hold).
struct FileCalls {
    int opens = 0;         // openat calls that gave a descriptor of the file
    int name_looks = 0;    // stat calls by its name
    int handle_looks = 0;  // fstat calls on a descriptor of it
    int reads = 0;
};

std::map<std::string, FileCalls> calls_per_file(const std::string& trace, const std::string& root) {
    std::map<std::string, FileCalls> calls;
    const std::regex opened(R"re(openat.*= \d+<([^>]*)>$)re");
    const std::regex handle_look(R"re((newfstatat|statx|fstat)\(\d+<([^>]*)>(, "")?)re");
    const std::regex name_look(
        R"re((newfstatat|statx|lstat|stat)\((\d+<([^>]*)>|AT_FDCWD[^,]*), "([^"]+)")re");
    const std::regex read_call(R"re(\bread\(\d+<([^>]*)>)re");
    std::ifstream in(trace);
    std::string line;
    std::smatch m;
    auto below_root = [&](const std::string& path) { return path.rfind(root + "/", 0) == 0; };
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, opened) && below_root(m[1])) {
            ++calls[m[1]].opens;
        } else if (std::regex_search(line, m, name_look) && m[4] != "") {
            const std::string path = m[3].matched ? m[3].str() + "/" + m[4].str() : m[4].str();
            if (below_root(path)) ++calls[path].name_looks;
        } else if (std::regex_search(line, m, handle_look) && below_root(m[2])) {
            ++calls[m[2]].handle_looks;
        } else if (std::regex_search(line, m, read_call) && below_root(m[1])) {
            ++calls[m[1]].reads;
        }
    }
    return calls;
}

// Each file of an add is looked up and opened once, looked at through its
// handle once, and read in as few calls as its size allows (a small file
// that deflate shrinks: its bytes, then the end), on every processor and on
// one alike.
TEST_F(ZiptoolWrite, AnAddOpensLooksAtAndReadsEachFileOnce) {
    if (!have_program("strace") || run("strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const std::string src = m_base + "/src";
    std::vector<std::string> files;
    for (int i = 0; i < 240; ++i) {
        const std::string path = src + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i);
        // Text that deflate shrinks (a file it cannot shrink is read again to
        // be stored, by design).
        write_host(path, zip_test::text_bytes(static_cast<std::size_t>(100 + i * 13 % 3000), i));
        files.push_back(path);
    }
    zip_test::let_files_settle();
    for (const char* prefix : {"", "taskset -c 0 "}) {
        if (*prefix != '\0' && run("taskset -c 0 true") != 0) continue;
        SCOPED_TRACE(*prefix == '\0' ? "every processor" : "one processor");
        const std::string archive = m_base + "/out.zip";
        const std::string trace = m_base + "/trace.txt";
        fs::remove(archive);
        ASSERT_EQ(run(std::string(prefix) + "strace -f -y -o " + sh_quote(trace) + " " +
                      sh_quote(kZiptool) + " add -l 5 " + sh_quote(archive) + " " + sh_quote(src) +
                      " >/dev/null"),
                  0);
        const std::map<std::string, FileCalls> calls = calls_per_file(trace, src);
        for (const std::string& file : files) {
            const auto it = calls.find(file);
            ASSERT_NE(it, calls.end()) << file;
            EXPECT_EQ(it->second.opens, 1) << file;
            EXPECT_LE(it->second.name_looks, 1) << file;
            EXPECT_EQ(it->second.handle_looks, 1) << file;
            EXPECT_LE(it->second.reads, 2) << file;
        }
        EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(archive) + " >/dev/null"), 0);
    }
}

}  // namespace
