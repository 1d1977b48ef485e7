// End to end through the ziptool program: archives written by Info-ZIP zip
// (every level, with and without extra fields) and by 7-Zip (several
// levels) extract to trees identical to the originals; list and test agree
// with them; failures give the documented exit codes.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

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

class ZiptoolOutside : public zip_test::HostDirTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HostDirTest::SetUp());
        make_tree(m_base + "/src");
    }

    // A tree with what archives must carry whole: text and binary data of
    // several sizes, empty files, empty and nested directories, long names,
    // names in several cases, names without extension, blanks and dots.
    static void make_tree(const std::string& root) {
        std::mt19937 rng(5);
        std::string text;
        while (text.size() < 300000) {
            text += "line " + std::to_string(rng() % 1000) + " of the quick brown fox\n";
        }
        std::string binary(200000, '\0');
        for (char& c : binary) c = static_cast<char>(rng());
        std::string mixed = text.substr(0, 50000) + binary.substr(0, 50000) + text;
        write_host(root + "/README", "no extension\n");
        write_host(root + "/Config.json", "{\"a\": 1}\n");
        write_host(root + "/text.txt", text);
        write_host(root + "/random.bin", binary);
        write_host(root + "/Mixed Data.DAT", mixed);
        write_host(root + "/empty.txt", "");
        write_host(root + "/.hidden-dot-file", "dot\n");
        write_host(root + "/Sub/UPPER.TXT", "upper\n");
        write_host(root + "/Sub/lower.txt", "lower\n");
        write_host(root + "/Sub/CamelCase.Name.With.Dots", text.substr(0, 1000));
        write_host(root + "/Sub/Deeper/Still/zero", "");
        write_host(root + "/Sub/Deeper/" + std::string(200, 'L') + ".longname", "long\n");
        write_host(root + "/" + std::string(120, 'd') + "/" + std::string(120, 'f'), "deep\n");
        write_host(root + "/repeat.txt", std::string(70000, 'r'));
        fs::create_directories(root + "/Empty/Inner");
    }
};

TEST_F(ZiptoolOutside, InfoZipArchivesOfEveryLevelExtractIdentically) {
    if (!have_program("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const auto original = tree_of(m_base + "/src");
    for (int level = 0; level <= 9; ++level) {
        for (const char* extra : {"", "-X"}) {
            const std::string archive = m_base + "/a" + std::to_string(level) + extra + ".zip";
            ASSERT_EQ(run("cd " + sh_quote(m_base) + " && zip -q -r -" + std::to_string(level) +
                          " " + extra + " " + sh_quote(archive) + " src"),
                      0);
            const std::string out = m_base + "/out" + std::to_string(level) + extra;
            EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(archive) + " >/dev/null"), 0)
                << level << extra;
            ASSERT_EQ(
                run(sh_quote(kZiptool) + " extract " + sh_quote(archive) + " " + sh_quote(out)), 0)
                << level << extra;
            EXPECT_EQ(tree_of(out + "/src"), original) << "level " << level << " " << extra;
            fs::remove_all(out);
        }
    }
}

TEST_F(ZiptoolOutside, SevenZipArchivesExtractIdentically) {
    if (!have_program("7zz")) GTEST_SKIP() << "7-Zip (7zz) is not installed";
    const auto original = tree_of(m_base + "/src");
    for (int level : {0, 1, 5, 9}) {
        const std::string archive = m_base + "/s" + std::to_string(level) + ".zip";
        ASSERT_EQ(run("cd " + sh_quote(m_base) + " && 7zz a -tzip -mx=" + std::to_string(level) +
                      " " + sh_quote(archive) + " src >/dev/null"),
                  0);
        const std::string out = m_base + "/out" + std::to_string(level);
        EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(archive) + " >/dev/null"), 0)
            << level;
        ASSERT_EQ(run(sh_quote(kZiptool) + " extract " + sh_quote(archive) + " " + sh_quote(out)),
                  0)
            << level;
        EXPECT_EQ(tree_of(out + "/src"), original) << "level " << level;
        fs::remove_all(out);
    }
}

TEST_F(ZiptoolOutside, ListShowsMethodSizesCrcAndName) {
    if (!have_program("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    write_host(m_base + "/one/Notes.TXT", std::string(5000, 'n'));
    write_host(m_base + "/one/tiny", "t");
    ASSERT_EQ(run("cd " + sh_quote(m_base + "/one") + " && zip -q -9 ../one.zip Notes.TXT && " +
                  "zip -q -0 ../one.zip tiny"),
              0);
    ASSERT_EQ(run(sh_quote(kZiptool) + " list " + sh_quote(m_base + "/one.zip") + " > " +
                  sh_quote(m_base + "/list.txt")),
              0);
    const std::string listing = read_host(m_base + "/list.txt");
    EXPECT_EQ(listing.substr(0, listing.find('\n')),
              "Method          Size     Packed CRC-32   Name");
    char line[200];
    std::snprintf(line, sizeof line, "deflated  %10u ", 5000u);
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
    std::snprintf(line, sizeof line, "%08x Notes.TXT\n", zip_test::crc_of(std::string(5000, 'n')));
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
    std::snprintf(line, sizeof line, "stored             1          1 %08x tiny\n",
                  zip_test::crc_of("t"));
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
}

TEST_F(ZiptoolOutside, FailuresGiveTheEngineCodeAsExitCode) {
    // Missing archive: DOS file-not-found (2).
    EXPECT_EQ(run(sh_quote(kZiptool) + " list " + sh_quote(m_base + "/none.zip") + " 2>/dev/null"),
              2);
    // No end record: not a ZIP archive (3), said in words beside the code.
    write_host(m_base + "/junk.zip", std::string(1000, 'j'));
    EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(m_base + "/junk.zip") + " 2>" +
                  sh_quote(m_base + "/err.txt")),
              3);
    EXPECT_NE(read_host(m_base + "/err.txt").find("9966: not a ZIP archive (no end record)"),
              std::string::npos);
    // A damaged entry fails the test; the sound one beside it still extracts.
    zip_test::HandEntry bad = zip_test::hand_entry("bad.txt", std::string(3000, 'b'), 8);
    bad.crc = 1;
    write_host(m_base + "/crc.zip",
               zip_test::build_archive({bad, zip_test::hand_entry("good.txt", "good")}));
    EXPECT_EQ(
        run(sh_quote(kZiptool) + " test " + sh_quote(m_base + "/crc.zip") + " >/dev/null 2>&1"), 4);
    EXPECT_EQ(run(sh_quote(kZiptool) + " extract " + sh_quote(m_base + "/crc.zip") + " " +
                  sh_quote(m_base + "/x") + " 2>/dev/null"),
              4);
    EXPECT_EQ(read_host(m_base + "/x/good.txt"), "good");
    // A method the engine does not decode is named as such, with its own code.
    zip_test::HandEntry odd = zip_test::hand_entry("odd.bin", "data");
    odd.method = 9;
    write_host(m_base + "/odd.zip", zip_test::build_archive({odd}));
    EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(m_base + "/odd.zip") + " >" +
                  sh_quote(m_base + "/out.txt") + " 2>/dev/null"),
              5);
    EXPECT_NE(
        read_host(m_base + "/out.txt").find("UNSUPPORTED odd.bin (19960: method not supported)"),
        std::string::npos)
        << read_host(m_base + "/out.txt");
    // Usage errors.
    EXPECT_EQ(run(sh_quote(kZiptool) + " 2>/dev/null"), 1);
    EXPECT_EQ(run(sh_quote(kZiptool) + " frobnicate x 2>/dev/null"), 1);
    EXPECT_EQ(run(sh_quote(kZiptool) + " extract only-one 2>/dev/null"), 1);
}

// A large entry is written to its file in large pieces: no more write
// calls than Info-ZIP unzip makes for the same entry, stored or deflated.
// The calls are counted by strace, a figure the machine's load does not move.
TEST_F(ZiptoolOutside, LargeEntriesTakeNoMoreWritesThanUnzip) {
    if (!have_program("unzip") || !have_program("zip") || !have_program("strace")) {
        GTEST_SKIP() << "needs zip, unzip and strace";
    }
    std::mt19937 rng(9);
    std::string text;
    while (text.size() < 6000000) text += "entry " + std::to_string(rng() % 100000) + " line\n";
    write_host(m_base + "/big/big.txt", text);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime makes write calls of its own (to pipes, "
                    "probing memory), which the count would take for the extraction's";
#endif
    // Counts the write calls of a command from strace's summary (0 if none).
    auto writes_of = [&](const std::string& command, const std::string& tag) {
        const std::string summary = m_base + "/strace-" + tag;
        EXPECT_EQ(run("strace -f -c -e trace=write -o " + sh_quote(summary) + " " + command +
                      " >/dev/null 2>&1"),
                  0)
            << command;
        const std::string s = read_host(summary);
        const std::size_t line = s.rfind(" write\n");
        if (line == std::string::npos) return 0L;
        const std::size_t start = s.rfind('\n', line) + 1;
        long calls = 0;  // the columns: % time, seconds, usecs/call, calls
        std::sscanf(s.c_str() + start, "%*f %*f %*d %ld", &calls);
        return calls;
    };
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        const std::string archive = m_base + "/big" + level + ".zip";
        ASSERT_EQ(run("cd " + sh_quote(m_base + "/big") + " && zip -q " + level + " " +
                      sh_quote(archive) + " big.txt"),
                  0);
        const long ours = writes_of(sh_quote(kZiptool) + " extract " + sh_quote(archive) + " " +
                                        sh_quote(m_base + "/ours" + level),
                                    std::string("ours") + level);
        const long unzip = writes_of(
            "unzip -q " + sh_quote(archive) + " -d " + sh_quote(m_base + "/unzip" + level),
            std::string("unzip") + level);
        EXPECT_EQ(read_host(m_base + "/ours" + level + "/big.txt"), text);
        EXPECT_GT(unzip, 0);
        EXPECT_LE(ours, unzip);
    }
}

// Extracting folders filled a file per folder in turn (d0/f0, d1/f0, ...,
// d0/f1, ...) costs about the system calls per file that the same files
// cost folder by folder, with more folders than a small cache would keep
// (600: more than 256, where the folder caches once stopped). The extraction
// runs with every descriptor the process may have; the caches' share of
// them and of the user's watches must allow 600 folders. The calls are
// counted by strace, a figure the machine's load does not move.
TEST_F(ZiptoolOutside, FoldersFilledInTurnCostNoMoreCallsPerFileThanOneByOne) {
    if (!have_program("zip") || !have_program("strace")) GTEST_SKIP() << "needs zip and strace";
    constexpr int kFolders = 600;
    constexpr int kFiles = 3;
    struct rlimit limit {};
    unsigned long watches = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re")) {
        if (std::fscanf(f, "%lu", &watches) != 1) watches = 0;
        std::fclose(f);
    }
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 8 * kFolders ||
        watches < 32 * kFolders) {
        GTEST_SKIP() << "the folder caches get fewer than " << kFolders << " folders here";
    }
    const std::string tree = m_base + "/turn";
    std::string in_turn;
    std::string one_by_one;
    for (int f = 0; f < kFiles; ++f) {
        for (int d = 0; d < kFolders; ++d) {
            const std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f);
            write_host(tree + "/" + name, name);
            in_turn += name + "\n";
        }
    }
    for (int d = 0; d < kFolders; ++d) {
        for (int f = 0; f < kFiles; ++f) {
            one_by_one += "d" + std::to_string(d) + "/f" + std::to_string(f) + "\n";
        }
    }
    auto calls_of = [&](const std::string& order, const std::string& list) {
        write_host(m_base + "/" + order + ".txt", list);
        const std::string archive = m_base + "/" + order + ".zip";
        EXPECT_EQ(run("cd " + sh_quote(tree) + " && zip -q " + sh_quote(archive) + " -@ < " +
                      sh_quote(m_base + "/" + order + ".txt")),
                  0);
        const std::string summary = m_base + "/strace-" + order;
        const std::string out = m_base + "/out-" + order;
        EXPECT_EQ(run("ulimit -n \"$(ulimit -Hn)\" && strace -f -c -o " + sh_quote(summary) + " " +
                      sh_quote(kZiptool) +
                      " extract " + sh_quote(archive) + " " + sh_quote(out) + " >/dev/null 2>&1"),
                  0);
        EXPECT_TRUE(tree_of(out) == tree_of(tree)) << order;
        const std::string s = read_host(summary);
        const std::size_t line = s.rfind(" total\n");
        long calls = -1;  // the columns: % time, seconds, usecs/call, calls
        if (line != std::string::npos) {
            std::sscanf(s.c_str() + s.rfind('\n', line) + 1, "%*f %*f %*d %ld", &calls);
        }
        return calls;
    };
    const long turn = calls_of("in-turn", in_turn);
    const long folders = calls_of("one-by-one", one_by_one);
    ASSERT_GT(folders, 0);
    EXPECT_LE(turn, folders + 2L * kFolders * kFiles)
        << "in turn " << turn << " calls, folder by folder " << folders;
}

// An archive's bytes, with its little-endian fields read at an offset.
struct ArchiveBytes {
    std::string a;
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(a[at]) |
                                          static_cast<unsigned char>(a[at + 1]) << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    // Calls visit(name, central record's offset, local header's offset) for
    // every central record, walking the central directory from the end
    // record.
    template <class Visit>
    void each_record(Visit visit) const {
        const std::size_t end = a.rfind(std::string("PK\5\6", 4));
        if (end == std::string::npos) return;
        std::size_t at = u32(end + 16);
        for (unsigned i = 0; i < u16(end + 10) && at + 46 <= a.size(); ++i) {
            const std::string name = a.substr(at + 46, u16(at + 28));
            visit(name, at, static_cast<std::size_t>(u32(at + 42)));
            at += 46 + name.size() + u16(at + 30) + u16(at + 32);
        }
    }
};

// Reads the general-purpose flags of every local header and central record,
// by name.
std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> name_flags(
    const std::string& archive) {
    const ArchiveBytes b{read_host(archive)};
    std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> out;
    b.each_record([&](const std::string& name, std::size_t at, std::size_t local) {
        out[name] = {b.u16(local + 6), b.u16(at + 8)};
    });
    return out;
}

// A name that is valid UTF-8 beyond ASCII is written with flag bit 11 (in
// the local header and the central record), so readers that know the flag
// show it as written; plain ASCII names and names that are not UTF-8 (a
// Latin-1 byte) keep the flag clear. The bytes are stored unchanged.
TEST_F(ZiptoolOutside, Utf8NamesCarryTheirFlagAndOtherReadersShowThem) {
    const std::string latin1 = "caf\xe9.txt";
    const std::vector<std::pair<std::string, bool>> names = {
        {"caf\xc3\xa9.txt", true},
        {"Stra\xc3\x9f"
         "e/\xe2\x82\xac uro \xf0\x9f\x98\x80.dat",
         true},
        {"plain.txt", false},
        {latin1, false},
        {"over\xc0\xaflong.txt", false},  // an overlong "/" is not UTF-8
        {"surrogate\xed\xa0\x80.txt", false},
    };
    const std::string src = m_base + "/names";
    for (const auto& [name, utf8] : names) write_host(src + "/" + name, name);
    const std::string archive = m_base + "/names.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " + sh_quote(src)), 0);
    const auto flags = name_flags(archive);
    ASSERT_EQ(flags.size(), names.size());
    for (const auto& [name, utf8] : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(flags.count(name), 1u);
        EXPECT_EQ(flags.at(name).first & 0x800, utf8 ? 0x800 : 0);
        EXPECT_EQ(flags.at(name).second & 0x800, utf8 ? 0x800 : 0);
    }
    // The engine reads its own archive back byte for byte.
    ASSERT_EQ(run(sh_quote(kZiptool) + " extract " + sh_quote(archive) + " " +
                  sh_quote(m_base + "/back")),
              0);
    EXPECT_EQ(tree_of(m_base + "/back"), tree_of(src));
    // 7-Zip and Python take a flagged name as UTF-8 (an unflagged one as
    // code page 437).
    if (have_program("7zz")) {
        ASSERT_EQ(
            zip_test::run_quiet("7zz x -o" + sh_quote(m_base + "/seven") + " " + sh_quote(archive)),
            0);
        EXPECT_EQ(read_host(m_base + "/seven/caf\xc3\xa9.txt"), "caf\xc3\xa9.txt");
    }
    if (have_program("python3")) {
        const std::string script = m_base + "/names.py";
        write_host(script,
                   "import sys, zipfile\n"
                   "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename)\n");
        ASSERT_EQ(run("python3 " + sh_quote(script) + " " + sh_quote(archive) + " >" +
                      sh_quote(m_base + "/py.txt")),
                  0);
        EXPECT_NE(read_host(m_base + "/py.txt").find("caf\xc3\xa9.txt\n"), std::string::npos)
            << read_host(m_base + "/py.txt");
    }
}

// What each entry's headers hold beside its name, by name: the version
// made by, and the Unicode Path extra field (tag 7075h) of its local header
// and of its central record: the UTF-8 name it carries when its version is 1
// and its CRC-32 is the stored name's, "bad" when it is there otherwise,
// empty when there is none.
struct UnicodeFields {
    std::uint16_t made_by = 0;
    std::string local;
    std::string central;
};
std::map<std::string, UnicodeFields> unicode_fields(const std::string& archive) {
    const ArchiveBytes b{read_host(archive)};
    const std::string& a = b.a;
    auto unicode_path = [&](const std::string& name, std::size_t at, std::size_t length) {
        for (std::size_t end = at + length; at + 4 <= end; at += 4 + b.u16(at + 2)) {
            if (b.u16(at) != 0x7075) continue;
            const std::size_t size = b.u16(at + 2);
            if (size < 5 || a[at + 4] != 1 || b.u32(at + 5) != zip_test::crc_of(name)) {
                return std::string("bad");
            }
            return a.substr(at + 9, size - 5);
        }
        return std::string();
    };
    std::map<std::string, UnicodeFields> out;
    b.each_record([&](const std::string& name, std::size_t at, std::size_t local) {
        UnicodeFields& f = out[name];
        f.made_by = b.u16(at + 4);
        f.central = unicode_path(name, at + 46 + name.size(), b.u16(at + 30));
        f.local = unicode_path(name, local + 30 + b.u16(local + 26), b.u16(local + 28));
    });
    return out;
}

// A name that is UTF-8 beyond ASCII also carries Info-ZIP's Unicode Path
// extra field, in its local header and its central record, so that unzip
// shows it as written whatever it makes of an MS-DOS archive's names; the
// archive stays made by MS-DOS and the name bytes as they are. The field
// stays through a freshen (the entry rebuilt) and a copy (an entry deleted
// beside it), and Info-ZIP, 7-Zip, Python and bsdtar all read the name.
TEST_F(ZiptoolOutside, Utf8NamesCarryAUnicodePathFieldThroughFreshenAndCopy) {
    const std::string cafe = "caf\xc3\xa9.txt";
    const std::string street =
        "Stra\xc3\x9f"
        "e/\xe2\x82\xac uro.dat";
    const std::string latin1 = "caf\xe9.txt";
    const std::string src = m_base + "/names";
    for (const std::string& name : {cafe, street, std::string("plain.txt"), latin1}) {
        write_host(src + "/" + name, name);
    }
    const std::string archive = m_base + "/names.zip";
    ASSERT_EQ(run(sh_quote(kZiptool) + " add " + sh_quote(archive) + " " + sh_quote(src)), 0);
    auto check = [&](const std::vector<std::string>& utf8, const std::vector<std::string>& other) {
        const auto fields = unicode_fields(archive);
        EXPECT_EQ(fields.size(), utf8.size() + other.size());
        for (const std::string& name : utf8) {
            SCOPED_TRACE(name);
            ASSERT_EQ(fields.count(name), 1u);
            EXPECT_EQ(fields.at(name).made_by >> 8, 0);  // MS-DOS
            EXPECT_EQ(fields.at(name).local, name);
            EXPECT_EQ(fields.at(name).central, name);
        }
        for (const std::string& name : other) {
            SCOPED_TRACE(name);
            ASSERT_EQ(fields.count(name), 1u);
            EXPECT_EQ(fields.at(name).local, "");
            EXPECT_EQ(fields.at(name).central, "");
        }
        EXPECT_EQ(run(sh_quote(kZiptool) + " test " + sh_quote(archive) + " >/dev/null"), 0);
    };
    check({cafe, street}, {"plain.txt", latin1});

    // Freshened: the file is newer than its entry.
    write_host(src + "/" + cafe, "changed\n");
    const auto later = fs::last_write_time(src + "/" + cafe) + std::chrono::hours(2);
    fs::last_write_time(src + "/" + cafe, later);
    ASSERT_EQ(run(sh_quote(kZiptool) + " freshen " + sh_quote(archive) + " " + sh_quote(src)), 0);
    // Copied: every other entry, once one is deleted.
    ASSERT_EQ(run(sh_quote(kZiptool) + " delete " + sh_quote(archive) + " plain.txt"), 0);
    check({cafe, street}, {latin1});

    std::vector<std::pair<std::string, std::string>> readers;
    if (have_program("unzip")) readers.push_back({"unzip", "LC_ALL=C.UTF-8 unzip -l"});
    if (have_program("7zz")) readers.push_back({"7zz", "7zz l"});
    if (have_program("bsdtar")) readers.push_back({"bsdtar", "bsdtar -tf"});
    if (have_program("python3")) {
        write_host(m_base + "/names.py",
                   "import sys, zipfile\n"
                   "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename)\n");
        readers.push_back({"python", "python3 " + sh_quote(m_base + "/names.py")});
    }
    for (const auto& [reader, command] : readers) {
        SCOPED_TRACE(reader);
        ASSERT_EQ(run(command + " " + sh_quote(archive) + " >" + sh_quote(m_base + "/out.txt")), 0);
        const std::string listed = read_host(m_base + "/out.txt");
        EXPECT_NE(listed.find(cafe + "\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find(street + "\n"), std::string::npos) << listed;
    }
}

// ZIP64 archives are a format the engine does not read: "not supported"
// (19960, exit 5, the message naming ZIP64), never "damaged" or "too
// large". Info-ZIP forced to ZIP64, and one written from a stream (ZIP64 end
// records); Python forced to ZIP64 (version 4.5 and a ZIP64 local header, no
// end records); an entry with sizes of FFFFFFFFh and its ZIP64 extra field
// in an archive without ZIP64 end records, built here.
TEST_F(ZiptoolOutside, Zip64ArchivesAreUnsupportedNotDamaged) {
    write_host(m_base + "/in/a.txt", "hello\n");
    std::vector<std::string> archives;
    if (have_program("zip")) {
        ASSERT_EQ(zip_test::run_quiet("cd " + sh_quote(m_base + "/in") + " && zip -q -fz " +
                                      sh_quote(m_base + "/forced.zip") + " a.txt"),
                  0);
        ASSERT_EQ(zip_test::run_quiet("cd " + sh_quote(m_base + "/in") + " && zip -q " +
                                      sh_quote(m_base + "/stream.zip") + " - <a.txt"),
                  0);
        archives.insert(archives.end(), {"forced.zip", "stream.zip"});
    }
    if (have_program("python3")) {
        ASSERT_EQ(
            zip_test::run_quiet(
                "python3 -c \"import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                "    with z.open('a.txt','w',force_zip64=True) as f: f.write(b'hello\\n')\" " +
                sh_quote(m_base + "/python.zip")),
            0);
        archives.push_back("python.zip");
    }
    zip_test::HandEntry big = zip_test::hand_entry("a.txt", "hello\n");
    big.compressed_size = 0xFFFFFFFF;
    big.uncompressed_size = 0xFFFFFFFF;
    std::string extra;
    zip_test::put16(extra, 0x0001);
    zip_test::put16(extra, 16);
    for (int i = 0; i < 2; ++i) {
        zip_test::put32(extra, 6);
        zip_test::put32(extra, 1);  // 4 GiB more than the data: off by 4 GiB
    }
    big.central_extra = extra;
    write_host(m_base + "/no-end-records.zip", zip_test::build_archive({big}));
    archives.push_back("no-end-records.zip");

    for (const std::string& archive : archives) {
        for (const char* command : {"list", "test", "extract"}) {
            SCOPED_TRACE(archive + " " + command);
            std::string line =
                sh_quote(kZiptool) + " " + command + " " + sh_quote(m_base + "/" + archive);
            if (std::string(command) == "extract") line += " " + sh_quote(m_base + "/out");
            EXPECT_EQ(run(line + " >/dev/null 2>" + sh_quote(m_base + "/err.txt")), 5);
            const std::string err = read_host(m_base + "/err.txt");
            EXPECT_NE(err.find("19960"), std::string::npos) << err;
            EXPECT_NE(err.find("ZIP64"), std::string::npos) << err;
        }
    }
    EXPECT_FALSE(fs::exists(m_base + "/out/a.txt"));
}

}  // namespace
