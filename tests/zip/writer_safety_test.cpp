// Nothing is lost under faults: entries copied unchanged keep what their
// data depends on, the archive's name always holds a whole archive (a kill
// at any moment, a file-size limit), read-only archives are refused, a
// failed add leaves nothing it created, extraction never writes over the
// archive it reads nor through a hard link, and what cannot be stored whole
// (links, pipes, names DOS cannot hold or tell apart) is refused by name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_state.h"
#include "tree_files.h"
#include "zip/entry_walk.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using zip_test::build_archive;
using zip_test::hand_entry;
using zip_test::HandEntry;
using zip_test::have_program;
using zip_test::noise;
using zip_test::read_host;
using zip_test::run_quiet;
using zip_test::sh_quote;
using zip_test::text_bytes;
using zip_test::write_host;

std::vector<std::uint16_t> g_entry_errors;
bool collect_errors(const zip::ZipCentralRecord&, std::string_view, std::uint16_t error) {
    if (error != 0) g_entry_errors.push_back(error);
    return true;
}

class ZipSafety : public zip_test::ZipDriveTest {
  protected:
    void SetUp() override {
        ZipDriveTest::SetUp();
        g_entry_errors.clear();
    }
    std::uint16_t add_to(const std::string& archive, const std::vector<std::string>& patterns,
                         bool create) {
        if (create) {
            zip::CreateZipArchive(archive);
        } else {
            zip::OpenZipArchive(archive);
        }
        if (zip::GetZipError() != 0) return zip::GetZipError();
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        for (const std::string& p : patterns) EXPECT_TRUE(zip::AddFileSpec(p, specs));
        zip::AddToZipArchive(specs);
        const std::uint16_t error = zip::GetZipError();
        zip::CloseZipArchive();
        return error;
    }
    std::uint16_t delete_from(const std::string& archive, const std::string& name) {
        zip::OpenZipArchive(archive);
        if (zip::GetZipError() != 0) return zip::GetZipError();
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        zip::AddPlainFileSpec(name, specs);
        zip::DeleteZipEntries(specs);
        const std::uint16_t error = zip::GetZipError();
        zip::CloseZipArchive();
        return error;
    }
    // Extracts everything into the current directory, going on after errors.
    std::uint16_t extract_all(const std::string& archive) {
        zip::OpenZipArchive(archive);
        if (zip::GetZipError() != 0) return zip::GetZipError();
        zip::SetZipOption(zip::kZipKeepDirectories);
        zip::SetAfterExtractHook(collect_errors);
        zip::FileSpecList all;
        zip::ExtractZipEntries(all);
        const std::uint16_t error = zip::GetZipError();
        zip::CloseZipArchive();
        return error;
    }
    std::set<std::string> names_in(const std::string& rel) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(host(rel))) names.insert(e.path().filename());
        return names;
    }
};

// ---- Entries copied unchanged ---------------------------------------------------

// Two entries: a.txt deflated with a data descriptor (flag bit 3; its local
// header holds zeros, the descriptor after the data the CRC and sizes), then
// b.txt stored.
std::string archive_with_descriptor(const std::string& data, bool signature) {
    using zip_test::put16;
    using zip_test::put32;
    const std::string packed = zip_test::deflate_raw(data);
    const std::uint32_t crc = zip_test::crc_of(data);
    const std::string b_data = "second entry\n";
    auto header = [](std::string& s, std::uint16_t flags, std::uint16_t method, std::uint32_t c,
                     std::uint32_t csize, std::uint32_t usize, std::size_t name_length) {
        put16(s, 20);
        put16(s, flags);
        put16(s, method);
        put16(s, 0x6000);
        put16(s, 0x5A21);
        put32(s, c);
        put32(s, csize);
        put32(s, usize);
        put16(s, static_cast<std::uint32_t>(name_length));
        put16(s, 0);
    };
    std::string out("PK\x03\x04", 4);
    header(out, 8, 8, 0, 0, 0, 5);
    out += "a.txt" + packed;
    if (signature) out += std::string("PK\x07\x08", 4);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    const auto b_offset = static_cast<std::uint32_t>(out.size());
    out += std::string("PK\x03\x04", 4);
    header(out, 0, 0, zip_test::crc_of(b_data), b_data.size(), b_data.size(), 5);
    out += "b.txt" + b_data;

    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    std::string central;
    auto central_record = [&](std::uint16_t flags, std::uint16_t method, std::uint32_t c,
                              std::uint32_t csize, std::uint32_t usize, std::uint32_t offset,
                              const std::string& name) {
        central += std::string("PK\x01\x02", 4);
        put16(central, 20);
        header(central, flags, method, c, csize, usize, name.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x20);
        put32(central, offset);
        central += name;
    };
    central_record(8, 8, crc, packed.size(), data.size(), 0, "a.txt");
    central_record(0, 0, zip_test::crc_of(b_data), b_data.size(), b_data.size(), b_offset, "b.txt");
    out += central;
    out += std::string("PK\x05\x06", 4);
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

TEST_F(ZipSafety, CopiedEntriesKeepTheirDescriptorAndFlags) {
    for (bool signature : {true, false}) {
        const std::string data = text_bytes(3000, 1);
        write_host(host("D.ZIP"), archive_with_descriptor(data, signature));
        if (have_program("unzip")) {
            ASSERT_EQ(run_quiet("unzip -tq " + sh_quote(host("D.ZIP"))), 0) << signature;
        }
        ASSERT_EQ(delete_from("T:\\D.ZIP", "b.txt"), 0) << signature;
        const std::string after = read_host(host("D.ZIP"));
        // The flags still carry bit 3 and the descriptor follows the data.
        EXPECT_EQ(static_cast<std::uint8_t>(after[6]) & 0x08, 0x08) << signature;
        const std::size_t descriptor_at = 30 + 5 + zip_test::deflate_raw(data).size();
        if (signature) {
            EXPECT_EQ(after.substr(descriptor_at, 4), std::string("PK\x07\x08", 4));
        }
        if (have_program("unzip")) {
            EXPECT_EQ(run_quiet("unzip -tq " + sh_quote(host("D.ZIP"))), 0) << signature;
        }
        fs::create_directories(host("OUT"));
        ASSERT_EQ(platform::change_directory("T:\\OUT"), 0);
        EXPECT_EQ(extract_all("T:\\D.ZIP"), 0);
        EXPECT_EQ(read_host(host("OUT/a.txt")), data);
        ASSERT_EQ(platform::change_directory("T:\\"), 0);
        fs::remove_all(host("OUT"));
    }
}

TEST_F(ZipSafety, EncryptedEntriesStillOpenWithTheirPasswordAfterEveryRewrite) {
    if (!have_program("zip") || !have_program("unzip")) GTEST_SKIP() << "Info-ZIP not installed";
    write_host(host("SRC/secret.txt"), text_bytes(5000, 2));
    write_host(host("SRC/other.txt"), text_bytes(700, 3));
    ASSERT_EQ(run_quiet("cd " + sh_quote(host("SRC")) + " && zip -q -P pass1 " +
                        sh_quote(host("E.ZIP")) + " secret.txt other.txt"),
              0);
    const std::string test = "unzip -tq -P pass1 " + sh_quote(host("E.ZIP"));
    ASSERT_EQ(run_quiet(test), 0);
    write_host(host("NEW/plain.txt"), "added later\n");
    ASSERT_EQ(add_to("T:\\E.ZIP", {"NEW\\*.*"}, false), 0);
    EXPECT_EQ(run_quiet(test), 0);
    zip::OpenZipArchive("T:\\E.ZIP");
    zip::FreshenZipArchive();
    EXPECT_EQ(zip::GetZipError(), 0);
    zip::CloseZipArchive();
    EXPECT_EQ(run_quiet(test), 0);
    ASSERT_EQ(delete_from("T:\\E.ZIP", "other.txt"), 0);
    EXPECT_EQ(run_quiet(test), 0);
    fs::create_directories(host("X"));
    ASSERT_EQ(
        run_quiet("unzip -q -P pass1 -d " + sh_quote(host("X")) + " " + sh_quote(host("E.ZIP"))),
        0);
    EXPECT_EQ(read_host(host("X/secret.txt")), text_bytes(5000, 2));
}

// ---- The archive's name --------------------------------------------------------------

TEST_F(ZipSafety, ReadOnlyArchiveIsRefusedUntouched) {
    write_host(host("A/one.txt"), "one\n");
    ASSERT_EQ(add_to("T:\\R.ZIP", {"A\\*.*"}, true), 0);
    fs::permissions(host("R.ZIP"), fs::perms::owner_read | fs::perms::group_read);
    const std::string before = read_host(host("R.ZIP"));
    write_host(host("B/two.txt"), "two\n");
    const auto files_before = names_in("");

    EXPECT_EQ(add_to("T:\\R.ZIP", {"B\\*.*"}, false), platform::kDosAccessDenied);
    EXPECT_EQ(delete_from("T:\\R.ZIP", "A\\one.txt"), platform::kDosAccessDenied);
    EXPECT_EQ(read_host(host("R.ZIP")), before);
    EXPECT_EQ(names_in(""), files_before);
    EXPECT_EQ(fs::status(host("R.ZIP")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(ZipSafety, RewriteKeepsTheArchivesPermissions) {
    write_host(host("A/one.txt"), "one\n");
    ASSERT_EQ(add_to("T:\\P.ZIP", {"A\\*.*"}, true), 0);
    fs::permissions(host("P.ZIP"), fs::perms::owner_read | fs::perms::owner_write);
    write_host(host("B/two.txt"), "two\n");
    ASSERT_EQ(add_to("T:\\P.ZIP", {"B\\*.*"}, false), 0);
    EXPECT_EQ(fs::status(host("P.ZIP")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ZipSafety, FailedAddToANewArchiveLeavesNothingAndTheNextAddWorks) {
    write_host(host("A/one.txt"), "one\n");
    EXPECT_EQ(add_to("T:\\N.ZIP", {"A\\NOTHING*"}, true), zip::kZipNoMatch);
    EXPECT_FALSE(fs::exists(host("N.ZIP")));
    EXPECT_EQ(names_in(""), (std::set<std::string>{"A"}));
    EXPECT_EQ(add_to("T:\\N.ZIP", {"A\\*.*"}, true), 0);
    EXPECT_EQ(names_in(""), (std::set<std::string>{"A", "N.ZIP"}));
}

// Runs ziptool add in a child and kills it after the given delay.
void add_and_kill(const std::string& archive, const std::string& dir, int delay_us) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(zip_test::kZiptool.c_str(), "ziptool", "add", "-m", "deflate", archive.c_str(),
              dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST_F(ZipSafety, KilledRewriteLeavesAWholeArchiveUnderItsName) {
    // An archive of some size, then a tree whose add takes a while.
    write_host(host("OLD/base.bin"), noise(400000, 1));
    ASSERT_EQ(add_to("T:\\K.ZIP", {"OLD\\*.*"}, true), 0);
    for (int i = 0; i < 40; ++i) {
        write_host(host("NEW/f" + std::to_string(i) + ".txt"), text_bytes(60000, i));
    }
    const std::string before = read_host(host("K.ZIP"));
    // Each kill lands at another moment: early, in the middle, near the end.
    std::mt19937 rng(7);
    int killed_mid_way = 0;
    for (int trial = 0; trial < 10; ++trial) {
        write_host(host("K.ZIP"), before);
        add_and_kill(host("K.ZIP"), host("NEW"), 2000 + static_cast<int>(rng() % 60000));
        // Whatever the moment, the name holds a whole archive: the old one or
        // the new one, every entry sound.
        const std::string after = read_host(host("K.ZIP"));
        if (after == before) ++killed_mid_way;
        zip::OpenZipArchive("T:\\K.ZIP");
        ASSERT_EQ(zip::GetZipError(), 0) << trial;
        zip::ZipDirectory directory;
        zip::FileSpecList all;
        zip::ReadZipDirectory(directory, all);
        ASSERT_EQ(zip::GetZipError(), 0) << trial;
        for (const auto& entry : directory.entries) {
            std::uint32_t crc = 0;
            EXPECT_EQ(zip::detail::test_entry(entry.record, crc), 0) << trial << " " << entry.name;
        }
        EXPECT_TRUE(directory.count() == 1 || directory.count() == 41) << trial;
        zip::CloseZipArchive();
        // A stray new archive of a killed run may remain beside it; it is
        // never the archive, and the next rewrite here removes it.
        std::set<std::string> names;
        for (const std::string& name : names_in(""))
            if (name.size() != 12 || name.substr(8) != ".!!!") names.insert(name);
        EXPECT_EQ(names, (std::set<std::string>{"K.ZIP", "OLD", "NEW"})) << trial;
    }
    EXPECT_GT(killed_mid_way, 0);
    ASSERT_EQ(add_to("T:\\K.ZIP", {"NEW\\*.*"}, false), 0);
    EXPECT_EQ(names_in(""), (std::set<std::string>{"K.ZIP", "OLD", "NEW"}));
}

TEST_F(ZipSafety, AKillBeforeTheNewArchiveIsMarkedLeavesNothingBehind) {
    // The new archive carries the mark that lets a later sweep take it once
    // its run is dead. Killed at the very call that marks it, the run must
    // leave no file: an unmarked one would stay for good beside the archive.
    if (!have_program("strace")) GTEST_SKIP() << "strace is not on this machine";
    write_host(host("OLD/base.bin"), noise(20000, 4));
    ASSERT_EQ(add_to("T:\\M.ZIP", {"OLD\\*.*"}, true), 0);
    write_host(host("NEW/new.txt"), text_bytes(3000, 5));
    const std::string before = read_host(host("M.ZIP"));
    run_quiet("strace -f -o /dev/null -e inject=fsetxattr:signal=KILL:when=1 " +
              zip_test::kZiptool + " add " + sh_quote(host("M.ZIP")) + " " + sh_quote(host("NEW")));
    EXPECT_EQ(read_host(host("M.ZIP")), before);
    EXPECT_EQ(names_in(""), (std::set<std::string>{"M.ZIP", "OLD", "NEW"}));
}

TEST_F(ZipSafety, FileSizeLimitIsAWriteErrorAndTheArchiveStays) {
    write_host(host("OLD/base.bin"), noise(100000, 2));
    ASSERT_EQ(add_to("T:\\L.ZIP", {"OLD\\*.*"}, true), 0);
    write_host(host("NEW/big.bin"), noise(400000, 3));
    const std::string before = read_host(host("L.ZIP"));
    // A limit of 300 KB: the new archive cannot be written whole. The tool
    // must fail with an exit code, not die of the limit's signal.
    const int code =
        zip_test::run("ulimit -f 300 && " + zip_test::kZiptool + " add " + sh_quote(host("L.ZIP")) +
                      " " + sh_quote(host("NEW")) + " 2>/dev/null");
    EXPECT_GT(code, 0);
    EXPECT_LT(code, 128);
    EXPECT_EQ(read_host(host("L.ZIP")), before);
    EXPECT_EQ(names_in(""), (std::set<std::string>{"L.ZIP", "OLD", "NEW"}));
}

// ---- Extraction ---------------------------------------------------------------------

TEST_F(ZipSafety, ExtractionNeverWritesOverTheArchiveItReads) {
    // The archive lies in the target folder and holds an entry of its name.
    fs::create_directories(host("W"));
    write_host(host("W/SELF.ZIP"), build_archive({hand_entry("first.txt", "1\n"),
                                                  hand_entry("self.zip", "not an archive\n"),
                                                  hand_entry("last.txt", "3\n")}));
    const std::string before = read_host(host("W/SELF.ZIP"));
    ASSERT_EQ(platform::change_directory("T:\\W"), 0);
    EXPECT_EQ(extract_all("T:\\W\\SELF.ZIP"), 0);
    EXPECT_EQ(g_entry_errors, (std::vector<std::uint16_t>{zip::kZipCannotCreate}));
    EXPECT_EQ(read_host(host("W/SELF.ZIP")), before);
    EXPECT_EQ(read_host(host("W/first.txt")), "1\n");
    EXPECT_EQ(read_host(host("W/last.txt")), "3\n");
}

TEST_F(ZipSafety, ExtractionReplacesAFileRatherThanWritingThroughIt) {
    write_host(host("OUTSIDE.TXT"), "must stay\n");
    fs::create_directories(host("W"));
    fs::create_hard_link(host("OUTSIDE.TXT"), host("W/linked.txt"));
    write_host(host("W/exec.sh"), "old\n");
    fs::permissions(host("W/exec.sh"), fs::perms::owner_all);
    write_host(host("IN.ZIP"), build_archive({hand_entry("linked.txt", "new contents\n"),
                                              hand_entry("exec.sh", "new script\n")}));
    ASSERT_EQ(platform::change_directory("T:\\W"), 0);
    EXPECT_EQ(extract_all("T:\\IN.ZIP"), 0);
    EXPECT_TRUE(g_entry_errors.empty());
    EXPECT_EQ(read_host(host("OUTSIDE.TXT")), "must stay\n");
    EXPECT_EQ(read_host(host("W/linked.txt")), "new contents\n");
    EXPECT_EQ(read_host(host("W/exec.sh")), "new script\n");
    EXPECT_EQ(fs::status(host("W/exec.sh")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(names_in("W"), (std::set<std::string>{"linked.txt", "exec.sh"}));
}

TEST_F(ZipSafety, FailedEntryLeavesTheFileItWouldReplace) {
    fs::create_directories(host("W"));
    write_host(host("W/keep.txt"), "the old file\n");
    HandEntry bad = hand_entry("keep.txt", text_bytes(5000), 8);
    std::string packed = zip_test::deflate_raw(bad.data);
    packed.resize(packed.size() / 2);  // cut short: the stream cannot end
    bad.compressed = packed;
    write_host(host("IN.ZIP"), build_archive({bad}));
    ASSERT_EQ(platform::change_directory("T:\\W"), 0);
    extract_all("T:\\IN.ZIP");
    EXPECT_EQ(g_entry_errors.size(), 1u);
    EXPECT_EQ(read_host(host("W/keep.txt")), "the old file\n");
    EXPECT_EQ(names_in("W"), (std::set<std::string>{"keep.txt"}));
}

// What the name of the entry being written holds while its data is
// written: looked at from the progress hook, block by block.
std::string g_watched;  // host path of the target
std::string g_watched_before;
bool g_watched_existed = false;
int g_watch_looks = 0;
int g_watch_wrong = 0;
int g_stop_at_block = -1;  // the hook answers false at this block
bool watch_name(std::int32_t, std::int32_t) {
    struct stat st;
    const bool exists = lstat(g_watched.c_str(), &st) == 0;
    if (exists != g_watched_existed || (exists && read_host(g_watched) != g_watched_before)) {
        ++g_watch_wrong;
    }
    return g_watch_looks++ != g_stop_at_block;
}

// An entry takes its name only once it is whole and its CRC-32 matched:
// while it is written the name holds the old file or nothing, and after any
// failure (data cut short, a CRC-32 that differs, a stop from the progress
// hook) it still does, exactly as it was (same file, same bytes, same
// permissions), with nothing else left in the folder.
TEST_F(ZipSafety, NoFileTakesItsNameBeforeItIsWholeAndSound) {
    struct Case {
        const char* what;
        std::uint16_t error;
        bool old_file;
    };
    const Case kCases[] = {
        {"sound", 0, false},
        {"sound", 0, true},
        {"cut short", zip::kZipBadRecord, false},
        {"cut short", zip::kZipBadRecord, true},
        {"crc", zip::kZipCrcMismatch, false},
        {"crc", zip::kZipCrcMismatch, true},
        {"stopped", zip::kZipProgressCancel, false},
        {"stopped", zip::kZipProgressCancel, true},
    };
    const std::string data = text_bytes(1000000, 5);
    for (const Case& c : kCases) {
        const std::string what = c.what;
        SCOPED_TRACE(what + (c.old_file ? " over an old file" : " as a new file"));
        fs::remove_all(host("W"));
        fs::create_directories(host("W"));
        HandEntry e = hand_entry("keep.bin", data, 8);
        if (what == "cut short") {
            // The stream ends three quarters of the way: much of it is
            // written before the end is missed.
            std::string packed = zip_test::deflate_raw(data);
            packed.resize(packed.size() * 3 / 4);
            e.compressed = packed;
        }
        if (what == "crc") e.crc = zip_test::crc_of(data) ^ 0x80;
        write_host(host("IN.ZIP"), build_archive({e}));
        struct stat before {};
        if (c.old_file) {
            write_host(host("W/keep.bin"), "the old file\n");
            ASSERT_EQ(chmod(host("W/keep.bin").c_str(), 0640), 0);
            ASSERT_EQ(lstat(host("W/keep.bin").c_str(), &before), 0);
        }
        g_watched = host("W/keep.bin");
        g_watched_existed = c.old_file;
        g_watched_before = c.old_file ? "the old file\n" : "";
        g_watch_looks = 0;
        g_watch_wrong = 0;
        g_stop_at_block = what == "stopped" ? 2 : -1;
        g_entry_errors.clear();
        zip::SetZipProgressHook(watch_name);
        ASSERT_EQ(platform::change_directory("T:\\W"), 0);
        extract_all("T:\\IN.ZIP");
        zip::SetZipProgressHook(nullptr);
        ASSERT_EQ(platform::change_directory("T:\\"), 0);

        EXPECT_GT(g_watch_looks, 2);
        EXPECT_EQ(g_watch_wrong, 0);
        EXPECT_EQ(names_in("W"), c.error == 0 || c.old_file ? std::set<std::string>{"keep.bin"}
                                                            : std::set<std::string>{});
        if (c.error == 0) {
            EXPECT_TRUE(g_entry_errors.empty());
            EXPECT_EQ(read_host(host("W/keep.bin")), data);
            struct stat after {};
            ASSERT_EQ(lstat(host("W/keep.bin").c_str(), &after), 0);
            if (c.old_file) {
                EXPECT_EQ(after.st_mode & 0777, 0640u);
            }
        } else {
            EXPECT_EQ(g_entry_errors, (std::vector<std::uint16_t>{c.error}));
        }
        if (c.error != 0 && c.old_file) {
            struct stat after {};
            ASSERT_EQ(lstat(host("W/keep.bin").c_str(), &after), 0);
            EXPECT_EQ(read_host(host("W/keep.bin")), "the old file\n");
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
}

// Names that DOS reads as one file never write one file: the later entry
// fails ("cannot create") as a twin that differs in case does, and the
// first keeps what it wrote. DOS drops one trailing dot of a name part.
TEST_F(ZipSafety, NamesThatNameOneDosFileNeverShareAFile) {
    struct Case {
        const char* first;
        const char* second;
        const char* on_disk;  // the file the first made
    };
    const Case kCases[] = {
        {"README", "README.", "README"},
        {"README.", "readme", "README"},
        {"d/f.txt", "d./f.txt", "d/f.txt"},
        {"D./F.TXT", "d/f.TXT.", "D/F.TXT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        fs::remove_all(host("W"));
        fs::create_directories(host("W"));
        g_entry_errors.clear();
        write_host(host("IN.ZIP"),
                   build_archive({hand_entry(c.first, "first\n"), hand_entry(c.second, "second\n"),
                                  hand_entry("other", "3\n")}));
        ASSERT_EQ(platform::change_directory("T:\\W"), 0);
        EXPECT_EQ(extract_all("T:\\IN.ZIP"), 0);
        ASSERT_EQ(platform::change_directory("T:\\"), 0);
        EXPECT_EQ(g_entry_errors, (std::vector<std::uint16_t>{zip::kZipCannotCreate}));
        EXPECT_EQ(read_host(host(std::string("W/") + c.on_disk)), "first\n");
        EXPECT_EQ(zip_test::tree_of(host("W")).size(),
                  std::string(c.on_disk).find('/') == std::string::npos ? 2u : 3u);
    }
}

// The archive being written and the one being read are never added, under
// whatever name the search finds them: here a second drive letter for the
// archive's own folder.
TEST_F(ZipSafety, TheArchivesOwnFilesAreNeverAddedUnderAnotherDriveLetter) {
    setenv("TUVK_DRIVES", ("T=" + root() + ";U=" + root()).c_str(), 1);
    platform::reset_drive_map();
    ASSERT_EQ(platform::set_current_drive('T'), 0);
    ASSERT_EQ(platform::change_directory("T:\\"), 0);
    for (const bool work_name : {false, true}) {
        SCOPED_TRACE(work_name ? "a work archive" : "a named archive");
        for (const auto& e : fs::directory_iterator(root())) fs::remove_all(e.path());
        write_host(host("a.txt"), "a\n");
        write_host(host("b.txt"), "b\n");
        std::string archive = "U:\\NEW.ZIP";
        if (work_name) {
            archive = zip::CreateZipWorkArchive("U:\\");
        } else {
            zip::CreateZipArchive(archive);
        }
        ASSERT_EQ(zip::GetZipError(), 0);
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        ASSERT_TRUE(zip::AddFileSpec("*.*", specs));
        zip::AddToZipArchive(specs);
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::ZipDirectory directory;
        zip::ReadZipDirectory(directory, {});
        std::set<std::string> names;
        for (const zip::ZipDirectoryEntry& entry : directory.entries) names.insert(entry.name);
        zip::FreeZipDirectory(directory);
        zip::CloseZipArchive();
        EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
        // Packed once more, into the archive it is now.
        zip::OpenZipArchive(archive);
        ASSERT_EQ(zip::GetZipError(), 0);
        zip::AddToZipArchive(specs);
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::ReadZipDirectory(directory, {});
        names.clear();
        for (const zip::ZipDirectoryEntry& entry : directory.entries) names.insert(entry.name);
        zip::FreeZipDirectory(directory);
        zip::CloseZipArchive();
        zip::FreeFileSpecList(specs);
        EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
    }
}

TEST_F(ZipSafety, NamesThatDifferOnlyInCaseNeverShareAFile) {
    fs::create_directories(host("W"));
    write_host(host("IN.ZIP"),
               build_archive({hand_entry("Makefile", "first\n"), hand_entry("makefile", "second\n"),
                              hand_entry("other", "3\n")}));
    ASSERT_EQ(platform::change_directory("T:\\W"), 0);
    EXPECT_EQ(extract_all("T:\\IN.ZIP"), 0);
    EXPECT_EQ(g_entry_errors, (std::vector<std::uint16_t>{zip::kZipCannotCreate}));
    EXPECT_EQ(read_host(host("W/Makefile")), "first\n");
    EXPECT_EQ(names_in("W"), (std::set<std::string>{"Makefile", "other"}));
}

// Among thousands of names, and through folders named in another case, the
// later of two twins is refused wherever it lies in the directory; a file
// that was on the disk before is replaced by the one entry of its name,
// never taken for a twin.
TEST_F(ZipSafety, TwinsAmongManyNamesAreFoundWhereverTheyLie) {
    fs::create_directories(host("W"));
    write_host(host("W/before.txt"), "on the disk before\n");
    std::vector<HandEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        entries.push_back(hand_entry("f" + std::to_string(i) + ".txt", std::to_string(i)));
    }
    entries.insert(entries.begin() + 700, hand_entry("Sub/Name.txt", "first\n"));
    entries.push_back(hand_entry("BEFORE.TXT", "from the archive\n"));
    entries.push_back(hand_entry("F1999.TXT", "twin\n"));
    entries.push_back(hand_entry("SUB/name.TXT", "twin\n"));
    write_host(host("IN.ZIP"), build_archive(entries));
    ASSERT_EQ(platform::change_directory("T:\\W"), 0);
    EXPECT_EQ(extract_all("T:\\IN.ZIP"), 0);
    EXPECT_EQ(g_entry_errors, (std::vector<std::uint16_t>(2, zip::kZipCannotCreate)));
    EXPECT_EQ(read_host(host("W/before.txt")), "from the archive\n");
    EXPECT_EQ(read_host(host("W/f1999.txt")), "1999");
    EXPECT_EQ(read_host(host("W/Sub/Name.txt")), "first\n");
    EXPECT_EQ(names_in("W/Sub"), (std::set<std::string>{"Name.txt"}));
    EXPECT_EQ(names_in("W").size(), 2002u);
}

TEST_F(ZipSafety, OverlappingEntriesAreRefused) {
    // Three central records share the first entry's local header, and a
    // fourth claims data that runs over the next entry.
    const std::string big = text_bytes(20000);
    HandEntry a = hand_entry("a.txt", big, 8);
    HandEntry b = hand_entry("b.txt", big, 8);
    b.local_offset = 0;
    HandEntry c = hand_entry("c.txt", big, 8);
    c.local_offset = 0;
    HandEntry d = hand_entry("d.txt", "dddd\n");
    HandEntry e = hand_entry("e.txt", "eeee\n");
    e.compressed_size = 5 + 30 + 5 + 5;  // over its own data into nothing
    const std::string bytes = build_archive({a, b, c, d, e});
    write_host(host("O.ZIP"), bytes);
    fs::create_directories(host("W"));
    ASSERT_EQ(platform::change_directory("T:\\W"), 0);
    EXPECT_EQ(extract_all("T:\\O.ZIP"), 0);
    EXPECT_EQ(g_entry_errors, (std::vector<std::uint16_t>(3, zip::kZipBadRecord)));
    EXPECT_EQ(names_in("W"), (std::set<std::string>{"a.txt", "d.txt"}));
    // A rewrite would copy the shared data three times: refused, untouched.
    ASSERT_EQ(platform::change_directory("T:\\"), 0);
    EXPECT_EQ(delete_from("T:\\O.ZIP", "d.txt"), zip::kZipBadRecord);
    EXPECT_EQ(read_host(host("O.ZIP")), bytes);
}

// ---- What cannot be stored whole ------------------------------------------------------

struct OddMember {
    const char* what;
    std::uint16_t error;
    std::string name;  // as the engine names it
};

TEST_F(ZipSafety, OddTreeMembersAreRefusedByName) {
    const OddMember kCases[] = {
        {"case", zip::kZipNameClash, "TREE\\makefile"},
        {"colon", zip::kZipBadName, "TREE\\a:b.txt"},
        {"question", zip::kZipBadName, "TREE\\why?.txt"},
        {"backslash", zip::kZipBadName, "TREE\\back\\slash"},
        {"fifo", zip::kZipNotPlainFile, "TREE\\pipe"},
        {"socket", zip::kZipNotPlainFile, "TREE\\sock"},
        {"dangling", zip::kZipNotPlainFile, "TREE\\gone"},
        {"file link", zip::kZipNotPlainFile, "TREE\\passwd"},
        {"directory link", zip::kZipNotPlainFile, "TREE\\up"},
    };
    for (const OddMember& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(host("TREE"));
        fs::remove(host("NEW.ZIP"));
        write_host(host("TREE/Makefile"), "all:\n");
        write_host(host("TREE/plain.txt"), "plain\n");
        const std::string what = c.what;
        const std::string odd = host("TREE/" + c.name.substr(5));
        if (what == "case") write_host(host("TREE/makefile"), "other\n");
        if (what == "colon") write_host(host("TREE/a:b.txt"), "x\n");
        if (what == "question") write_host(host("TREE/why?.txt"), "x\n");
        if (what == "backslash") write_host(host("TREE/back\\slash"), "x\n");
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
        }
        if (what == "socket") {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const std::string path = host("TREE/sock");
            if (path.size() >= sizeof addr.sun_path) continue;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            close(fd);
        }
        if (what == "dangling") fs::create_symlink(host("nowhere"), odd);
        if (what == "file link") fs::create_symlink("/etc/passwd", odd);
        if (what == "directory link") fs::create_directory_symlink(root(), odd);

        // On a new archive: refused, named, nothing left behind.
        EXPECT_EQ(add_to("T:\\NEW.ZIP", {"TREE\\*.*"}, true), c.error);
        EXPECT_EQ(zip::GetZipErrorName(), c.name);
        EXPECT_FALSE(fs::exists(host("NEW.ZIP")));
    }
}

TEST_F(ZipSafety, FreshenRefusesAFileThatBecameALink) {
    write_host(host("a.txt"), "first\n");
    write_host(host("b.txt"), "second\n");
    ASSERT_EQ(add_to("T:\\F.ZIP", {"*.TXT"}, true), 0);
    const std::string before = read_host(host("F.ZIP"));
    fs::remove(host("b.txt"));
    fs::create_symlink("/etc/passwd", host("b.txt"));
    zip::OpenZipArchive("T:\\F.ZIP");
    zip::FreshenZipArchive();
    EXPECT_EQ(zip::GetZipError(), zip::kZipNotPlainFile);
    EXPECT_EQ(zip::GetZipErrorName(), "b.txt");
    zip::CloseZipArchive();
    EXPECT_EQ(read_host(host("F.ZIP")), before);
}

}  // namespace
