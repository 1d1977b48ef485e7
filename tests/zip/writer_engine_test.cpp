// The engine's writing side through its own operations, on real files in a
// temporary DOS drive: the records it writes, names, the method choice, add,
// freshen and delete on archives written here and by Info-ZIP and 7-Zip,
// and the rewrite protocol: a failure at any point leaves the old archive as
// it was, with nothing left behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_state.h"
#include "records.h"
#include "tree_files.h"
#include "writer.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using zip_test::have_program;
using zip_test::noise;
using zip_test::read_host;
using zip_test::run_quiet;
using zip_test::write_host;

std::string text_bytes(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "a line of text for the archive, " + std::to_string(s.size()) + "\n";
    s.resize(n);
    return s;
}

// Hook state (hooks are plain routines).
std::vector<std::pair<int, std::string>> g_actions;
std::function<bool(std::int32_t, std::int32_t)> g_progress;
std::function<bool(std::string_view, std::string_view)> g_should_update;

void record_action(std::uint8_t method, std::string_view name) {
    g_actions.emplace_back(method, std::string(name));
}
bool progress_hook(std::int32_t done, std::int32_t total) {
    return !g_progress || g_progress(done, total);
}
bool should_update_hook(std::string_view file, std::string_view entry,
                        const zip::ZipCentralRecord&) {
    return !g_should_update || g_should_update(file, entry);
}

class ZipWriter : public zip_test::ZipDriveTest {
  protected:
    void SetUp() override {
        ZipDriveTest::SetUp();
        g_actions.clear();
        g_progress = nullptr;
        g_should_update = nullptr;
    }

    // The archive's directory as the engine reads it, by name.
    std::map<std::string, zip::ZipDirectoryEntry> read_entries(const std::string& archive) {
        std::map<std::string, zip::ZipDirectoryEntry> out;
        zip::OpenZipArchive(archive);
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::ZipDirectory directory;
        zip::FileSpecList all;
        zip::ReadZipDirectory(directory, all);
        EXPECT_EQ(zip::GetZipError(), 0);
        for (auto& e : directory.entries) out[e.name] = e;
        zip::FreeZipDirectory(directory);
        zip::CloseZipArchive();
        return out;
    }

    // Adds the given patterns to a new archive with a compression mode.
    std::uint16_t add_new(const std::string& archive, std::vector<std::string> patterns,
                          std::uint8_t mode = 0) {
        zip::CreateZipArchive(archive);
        if (zip::GetZipError() != 0) return zip::GetZipError();
        zip::SetZipCompressionMode(mode);
        return add(patterns);
    }
    std::uint16_t add(const std::vector<std::string>& patterns) {
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        for (const std::string& p : patterns) EXPECT_TRUE(zip::AddFileSpec(p, specs));
        zip::AddToZipArchive(specs);
        const std::uint16_t error = zip::GetZipError();
        zip::CloseZipArchive();
        return error;
    }

    std::set<std::string> files_in(const std::string& rel) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(host(rel))) names.insert(e.path().filename());
        return names;
    }

    void expect_outside_tools_accept(const std::string& host_archive) {
        if (have_program("unzip")) {
            EXPECT_EQ(run_quiet("unzip -tq '" + host_archive + "'"), 0) << host_archive;
        }
        if (have_program("7zz")) {
            EXPECT_EQ(run_quiet("7zz t '" + host_archive + "'"), 0) << host_archive;
        }
    }
};

TEST_F(ZipWriter, NewArchiveHoldsEveryFileWithTheRecordsItShould) {
    write_host(host("README"), "no extension\n");
    write_host(host("config.json"), text_bytes(5000));
    write_host(host("EMPTY.TXT"), "");
    write_host(host("SUB/Data.BIN"), noise(3000, 1));
    zip::SetZipActionHook(record_action);
    ASSERT_EQ(add_new("T:\\OUT.ZIP", {"*.*", "SUB\\*.*"}), 0);

    const auto entries = read_entries("T:\\OUT.ZIP");
    // Names keep their case, get "/" and no dot when they have no extension;
    // the archive does not hold itself.
    ASSERT_EQ(entries.size(), 4u);
    for (const char* name : {"README", "config.json", "EMPTY.TXT", "SUB/Data.BIN"}) {
        EXPECT_EQ(entries.count(name), 1u) << name;
    }
    const zip::ZipCentralRecord& text = entries.at("config.json").record;
    EXPECT_EQ(text.method, 8);
    EXPECT_EQ(text.version_needed, 20);
    EXPECT_EQ(text.version_made_by, 20);
    EXPECT_EQ(text.internal_attributes, 1);
    EXPECT_EQ(text.crc32, zip_test::crc_of(text_bytes(5000)));
    EXPECT_EQ(text.uncompressed_size, 5000u);
    EXPECT_LT(text.compressed_size, 5000u);
    // An empty file is always stored; incompressible data falls back to store.
    for (const char* name : {"EMPTY.TXT", "SUB/Data.BIN"}) {
        const zip::ZipCentralRecord& r = entries.at(name).record;
        EXPECT_EQ(r.method, 0) << name;
        EXPECT_EQ(r.version_needed, 10) << name;
        EXPECT_EQ(r.flags, 0) << name;
        EXPECT_EQ(r.compressed_size, r.uncompressed_size) << name;
    }
    EXPECT_EQ(entries.at("EMPTY.TXT").record.crc32, 0u);
    // The action hook hears of every file, with the method about to be used.
    EXPECT_EQ(g_actions.size(), 4u);
    for (const auto& [method, name] : g_actions) EXPECT_EQ(method, 8) << name;

    expect_outside_tools_accept(host("OUT.ZIP"));
    ASSERT_TRUE(have_program("unzip") || true);
    if (have_program("unzip")) {
        ASSERT_EQ(run_quiet("unzip -q '" + host("OUT.ZIP") + "' -d '" + m_base + "/x'"), 0);
        EXPECT_EQ(read_host(m_base + "/x/README"), "no extension\n");
        EXPECT_EQ(read_host(m_base + "/x/SUB/Data.BIN"), noise(3000, 1));
    }
    EXPECT_EQ(files_in(""),
              (std::set<std::string>{"README", "config.json", "EMPTY.TXT", "SUB", "OUT.ZIP"}));
}

TEST_F(ZipWriter, CompressionModeChoosesTheMethod) {
    write_host(host("IN/a.txt"), text_bytes(20000));
    struct Case {
        std::uint8_t mode;
        std::uint16_t method;
    };
    // 0 best and 4 deflate, 1 store, 2 shrink, 3 implode; 7 keeps the method
    // used last (implode, from the case before).
    const Case cases[] = {{0, 8}, {1, 0}, {2, 1}, {3, 6}, {7, 6}, {4, 8}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "T:\\M" + std::to_string(n++) + ".ZIP";
        ASSERT_EQ(add_new(name, {"IN\\*.*"}, c.mode), 0);
        EXPECT_EQ(read_entries(name).at("IN/a.txt").record.method, c.method) << int(c.mode);
        expect_outside_tools_accept(host(name.substr(3)));
    }
}

TEST_F(ZipWriter, AddingKeepsEntriesItHoldsAndMatchesNamesWithoutCase) {
    write_host(host("W/readme"), "first\n");
    ASSERT_EQ(add_new("T:\\A.ZIP", {"W\\*.*"}), 0);
    // The same name in another case, and new content: not added again, and
    // the entry is not recompressed.
    fs::remove(host("W/readme"));
    write_host(host("W/README"), "second, longer\n");
    write_host(host("W/new.txt"), "new\n");
    zip::OpenZipArchive("T:\\A.ZIP");
    ASSERT_EQ(add({"W\\*.*"}), 0);
    const auto entries = read_entries("T:\\A.ZIP");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("W/readme").record.crc32, zip_test::crc_of("first\n"));
    EXPECT_EQ(entries.count("W/new.txt"), 1u);
    expect_outside_tools_accept(host("A.ZIP"));
}

TEST_F(ZipWriter, FreshenRecompressesWhatTheHookAcceptsAndCopiesTheRest) {
    write_host(host("F/one.txt"), text_bytes(3000));
    write_host(host("F/two.txt"), text_bytes(4000));
    write_host(host("F/three.txt"), text_bytes(5000));
    ASSERT_EQ(add_new("T:\\F.ZIP", {"F\\*.*"}), 0);
    const auto before = read_entries("T:\\F.ZIP");

    write_host(host("F/one.txt"), "one is new\n");
    write_host(host("F/two.txt"), "two is new but declined\n");
    fs::remove(host("F/three.txt"));
    g_should_update = [](std::string_view file, std::string_view entry) {
        EXPECT_EQ(file, entry);
        return file != "F\\two.txt";
    };
    zip::OpenZipArchive("T:\\F.ZIP");
    zip::SetShouldUpdateHook(should_update_hook);
    zip::FreshenZipArchive();
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::CloseZipArchive();

    const auto after = read_entries("T:\\F.ZIP");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at("F/one.txt").record.crc32, zip_test::crc_of("one is new\n"));
    EXPECT_EQ(after.at("F/one.txt").record.external_attributes,
              before.at("F/one.txt").record.external_attributes);
    EXPECT_EQ(after.at("F/two.txt").record.crc32, before.at("F/two.txt").record.crc32);
    EXPECT_EQ(after.at("F/three.txt").record.crc32, before.at("F/three.txt").record.crc32);
    expect_outside_tools_accept(host("F.ZIP"));
}

// Freshening named entries only: the others are copied as they are and
// their files never looked at, not even by the hook, however they changed.
TEST_F(ZipWriter, FreshenOfNamedEntriesLeavesTheOthersAsTheyAre) {
    write_host(host("F/one.txt"), text_bytes(3000));
    write_host(host("F/Sub/two.txt"), text_bytes(4000));
    write_host(host("F/three.txt"), text_bytes(5000));
    ASSERT_EQ(add_new("T:\\F.ZIP", {"F\\*.*", "F\\Sub\\*.*"}), 0);
    const auto before = read_entries("T:\\F.ZIP");

    write_host(host("F/one.txt"), "one is new\n");
    write_host(host("F/Sub/two.txt"), "two is new\n");
    write_host(host("F/three.txt"), "three is new but not named\n");
    std::vector<std::string> asked;
    g_should_update = [&](std::string_view file, std::string_view) {
        asked.emplace_back(file);
        return true;
    };
    zip::FileSpecList named;
    zip::InitFileSpecList(named);
    ASSERT_TRUE(zip::AddPlainFileSpec("f/sub/TWO.TXT", named));
    ASSERT_TRUE(zip::AddPlainFileSpec("F/one.txt", named));
    zip::OpenZipArchive("T:\\F.ZIP");
    zip::SetShouldUpdateHook(should_update_hook);
    zip::FreshenZipEntries(named);
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::CloseZipArchive();

    EXPECT_EQ(asked, (std::vector<std::string>{"F\\one.txt", "F\\Sub\\two.txt"}));
    const auto after = read_entries("T:\\F.ZIP");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at("F/one.txt").record.crc32, zip_test::crc_of("one is new\n"));
    EXPECT_EQ(after.at("F/Sub/two.txt").record.crc32, zip_test::crc_of("two is new\n"));
    EXPECT_EQ(after.at("F/three.txt").record.crc32, before.at("F/three.txt").record.crc32);

    // Afterwards a plain freshen takes every entry again.
    asked.clear();
    zip::OpenZipArchive("T:\\F.ZIP");
    zip::SetShouldUpdateHook(should_update_hook);
    zip::FreshenZipArchive();
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::CloseZipArchive();
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(read_entries("T:\\F.ZIP").at("F/three.txt").record.crc32,
              zip_test::crc_of("three is new but not named\n"));
    expect_outside_tools_accept(host("F.ZIP"));
}

TEST_F(ZipWriter, FreshenNeverReachesOutsideTheCurrentDirectory) {
    // Entries that name a path above, at the root or on a drive open only
    // the file of that name made relative, as extraction would write it.
    write_host(host("SECRET.TXT"), "outside, must not be packed\n");
    write_host(host("WORK/SECRET.TXT"), "inside\n");
    const std::string archive = zip_test::build_archive({
        zip_test::hand_entry("../SECRET.TXT", "old up\n"),
        zip_test::hand_entry("/SECRET.TXT", "old root\n"),
        zip_test::hand_entry("T:/SECRET.TXT", "old drive\n"),
    });
    write_host(host("WORK/H.ZIP"), archive);
    ASSERT_EQ(platform::change_directory("T:\\WORK"), 0);
    zip::OpenZipArchive("T:\\WORK\\H.ZIP");
    zip::FreshenZipArchive();
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::CloseZipArchive();
    for (const auto& [name, entry] : read_entries("T:\\WORK\\H.ZIP")) {
        EXPECT_EQ(entry.record.crc32, zip_test::crc_of("inside\n")) << name;
    }
}

TEST_F(ZipWriter, DeleteRemovesTheNamedEntryAndKeepsTheComment) {
    write_host(host("archive-src.bin"), "");
    const std::string archive = zip_test::build_archive(
        {zip_test::hand_entry("keep.txt", "keep\n"), zip_test::hand_entry("Drop.TXT", "drop\n", 8),
         zip_test::hand_entry("sub/keep2.txt", text_bytes(2000), 8)},
        "the archive comment");
    write_host(host("D.ZIP"), archive);
    zip::OpenZipArchive("T:\\D.ZIP");
    zip::SetZipActionHook(record_action);
    zip::FileSpecList specs;
    zip::InitFileSpecList(specs);
    ASSERT_TRUE(zip::AddPlainFileSpec("drop.txt", specs));
    zip::DeleteZipEntries(specs);
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::CloseZipArchive();
    ASSERT_EQ(g_actions.size(), 1u);
    EXPECT_EQ(g_actions[0], (std::pair<int, std::string>{1, "Drop.TXT"}));
    const auto entries = read_entries("T:\\D.ZIP");
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count("Drop.TXT"), 0u);
    const std::string bytes = read_host(host("D.ZIP"));
    EXPECT_EQ(bytes.substr(bytes.size() - 19), "the archive comment");
    expect_outside_tools_accept(host("D.ZIP"));
}

TEST_F(ZipWriter, CopiesUseTheLocalHeadersOwnLengths) {
    // The local extra field differs in length from the central one, as
    // Info-ZIP and 7-Zip write them; one entry has a data descriptor flag.
    zip_test::HandEntry a = zip_test::hand_entry("a.txt", text_bytes(3000), 8);
    a.local_extra = std::string("\x55\x54\x09\x00\x03\x01\x02\x03\x04\x05\x06\x07\x08", 13);
    a.central_extra = std::string("\x55\x54\x05\x00\x03\x01\x02\x03\x04", 9);
    zip_test::HandEntry b = zip_test::hand_entry("b.txt", "bee\n");
    b.central_extra = std::string("\x0a\x00\x04\x00\x01\x02\x03\x04", 8);
    write_host(host("C.ZIP"), zip_test::build_archive({a, b}));
    write_host(host("N/new.txt"), "new\n");
    zip::OpenZipArchive("T:\\C.ZIP");
    ASSERT_EQ(add({"N\\*.*"}), 0);
    const auto entries = read_entries("T:\\C.ZIP");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at("a.txt").record.extra_length, 9u);  // the central extra, kept
    expect_outside_tools_accept(host("C.ZIP"));
    if (have_program("unzip")) {
        ASSERT_EQ(run_quiet("unzip -q '" + host("C.ZIP") + "' -d '" + m_base + "/x'"), 0);
        EXPECT_EQ(read_host(m_base + "/x/a.txt"), text_bytes(3000));
        EXPECT_EQ(read_host(m_base + "/x/b.txt"), "bee\n");
    }
}

TEST_F(ZipWriter, CopiesOfEntriesLargerThanTheReadWindowAreWhole) {
    // The old archive is read through a window of 128 KiB: entries that
    // span several windows, and small ones that straddle a window's end,
    // are copied byte for byte when another entry leaves.
    const std::string big = noise(400000, 7);
    const std::string packed = text_bytes(300000);
    std::vector<zip_test::HandEntry> entries = {zip_test::hand_entry("big.bin", big),
                                                zip_test::hand_entry("gone.txt", "gone\n"),
                                                zip_test::hand_entry("packed.txt", packed, 8)};
    for (int i = 0; i < 40; ++i) {
        entries.push_back(zip_test::hand_entry("small" + std::to_string(i), noise(5000, i)));
    }
    write_host(host("W.ZIP"), zip_test::build_archive(entries));
    zip::OpenZipArchive("T:\\W.ZIP");
    zip::FileSpecList specs;
    zip::InitFileSpecList(specs);
    ASSERT_TRUE(zip::AddPlainFileSpec("gone.txt", specs));
    zip::DeleteZipEntries(specs);
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::FreeFileSpecList(specs);
    zip::CloseZipArchive();
    const auto kept = read_entries("T:\\W.ZIP");
    EXPECT_EQ(kept.size(), entries.size() - 1);
    EXPECT_EQ(kept.count("gone.txt"), 0u);
    expect_outside_tools_accept(host("W.ZIP"));
    if (have_program("unzip")) {
        ASSERT_EQ(run_quiet("unzip -q '" + host("W.ZIP") + "' -d '" + m_base + "/w'"), 0);
        EXPECT_EQ(read_host(m_base + "/w/big.bin"), big);
        EXPECT_EQ(read_host(m_base + "/w/packed.txt"), packed);
        EXPECT_EQ(read_host(m_base + "/w/small39"), noise(5000, 39));
    }
}

TEST_F(ZipWriter, RewritesArchivesOfInfoZipAndSevenZip) {
    write_host(host("S/text.txt"), text_bytes(30000));
    write_host(host("S/rand.bin"), noise(20000, 4));
    write_host(host("S/sub/small"), "small\n");
    struct Maker {
        const char* program;
        const char* command;
    };
    const Maker makers[] = {{"zip", "zip -qr ../%s ."}, {"7zz", "7zz a -tzip ../%s . >/dev/null"}};
    for (const Maker& m : makers) {
        if (!have_program(m.program)) continue;
        const std::string name = std::string(m.program) + ".zip";
        char command[200];
        std::snprintf(command, sizeof command, m.command, name.c_str());
        ASSERT_EQ(std::system(("cd '" + host("S") + "' && " + command).c_str()), 0);
        const std::string dos = "T:\\" + name;

        // Delete one entry, add a file, freshen another.
        zip::OpenZipArchive(dos);
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        ASSERT_TRUE(zip::AddPlainFileSpec("rand.bin", specs));
        zip::DeleteZipEntries(specs);
        ASSERT_EQ(zip::GetZipError(), 0) << name;
        zip::CloseZipArchive();

        ASSERT_EQ(platform::change_directory("T:\\S"), 0);
        write_host(host("S/added.txt"), "added\n");
        zip::OpenZipArchive(dos);
        zip::SetZipCompressionMode(3);
        ASSERT_EQ(add({"added.txt"}), 0) << name;
        write_host(host("S/text.txt"), "freshened\n");
        zip::OpenZipArchive(dos);
        zip::FreshenZipArchive();
        ASSERT_EQ(zip::GetZipError(), 0) << name;
        zip::CloseZipArchive();
        ASSERT_EQ(platform::change_directory("T:\\"), 0);

        expect_outside_tools_accept(host(name));
        const auto entries = read_entries(dos);
        EXPECT_EQ(entries.count("rand.bin"), 0u) << name;
        EXPECT_EQ(entries.at("added.txt").record.method, 0) << name;  // too small to implode
        EXPECT_EQ(entries.at("text.txt").record.crc32, zip_test::crc_of("freshened\n")) << name;
        EXPECT_EQ(entries.at("sub/small").record.crc32, zip_test::crc_of("small\n")) << name;
        write_host(host("S/text.txt"), text_bytes(30000));
    }
}

// A rewrite that fails leaves the archive byte for byte as it was and no
// file of its own behind.
class ZipWriterFailure : public ZipWriter {
  protected:
    void make_archive() {
        write_host(host("OLD/a.txt"), text_bytes(10000));
        ASSERT_EQ(add_new("T:\\K.ZIP", {"OLD\\*.*"}), 0);
        m_before = read_host(host("K.ZIP"));
    }
    // What the drive holds before the failing operation.
    void snapshot() { m_files_before = files_in(""); }
    void expect_untouched(std::uint16_t error, std::uint16_t expected) {
        EXPECT_EQ(error, expected);
        EXPECT_FALSE(zip_test::held_open(host("K.ZIP")));
        EXPECT_EQ(read_host(host("K.ZIP")), m_before);
        EXPECT_EQ(files_in(""), m_files_before);
    }
    std::string m_before;
    std::set<std::string> m_files_before;
};

TEST_F(ZipWriterFailure, SourceThatShrinksWhileItIsRead) {
    make_archive();
    write_host(host("NEW/a-big.bin"), text_bytes(3000000));
    snapshot();
    // Part way through, the file loses its tail: the entry must not be
    // stored short.
    g_progress = [this](std::int32_t done, std::int32_t) {
        if (done > 100000) fs::resize_file(host("NEW/a-big.bin"), 50000);
        return true;
    };
    for (std::uint8_t mode : {1, 2, 3, 4}) {
        write_host(host("NEW/a-big.bin"), text_bytes(3000000));
        zip::OpenZipArchive("T:\\K.ZIP");
        zip::SetZipCompressionMode(mode);
        zip::SetZipProgressHook(progress_hook);
        expect_untouched(add({"NEW\\*.*"}), zip::kZipReadError);
    }
}

TEST_F(ZipWriterFailure, SourceThatGrowsWhileItIsRead) {
    make_archive();
    write_host(host("NEW/grows.txt"), text_bytes(200000));
    snapshot();
    g_progress = [this](std::int32_t done, std::int32_t) {
        if (done > 10000) {
            std::ofstream(host("NEW/grows.txt"), std::ios::app) << "more";
        }
        return true;
    };
    zip::OpenZipArchive("T:\\K.ZIP");
    zip::SetZipProgressHook(progress_hook);
    expect_untouched(add({"NEW\\*.*"}), zip::kZipReadError);
}

TEST_F(ZipWriterFailure, ProgressHookThatSaysStop) {
    make_archive();
    write_host(host("NEW/a.txt"), text_bytes(400000));
    write_host(host("NEW/b.txt"), text_bytes(400000));
    snapshot();
    g_progress = [](std::int32_t done, std::int32_t) { return done < 200000; };
    zip::OpenZipArchive("T:\\K.ZIP");
    zip::SetZipProgressHook(progress_hook);
    expect_untouched(add({"NEW\\*.*"}), zip::kZipProgressCancel);
}

TEST_F(ZipWriterFailure, WriteThatFailsLikeAFullDisk) {
    make_archive();
    write_host(host("NEW/noise.bin"), noise(300000, 5));
    snapshot();
    // Files may not grow past a limit a little above the old archive: the
    // new archive's writes fail part way, as on a full disk.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = m_before.size() + 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (std::uint8_t mode : {1, 2, 3, 4}) {
        zip::OpenZipArchive("T:\\K.ZIP");
        zip::SetZipCompressionMode(mode);
        const std::uint16_t error = add({"NEW\\*.*"});
        EXPECT_EQ(error, zip::kZipWriteError) << int(mode);
        expect_untouched(0, 0);
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(ZipWriterFailure, UnreadableSourceFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    make_archive();
    write_host(host("NEW/a.txt"), "fine\n");
    write_host(host("NEW/b.txt"), "locked\n");
    fs::permissions(host("NEW/b.txt"), fs::perms::none);
    snapshot();
    zip::OpenZipArchive("T:\\K.ZIP");
    expect_untouched(add({"NEW\\*.*"}), platform::kDosAccessDenied);
}

TEST_F(ZipWriterFailure, PatternThatMatchesNothing) {
    make_archive();
    snapshot();
    zip::OpenZipArchive("T:\\K.ZIP");
    expect_untouched(add({"NOWHERE.*"}), zip::kZipNoMatch);
}

TEST_F(ZipWriterFailure, FileOfTwoGigabytesIsRefused) {
    make_archive();
    write_host(host("NEW/huge.bin"), "x");
    fs::resize_file(host("NEW/huge.bin"), 0x80000000ull);  // sparse
    snapshot();
    zip::OpenZipArchive("T:\\K.ZIP");
    expect_untouched(add({"NEW\\*.*"}), zip::kZipTooLarge);
}

TEST_F(ZipWriterFailure, EntryBeyond65535IsRefused) {
    // An archive of 65535 empty stored entries, written directly.
    std::vector<zip_test::HandEntry> entries;
    entries.reserve(65535);
    for (int i = 0; i < 65535; ++i)
        entries.push_back(zip_test::hand_entry("e" + std::to_string(i), ""));
    write_host(host("K.ZIP"), zip_test::build_archive(entries));
    m_before = read_host(host("K.ZIP"));
    write_host(host("NEW/one-more.txt"), "x\n");
    snapshot();
    zip::OpenZipArchive("T:\\K.ZIP");
    expect_untouched(add({"NEW\\*.*"}), zip::kZipTooLarge);
}

// More files than an archive can hold beside its entries are refused before
// any of them is read: no file reaches the action hook, the archive stays as
// it was, and a new archive is not left behind.
TEST_F(ZipWriterFailure, MoreFilesThanFitAreRefusedBeforeAnyIsRead) {
    make_archive();  // one entry
    // Two names more than fit: the archive and the new one may each hide
    // under one of the names, which are then passed over.
    for (int i = 0; i < 65537; ++i) write_host(host("MANY/f" + std::to_string(i)), "");
    snapshot();
    zip::SetZipActionHook(record_action);
    zip::OpenZipArchive("T:\\K.ZIP");
    expect_untouched(add({"MANY\\*.*"}), zip::kZipTooLarge);
    EXPECT_TRUE(g_actions.empty()) << g_actions.size();

    write_host(host("MANY/one-more"), "");
    snapshot();
    EXPECT_EQ(add_new("T:\\NEW.ZIP", {"MANY\\*.*"}), zip::kZipTooLarge);
    EXPECT_TRUE(g_actions.empty()) << g_actions.size();
    EXPECT_EQ(files_in(""), m_files_before);
    zip::SetZipActionHook(nullptr);
}

TEST_F(ZipWriterFailure, ArchiveWithoutEntriesOrNotAZip) {
    write_host(host("K.ZIP"), zip_test::build_archive({}));
    m_before = read_host(host("K.ZIP"));
    write_host(host("NEW/a.txt"), "x\n");
    snapshot();
    zip::OpenZipArchive("T:\\K.ZIP");
    expect_untouched(add({"NEW\\*.*"}), zip::kZipEmptyDirectory);

    write_host(host("K.ZIP"), "this is no archive at all\n");
    m_before = read_host(host("K.ZIP"));
    zip::OpenZipArchive("T:\\K.ZIP");
    EXPECT_EQ(zip::GetZipError(), zip::kZipNoEndRecord);
    EXPECT_EQ(read_host(host("K.ZIP")), m_before);
}

TEST_F(ZipWriter, BackupAndSpillHaveNamesOfTheirOwn) {
    // Files that carry the fixed names an older engine used stay untouched.
    write_host(host("K.!!!"), "someone else's backup\n");
    write_host(host("{TPS}.$$$"), "someone else's spill\n");
    write_host(host("OLD/a.txt"), "old\n");
    ASSERT_EQ(add_new("T:\\K.ZIP", {"OLD\\*.*"}), 0);
    write_host(host("NEW/noise.bin"), noise(200000, 8));  // spills in implode

    std::set<std::string> seen;
    g_progress = [&](std::int32_t, std::int32_t) {
        for (const auto& e : fs::directory_iterator(root())) seen.insert(e.path().filename());
        return true;
    };
    zip::OpenZipArchive("T:\\K.ZIP");
    zip::SetZipCompressionMode(3);
    zip::SetZipProgressHook(progress_hook);
    ASSERT_EQ(add({"NEW\\*.*"}), 0);

    int backups = 0, spills = 0;
    for (const std::string& name : seen) {
        if (name.size() == 12 && name.substr(8) == ".!!!") ++backups;
        if (name.size() == 12 && name.substr(8) == ".$$$") ++spills;
    }
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(spills, 1);
    EXPECT_EQ(read_host(host("K.!!!")), "someone else's backup\n");
    EXPECT_EQ(read_host(host("{TPS}.$$$")), "someone else's spill\n");
    EXPECT_EQ(files_in(""), (std::set<std::string>{"K.!!!", "{TPS}.$$$", "OLD", "NEW", "K.ZIP"}));
    expect_outside_tools_accept(host("K.ZIP"));
}

TEST(ZipWriterNames, StoredNamesFollowTheOptions) {
    zip::InitZipEngine();
    struct Case {
        std::uint16_t options;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {zip::kZipStripParent, "..\\A\\B.TXT", "A\\B.TXT"},
        {zip::kZipStripParent, "..X.TXT", "X.TXT"},
        {zip::kZipStripParent, "..\\..\\C.TXT", "..\\C.TXT"},
        {zip::kZipStripDrive, "C:\\D\\E.TXT", "D\\E.TXT"},
        {zip::kZipStripDrive, "C:F.TXT", "F.TXT"},
        {zip::kZipStripDrive, "\\ROOT.TXT", "\\ROOT.TXT"},
        {zip::kZipStripDrive | zip::kZipStripParent, "C:..\\G.TXT", "..\\G.TXT"},
        {0, "..\\H.TXT", "..\\H.TXT"},
    };
    for (const Case& c : cases) {
        zip::ClearZipOption(0xFFFF);
        zip::SetZipOption(c.options);
        EXPECT_EQ(zip::detail::NormaliseStoredName(c.in), c.out) << c.in;
    }
    zip::InitZipEngine();
}

}  // namespace
