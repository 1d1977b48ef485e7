// Extraction: target paths, hooks, options, failures and their leftovers,
// and the refusal to write through symbolic links.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console_output.h"
#include "engine_state.h"
#include "zip/zip.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using zip_test::build_archive;
using zip_test::hand_entry;
using zip_test::HandEntry;

// What the hooks saw, in order.
std::vector<std::string> g_events;
std::vector<std::pair<std::int32_t, std::int32_t>> g_progress;
int g_progress_answer_false_at = -1;

void record_action(std::uint8_t method, std::string_view name) {
    g_events.push_back("action " + std::to_string(method) + " " + std::string(name));
}
bool record_after(const zip::ZipCentralRecord&, std::string_view name, std::uint16_t error) {
    g_events.push_back("after " + std::string(name) + " " + std::to_string(error));
    return true;
}
bool record_progress(std::int32_t done, std::int32_t total) {
    g_progress.emplace_back(done, total);
    return static_cast<int>(g_progress.size()) - 1 != g_progress_answer_false_at;
}

class ZipExtractTest : public zip_test::ZipDriveTest {
  protected:
    void SetUp() override {
        zip_test::ZipDriveTest::SetUp();
        g_events.clear();
        g_progress.clear();
        g_progress_answer_false_at = -1;
        // Extraction works in T:\WORK; the archive lies beside it.
        fs::create_directory(host("WORK"));
        ASSERT_EQ(platform::change_directory("T:\\WORK"), 0);
    }
    void open(const std::vector<HandEntry>& entries) {
        zip_test::write_host(host("IN.ZIP"), build_archive(entries));
        zip::OpenZipArchive("T:\\IN.ZIP");
        ASSERT_EQ(zip::GetZipError(), 0);
    }
    // Everything below the drive root except the archive.
    std::map<std::string, std::string> drive_tree() {
        auto tree = zip_test::tree_of(root());
        tree.erase("IN.ZIP");
        return tree;
    }
};

TEST_F(ZipExtractTest, NamesLoseTheirPathsUnlessOptionOneIsSet) {
    const std::vector<HandEntry> entries = {
        hand_entry("SUB/DIR/FILE.TXT", "f"), hand_entry("/ROOT.TXT", "r"),
        hand_entry("C:/X.TXT", "x"), hand_entry("../UP.TXT", "u"),
        hand_entry("MiXed/CaSe.TxT", "m")};
    open(entries);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(drive_tree(), (std::map<std::string, std::string>{{"WORK", "<dir>"},
                                                                {"WORK/FILE.TXT", "f"},
                                                                {"WORK/ROOT.TXT", "r"},
                                                                {"WORK/X.TXT", "x"},
                                                                {"WORK/UP.TXT", "u"},
                                                                {"WORK/CaSe.TxT", "m"}}));
    fs::remove_all(host("WORK"));
    fs::create_directory(host("WORK"));
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(drive_tree(), (std::map<std::string, std::string>{{"WORK", "<dir>"},
                                                                {"WORK/SUB", "<dir>"},
                                                                {"WORK/SUB/DIR", "<dir>"},
                                                                {"WORK/SUB/DIR/FILE.TXT", "f"},
                                                                {"WORK/ROOT.TXT", "r"},
                                                                {"WORK/X.TXT", "x"},
                                                                {"WORK/UP.TXT", "u"},
                                                                {"WORK/MiXed", "<dir>"},
                                                                {"WORK/MiXed/CaSe.TxT", "m"}}));
}

// Entries that fill more folders than the layer keeps listings and open
// folders for, a file per folder in turn, give the tree that the same
// entries one folder after the other give; a twin in another case is
// refused in every folder, however long ago its folder was last looked at.
TEST_F(ZipExtractTest, FoldersFilledInTurnGiveTheTreeOfFoldersFilledOneByOne) {
    constexpr int kFolders = 300;
    constexpr int kFiles = 3;
    auto name = [](int folder, int file) {
        return "Dir" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt";
    };
    auto bytes = [](int folder, int file) {
        return std::to_string(folder) + "." + std::to_string(file);
    };
    std::vector<HandEntry> in_turn, one_by_one;
    for (int file = 0; file < kFiles; ++file) {
        for (int folder = 0; folder < kFolders; ++folder) {
            in_turn.push_back(hand_entry(name(folder, file), bytes(folder, file)));
        }
    }
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFiles; ++file) {
            one_by_one.push_back(hand_entry(name(folder, file), bytes(folder, file)));
        }
    }
    // The twins come last, in turn, each in another case than its file.
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string twin = "DIR" + std::to_string(folder) + "/F1.TXT";
        in_turn.push_back(hand_entry(twin, "twin"));
        one_by_one.push_back(hand_entry(twin, "twin"));
    }
    std::map<std::string, std::string> trees[2];
    for (int order = 0; order < 2; ++order) {
        fs::remove_all(host("WORK"));
        fs::create_directory(host("WORK"));
        open(order == 0 ? in_turn : one_by_one);
        zip::SetZipOption(zip::kZipKeepDirectories);
        zip::SetAfterExtractHook(record_after);
        g_events.clear();
        zip::ExtractZipEntries({});
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::CloseZipArchive();
        int refused = 0;
        for (const std::string& event : g_events) {
            if (event.find("\\F1.TXT ") != std::string::npos &&
                event.substr(event.rfind(' ') + 1) == std::to_string(zip::kZipCannotCreate)) {
                ++refused;
            }
        }
        EXPECT_EQ(refused, kFolders) << (order == 0 ? "in turn" : "one by one") << ", last "
                                     << (g_events.empty() ? "" : g_events.back());
        trees[order] = drive_tree();
    }
    EXPECT_EQ(trees[0].size(), 1u + kFolders * (1u + kFiles));
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_EQ(trees[0]["WORK/Dir299/f1.txt"], "299.1");
}

TEST_F(ZipExtractTest, RefusedEntriesLeaveNoFileAndTheHookDecidesWhetherToGoOn) {
    HandEntry tokenized = hand_entry("TOKEN.DAT", "t");
    tokenized.method = 7;
    HandEntry method9 = hand_entry("NINE.DAT", "9");
    method9.method = 9;
    HandEntry newer = hand_entry("NEWER.DAT", "n");
    newer.version_needed = 21;
    HandEntry crypt = hand_entry("CRYPT.DAT", "c");
    crypt.flags = 1;
    HandEntry ok = hand_entry("OK.DAT", "fine", 8);
    open({tokenized, method9, newer, crypt, ok});

    zip::SetZipActionHook(record_action);
    zip::SetAfterExtractHook(record_after);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"action 7 TOKEN.DAT", "after TOKEN.DAT 19960",
                                                  "action 9 NINE.DAT", "after NINE.DAT 19960",
                                                  "action 0 NEWER.DAT", "after NEWER.DAT 19960",
                                                  "action 0 CRYPT.DAT", "after CRYPT.DAT 19961",
                                                  "action 8 OK.DAT", "after OK.DAT 0"}));
    EXPECT_EQ(drive_tree(),
              (std::map<std::string, std::string>{{"WORK", "<dir>"}, {"WORK/OK.DAT", "fine"}}));

    // Without an after-extract hook the first failure ends the extraction.
    fs::remove(host("WORK/OK.DAT"));
    zip::SetAfterExtractHook(nullptr);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), zip::kZipUnsupported);
    EXPECT_FALSE(fs::exists(host("WORK/OK.DAT")));
}

TEST_F(ZipExtractTest, VersionTwentyIsExtracted) {
    HandEntry e = hand_entry("V20.TXT", "twenty", 8);
    e.version_needed = 20;
    open({e});
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(zip_test::read_host(host("WORK/V20.TXT")), "twenty");
}

// A file whose CRC-32 differs from its entry's never takes its name.
TEST_F(ZipExtractTest, CrcMismatchLeavesNoFile) {
    HandEntry e = hand_entry("BAD.TXT", std::string(20000, 'q'), 8);
    e.crc = zip_test::crc_of(e.data) ^ 1;
    open({e});
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), zip::kZipCrcMismatch);
    EXPECT_EQ(drive_tree(), (std::map<std::string, std::string>{{"WORK", "<dir>"}}));
}

TEST_F(ZipExtractTest, ProgressReportsEachBlockAndCanStopAnEntry) {
    const std::string big(2 * 8193 + 1, 'b');
    open({hand_entry("DEFL.TXT", big, 8), hand_entry("EMPTY.TXT", ""),
          hand_entry("STORE.TXT", std::string(10000, 's'))});
    zip::SetZipProgressHook(record_progress);
    zip::ExtractZipEntries({});
    ASSERT_EQ(zip::GetZipError(), 0);
    const std::int32_t n = static_cast<std::int32_t>(big.size());
    EXPECT_EQ(g_progress, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {8193, n},
                              {16386, n},
                              {n, n},  // deflated: per 8193 bytes
                              {0, 0},  // an empty stored entry: once
                              {4096, 10000},
                              {8192, 10000},
                              {10000, 10000}}));  // stored: per 4096

    // A false answer stops the entry with 2926 and removes its partial file;
    // without an after-extract hook nothing further is extracted.
    fs::remove_all(host("WORK"));
    fs::create_directory(host("WORK"));
    g_progress.clear();
    g_progress_answer_false_at = 0;
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), zip::kZipProgressCancel);
    EXPECT_EQ(g_progress.size(), 1u);
    EXPECT_EQ(drive_tree(), (std::map<std::string, std::string>{{"WORK", "<dir>"}}));
}

TEST_F(ZipExtractTest, StoredCopyStopsAfterItsFirstBlockWhenTold) {
    open({hand_entry("STORE.TXT", std::string(10000, 's'))});
    zip::SetZipProgressHook(record_progress);
    g_progress_answer_false_at = 0;
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), zip::kZipProgressCancel);
    EXPECT_EQ(g_progress, (std::vector<std::pair<std::int32_t, std::int32_t>>{{4096, 10000}}));
    EXPECT_FALSE(fs::exists(host("WORK/STORE.TXT")));
}

TEST_F(ZipExtractTest, SelectHookThatDeclinesEverythingWritesNothing) {
    open({hand_entry("A.TXT", "a"), hand_entry("B.TXT", "b")});
    zip::SetSelectEntryHook([](const zip::ZipCentralRecord&, std::string_view target) {
        g_events.push_back("select " + std::string(target));
        return false;
    });
    zip::SetZipActionHook(record_action);
    zip::SetZipOption(zip::kZipReadComments);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"select A.TXT", "select B.TXT"}));
    EXPECT_EQ(drive_tree(), (std::map<std::string, std::string>{{"WORK", "<dir>"}}));
    EXPECT_TRUE(zip::IsZipOptionSet(zip::kZipReadComments));  // put back after reading
}

TEST_F(ZipExtractTest, SpecsSelectEntriesAndDatesAreSet) {
    HandEntry a = hand_entry("A.TXT", "a");
    a.date = 0x4A21;  // 2017-01-01
    a.time = 0x5C2E;  // 11:33:28
    open({a, hand_entry("B.EXE", "b")});
    zip::FileSpecList specs;
    ASSERT_TRUE(zip::AddFileSpec("*.TXT", specs));
    zip::ExtractZipEntries(specs);
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(drive_tree(),
              (std::map<std::string, std::string>{{"WORK", "<dir>"}, {"WORK/A.TXT", "a"}}));
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    ASSERT_EQ(platform::get_file_date_time("T:\\WORK\\A.TXT", date, time), 0);
    EXPECT_EQ(date, a.date);
    EXPECT_EQ(time, a.time);
}

// Entry stamps are local time: in a zone with daylight saving, files dated
// on both sides of a change (and in the hour the autumn change repeats)
// come out at the moment mktime gives their stamp, and read back as it.
TEST_F(ZipExtractTest, DatesAcrossADaylightSavingChange) {
    const char* saved = std::getenv("TZ");
    const std::string saved_tz = saved ? saved : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    struct Stamp {
        const char* name;
        int month, day, hour, minute;
    };
    const Stamp stamps[] = {
        {"WINTER.TXT", 3, 27, 23, 58},  {"BEFORE.TXT", 3, 28, 1, 58},  {"AFTER.TXT", 3, 28, 3, 0},
        {"SUMMER.TXT", 7, 1, 12, 0},    {"AUTUMN.TXT", 10, 31, 2, 30}, {"LATE.TXT", 10, 31, 3, 30},
        {"NOVEMBER.TXT", 11, 2, 8, 44},
    };
    std::vector<HandEntry> entries;
    for (const Stamp& s : stamps) {
        HandEntry e = hand_entry(s.name, s.name);
        e.date = static_cast<std::uint16_t>(((2021 - 1980) << 9) | (s.month << 5) | s.day);
        e.time = static_cast<std::uint16_t>((s.hour << 11) | (s.minute << 5));
        entries.push_back(e);
    }
    open(entries);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        std::tm tm{};
        tm.tm_year = 2021 - 1900;
        tm.tm_mon = stamps[i].month - 1;
        tm.tm_mday = stamps[i].day;
        tm.tm_hour = stamps[i].hour;
        tm.tm_min = stamps[i].minute;
        tm.tm_isdst = -1;
        const std::time_t expected = std::mktime(&tm);
        struct stat st {};
        ASSERT_EQ(stat(host("WORK/" + entries[i].name).c_str(), &st), 0);
        if (stamps[i].month != 10 || stamps[i].hour != 2) {
            EXPECT_EQ(st.st_mtime, expected);
        }
        std::uint16_t date = 0, time = 0;
        ASSERT_EQ(platform::get_file_date_time("T:\\WORK\\" + entries[i].name, date, time), 0);
        EXPECT_EQ(date, entries[i].date);
        EXPECT_EQ(time, entries[i].time);
    }
    if (saved) {
        setenv("TZ", saved_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// The archive is read through a window of 128 KiB: headers and data that
// straddle its edges and entries larger than it read as they would byte by
// byte.
TEST_F(ZipExtractTest, EntriesAcrossTheReadWindowComeOutWhole) {
    std::vector<HandEntry> entries;
    std::map<std::string, std::string> expected = {{"WORK", "<dir>"}};
    std::uint32_t seed = 7;
    auto bytes = [&](std::size_t n) {
        std::string out(n, '\0');
        for (char& c : out) {
            seed = seed * 1103515245 + 12345;
            c = static_cast<char>('a' + (seed >> 16) % 7);
        }
        return out;
    };
    // Sizes chosen so that headers fall on and near the window's edges.
    const std::size_t sizes[] = {131072 - 30 - 6, 1, 70000, 300000, 0, 131000, 65536, 5};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        entries.push_back(hand_entry(name, bytes(sizes[i]), i % 2 ? 8 : 0));
        expected["WORK/" + name] = entries.back().data;
    }
    open(entries);
    zip::ExtractZipEntries(zip::FileSpecList{});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(drive_tree(), expected);
}

// The directory is read in pieces, twice: a fault far past the first piece
// is found by the first walk, before any entry is written, and a sound
// directory of many pieces extracts every entry.
TEST_F(ZipExtractTest, AFaultAnywhereInALongDirectoryStopsExtractionBeforeAnyFile) {
    std::vector<HandEntry> entries;
    std::map<std::string, std::string> expected = {{"WORK", "<dir>"}};
    for (int i = 0; i < 2500; ++i) {
        const std::string name = "F" + std::to_string(i) + std::string(i % 61, 'n') + ".TXT";
        entries.push_back(hand_entry(name, std::to_string(i), i % 2 ? 8 : 0));
        entries.back().comment = std::string(static_cast<std::size_t>(i % 40), 'c');
        expected["WORK/" + name] = entries.back().data;
    }
    const std::string sound = build_archive(entries);
    // The last central header's signature made unknown.
    std::string damaged = sound;
    damaged[damaged.rfind(std::string("PK\x01\x02", 4)) + 3] = 9;
    ASSERT_GT(sound.size() - sound.find(std::string("PK\x01\x02", 4)), 3u * 65536u);

    zip_test::write_host(host("IN.ZIP"), damaged);
    zip::OpenZipArchive("T:\\IN.ZIP");
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::ExtractZipEntries(zip::FileSpecList{});
    EXPECT_EQ(zip::GetZipError(), zip::kZipBadRecord);
    EXPECT_EQ(drive_tree(), (std::map<std::string, std::string>{{"WORK", "<dir>"}}));
    zip::CloseZipArchive();

    zip_test::write_host(host("IN.ZIP"), sound);
    zip::OpenZipArchive("T:\\IN.ZIP");
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::ExtractZipEntries(zip::FileSpecList{});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(drive_tree(), expected);
}

TEST_F(ZipExtractTest, DirectoryEntriesCannotBeCreatedAsFiles) {
    open({hand_entry("SUB/", ""), hand_entry("SUB/IN.TXT", "in")});
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::SetAfterExtractHook(record_after);
    zip::ExtractZipEntries({});
    EXPECT_EQ(g_events, (std::vector<std::string>{"after SUB\\ 19963", "after SUB\\IN.TXT 0"}));
    EXPECT_EQ(zip_test::read_host(host("WORK/SUB/IN.TXT")), "in");
}

// An output file is never created through a symbolic link, whether the link
// is the file itself or a directory on the way to it.
TEST_F(ZipExtractTest, NeverWritesThroughSymbolicLinks) {
    fs::create_directory(host("OUTSIDE"));
    zip_test::write_host(host("OUTSIDE/victim.txt"), "untouched");
    fs::create_directory_symlink(host("OUTSIDE"), host("WORK/linkdir"));
    fs::create_symlink(host("OUTSIDE/victim.txt"), host("WORK/victim.txt"));
    open({hand_entry("linkdir/new.txt", "evil"), hand_entry("victim.txt", "evil"),
          hand_entry("linkdir/victim.txt", "evil"), hand_entry("safe.txt", "ok")});
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::SetAfterExtractHook(record_after);
    zip::ExtractZipEntries({});
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"after linkdir\\new.txt 19963", "after victim.txt 19963",
                                        "after linkdir\\victim.txt 19963", "after safe.txt 0"}));
    EXPECT_EQ(zip_test::tree_of(host("OUTSIDE")),
              (std::map<std::string, std::string>{{"victim.txt", "untouched"}}));
    EXPECT_TRUE(fs::is_symlink(host("WORK/victim.txt")));
}

// Archives keep DOS attributes only: an unpacked file whose content is a
// program (the launcher's own test: an ELF header or a "#!" line) gets
// execute permission wherever it has read permission, under the umask, so
// that it runs from its own path; other files get none. A program that
// replaces a file without the bit gets it too; one that fails its CRC is
// not there at all.
TEST_F(ZipExtractTest, ProgramsGetExecuteBitsAsTheirReadBitsAllow) {
    struct Case {
        const char* name;
        std::string data;
        bool program;
    };
    const std::vector<Case> cases = {
        {"ELF.BIN",
         std::string("\x7f"
                     "ELF\2\1\1",
                     7) +
             std::string(300, '\0'),
         true},
        {"RUN.SH", "#!/bin/sh\necho hi\n", true},
        {"SHORT", "#!", true},
        {"DATA.TXT", "plain text\n", false},
        {"HASH.TXT", "# a comment\n", false},
        {"ALMOST",
         std::string("\x7f"
                     "EL",
                     3),
         false},
        {"EMPTY", "", false},
    };
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(027)}) {
        SCOPED_TRACE(mask);
        const mode_t saved = umask(mask);
        fs::remove_all(host("WORK"));
        fs::create_directory(host("WORK"));
        // A program already on disk without its bit is replaced.
        zip_test::write_host(host("WORK/RUN.SH"), "old");
        chmod(host("WORK/RUN.SH").c_str(), 0644 & ~mask);
        std::vector<HandEntry> entries;
        for (const Case& c : cases) entries.push_back(hand_entry(c.name, c.data, 8));
        HandEntry broken = hand_entry("BROKEN.BIN", cases[0].data, 8);
        broken.crc = zip_test::crc_of(broken.data) ^ 1;
        entries.push_back(broken);
        open(entries);
        zip::SetAfterExtractHook(record_after);
        zip::ExtractZipEntries({});
        umask(saved);
        const mode_t file_mode = 0666 & ~mask;
        for (const Case& c : cases) {
            struct stat st {};
            ASSERT_EQ(stat(host(std::string("WORK/") + c.name).c_str(), &st), 0) << c.name;
            const mode_t want = c.program ? file_mode | ((file_mode & 0444) >> 2) : file_mode;
            EXPECT_EQ(st.st_mode & 0777, want) << c.name;
        }
        EXPECT_FALSE(fs::exists(host("WORK/BROKEN.BIN")));
    }
}

TEST_F(ZipExtractTest, ConsoleHooksReportEachEntry) {
    HandEntry bad_crc = hand_entry("BAD.TXT", "data", 8);
    bad_crc.crc = 0x12345678;
    HandEntry tokenized = hand_entry("TOKEN.DAT", "t");
    tokenized.method = 7;
    open({hand_entry("STORED.TXT", "s"), bad_crc, tokenized});
    zip::SetZipActionHook(zip::ShowZipAction);
    zip::SetAfterExtractHook(zip::ShowExtractResult);
    zip::SetZipProgressHook(zip::ShowZipPercent);
    zip::SetArchiveCommentHook(zip::ShowArchiveSearch);
    // On a terminal: standard output, one dot per block as the data goes.
    zip::detail::set_console_mode(zip::detail::ConsoleMode::terminal);
    testing::internal::CaptureStdout();
    zip::ExtractZipEntries({});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(zip::GetZipError(), 0);
    char crc_line[80];
    std::snprintf(crc_line, sizeof crc_line, "CRC error: Is %08X, should be 12345678\n",
                  zip_test::crc_of("data"));
    EXPECT_EQ(out, std::string("Searching T:\\IN.ZIP\n") + " Extracting: STORED.TXT  .\n" +
                       "  Inflating: BAD.TXT  ." + crc_line + "Unknown compression method used\n");

    // Anywhere else: standard error, whole lines without the dots, nothing on
    // standard output; names inside folders with "/" as the archive has them.
    open({hand_entry("SUB/IN.TXT", "in"), bad_crc});
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::detail::set_console_mode(zip::detail::ConsoleMode::lines);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    zip::ExtractZipEntries({});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(errors, std::string("Searching T:\\IN.ZIP\n") + " Extracting: SUB/IN.TXT\n" +
                          "  Inflating: BAD.TXT  " + crc_line);
}

TEST(ZipConsole, AddAndDeleteLines) {
    zip::ZipCentralRecord stored;
    stored.compressed_size = 10;
    stored.uncompressed_size = 10;
    zip::ZipCentralRecord deflated = stored;
    deflated.method = 8;
    deflated.compressed_size = 5;
    // The hooks on a state of the test's own, adding with method 8.
    zip::detail::ZipEngineState state;
    zip::detail::init_engine(state);
    state.MethodInUse = 8;
    // The same calls on a terminal (standard output, progress drawn with
    // backspaces) and elsewhere (standard error, each line as it finally stands).
    auto run = [&] {
        zip::detail::clear_option(state, zip::kZipUpdateDisplay | zip::kZipDeleteDisplay);
        EXPECT_TRUE(zip::detail::decide_add_or_update(state, "DIR\\TWELVE45.TXT", "", stored));
        zip::detail::set_option(state, zip::kZipUpdateDisplay);
        EXPECT_TRUE(zip::detail::show_zip_percent(state, 50, 100));
        EXPECT_TRUE(zip::detail::show_zip_percent(state, 50, 100));  // unchanged: nothing written
        EXPECT_TRUE(zip::ShowAddResult(deflated, "DIR\\TWELVE45.TXT", 0));
        EXPECT_TRUE(zip::detail::decide_add_or_update(state, "X", "", stored));
        EXPECT_TRUE(zip::ShowAddResult(stored, "X", 0));
        EXPECT_FALSE(zip::ShowAddResult(stored, "X", 101));
        zip::detail::set_option(state, zip::kZipDeleteDisplay);
        zip::detail::show_zip_action(state, 1, "SUB\\GONE.TXT");
    };
    zip::detail::set_console_mode(zip::detail::ConsoleMode::terminal);
    testing::internal::CaptureStdout();
    run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("  Adding: TWELVE45.TXT  deflating      ") + "\b\b\b\b 50%" +
                       "\b\b\b\b( 50%), done\n" + "  Adding: X             deflating      " +
                       std::string(15, '\b') + "storing    (100%), done\n" +
                       "Deleting: SUB/GONE.TXT\n");

    zip::detail::set_console_mode(zip::detail::ConsoleMode::lines);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(errors,
              "  Adding: TWELVE45.TXT  deflating  ( 50%), done\n"
              "  Adding: X             storing    (100%), done\n"
              "Deleting: SUB/GONE.TXT\n");
}

// The name's column is 12 characters as a terminal shows them, whatever
// their bytes: a UTF-8 name is padded by its characters, a byte that is no
// UTF-8 counts as one.
TEST(ZipConsole, TheNameColumnIsPaddedByCharacters) {
    zip::detail::ZipEngineState state;
    zip::detail::init_engine(state);
    state.MethodInUse = 8;
    zip::detail::set_console_mode(zip::detail::ConsoleMode::lines);
    const struct {
        const char* name;
        const char* column;
    } cases[] = {
        {"DIR\\caf\xc3\xa9.txt", "caf\xc3\xa9.txt    "},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt      "},
        {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae           "},
        {"bad\xff.txt", "bad\xff.txt    "},
        {"abcdefghijk\xc3\xa9", "abcdefghijk\xc3\xa9"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        zip::detail::show_add_or_update(state, c.name, false);
        zip::detail::console_end_line();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("  Adding: ") + c.column + "  deflating\n")
            << c.name;
    }
}

}  // namespace
