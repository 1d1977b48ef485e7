// An add whose files are compressed ahead on worker threads writes what one
// thread writes: the same archive byte for byte, the same hook calls in the
// same order, and on a failure in the middle the same error, the same file
// named and the archive left as it was. Each case runs the engine twice on
// one tree, with one thread and with eight, and compares everything the
// caller can see.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compress_ahead.h"
#include "tree_files.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using zip_test::let_files_settle;
using zip_test::noise;
using zip_test::read_host;
using zip_test::word_text;
using zip_test::write_host;

// Everything a caller sees of an add, in order.
std::vector<std::string> g_calls;
int g_progress_calls = 0;
int g_stop_at_progress = -1;  // the progress call (counted from 0) that answers false
std::function<void(std::string_view)> g_on_action;  // run at each action call

void record_action(std::uint8_t method, std::string_view name) {
    g_calls.push_back("action " + std::to_string(method) + " " + std::string(name));
    if (g_on_action) g_on_action(name);
}
bool record_progress(std::int32_t done, std::int32_t total) {
    g_calls.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    return g_progress_calls++ != g_stop_at_progress;
}
bool record_after_add(const zip::ZipCentralRecord& entry, std::string_view name,
                      std::uint16_t error) {
    g_calls.push_back("added " + std::string(name) + " " + std::to_string(entry.method) + " " +
                      std::to_string(entry.compressed_size) + " " + std::to_string(error));
    return false;
}

struct Outcome {
    std::uint16_t error = 0;
    std::string error_name;
    std::vector<std::string> calls;
    std::string archive;  // the archive's bytes afterwards
    bool operator==(const Outcome&) const = default;
};

class ParallelAdd : public zip_test::ZipDriveTest {
  protected:
    void TearDown() override {
        g_on_action = nullptr;
        zip::detail::set_compress_threads(0);
        ZipDriveTest::TearDown();
    }

    // Adds the tree "SRC" to the archive ARCHIVE.ZIP (made anew from
    // `before` when that is not empty, else a new archive) with a mode and
    // level, on `threads` threads; what the caller sees.
    Outcome add(unsigned threads, std::uint8_t mode, std::uint8_t level,
                const std::string& before = "") {
        zip::detail::set_compress_threads(threads);
        fs::remove(host("ARCHIVE.ZIP"));
        if (before.empty()) {
            zip::CreateZipArchive("T:\\ARCHIVE.ZIP");
        } else {
            write_host(host("ARCHIVE.ZIP"), before);
            zip::OpenZipArchive("T:\\ARCHIVE.ZIP");
        }
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::SetZipCompressionMode(mode);
        zip::SetDeflateLevel(level);
        zip::SetImplodeParameters(8, 16);
        zip::SetZipActionHook(record_action);
        zip::SetZipProgressHook(record_progress);
        zip::SetAfterAddHook(record_after_add);
        g_calls.clear();
        g_progress_calls = 0;
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        EXPECT_TRUE(zip::AddFileSpec("SRC\\*.*", specs));
        if (fs::exists(host("SRC/SUB"))) {
            EXPECT_TRUE(zip::AddFileSpec("SRC\\SUB\\*.*", specs));
        }
        if (fs::exists(host("SRC/SUB/DEEP"))) {
            EXPECT_TRUE(zip::AddFileSpec("SRC\\SUB\\DEEP\\*.*", specs));
        }
        zip::AddToZipArchive(specs);
        Outcome o;
        o.error = zip::GetZipError();
        o.error_name = std::string(zip::GetZipErrorName());
        zip::CloseZipArchive();
        o.calls = g_calls;
        o.archive = fs::exists(host("ARCHIVE.ZIP")) ? read_host(host("ARCHIVE.ZIP")) : "<none>";
        return o;
    }

    // Runs the add on one thread and on eight and expects the same outcome;
    // answers it.
    Outcome same_on_one_and_eight(std::uint8_t mode, std::uint8_t level,
                                  const std::string& before = "") {
        const Outcome one = add(1, mode, level, before);
        const std::size_t from_workers = zip::detail::entries_from_workers();
        const Outcome eight = add(8, mode, level, before);
        EXPECT_EQ(eight.error, one.error);
        EXPECT_EQ(eight.error_name, one.error_name);
        EXPECT_EQ(eight.calls, one.calls);
        EXPECT_TRUE(eight.archive == one.archive) << "archives differ";
        m_used_workers = zip::detail::entries_from_workers() > from_workers;
        return one;
    }

    bool m_used_workers = false;
};

TEST_F(ParallelAdd, EveryMethodOnEveryTreeWritesTheSameArchive) {
    struct Tree {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    };
    std::vector<Tree> trees;
    {
        Tree t{"empty files", {}};
        for (int i = 0; i < 20; ++i) t.files.emplace_back("SRC/E" + std::to_string(i), "");
        trees.push_back(t);
    }
    trees.push_back(
        {"one large file", {{"SRC/LARGE.DAT", word_text(700000, 1) + noise(200000, 2)}}});
    {
        Tree t{"many small", {}};
        for (int i = 0; i < 300; ++i) {
            const std::string dir = i % 3 == 0 ? "SRC/" : i % 3 == 1 ? "SRC/SUB/" : "SRC/SUB/DEEP/";
            t.files.emplace_back(dir + "F" + std::to_string(i) + ".TXT",
                                 i % 5 == 0 ? noise(i * 7, i) : word_text(i * 13 % 4000, i));
        }
        t.files.emplace_back("SRC/BIG.TXT", word_text(300000, 3));
        trees.push_back(t);
    }
    const struct {
        std::uint8_t mode, level;
    } methods[] = {{1, 5}, {2, 5}, {3, 5}, {4, 1}, {4, 6}, {0, 9}};
    for (const Tree& tree : trees) {
        fs::remove_all(host("SRC"));
        for (const auto& [name, bytes] : tree.files) write_host(host(name), bytes);
        let_files_settle();
        for (const auto& m : methods) {
            SCOPED_TRACE(std::string(tree.name) + ", mode " + std::to_string(m.mode) + " level " +
                         std::to_string(m.level));
            const Outcome o = same_on_one_and_eight(m.mode, m.level);
            EXPECT_EQ(o.error, 0);
            // Store needs no workers; every other method's entries come from them.
            EXPECT_EQ(m_used_workers, m.mode != 1 && tree.files.size() > 1);
        }
    }
}

// A refused file in the middle of the tree stops the add where one thread
// stops it, with the file named, though later files were already compressed.
TEST_F(ParallelAdd, ARefusedFileInTheMiddleStopsTheAddAsAlone) {
    for (int i = 0; i < 60; ++i)
        write_host(host("SRC/F" + std::to_string(100 + i)), word_text(5000, i));
    fs::remove(host("SRC/F130"));
    fs::create_symlink(host("SRC/F101"), host("SRC/F130"));
    let_files_settle();
    const std::string before = zip_test::build_archive({zip_test::hand_entry("old.txt", "old")});
    const Outcome o = same_on_one_and_eight(0, 6, before);
    EXPECT_EQ(o.error, zip::kZipNotPlainFile);
    EXPECT_EQ(o.archive, before);
    EXPECT_TRUE(m_used_workers);
}

// A progress hook that says stop part way, and a write that fails part way
// as on a full disk, end the add at the same call as alone.
TEST_F(ParallelAdd, AStopOrAFailedWriteInTheMiddleEndsTheAddAsAlone) {
    for (int i = 0; i < 40; ++i) {
        write_host(host("SRC/F" + std::to_string(100 + i)), word_text(40000, i) + noise(9000, i));
    }
    let_files_settle();
    const std::string before = zip_test::build_archive({zip_test::hand_entry("old.txt", "old")});

    g_stop_at_progress = 50;
    Outcome o = same_on_one_and_eight(4, 6, before);
    g_stop_at_progress = -1;
    EXPECT_EQ(o.error, zip::kZipProgressCancel);
    EXPECT_EQ(o.archive, before);

    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 300000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    o = same_on_one_and_eight(2, 5, before);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(o.error, zip::kZipWriteError);
    EXPECT_EQ(o.archive, before);
    EXPECT_TRUE(m_used_workers);
}

// A file changed after a worker read it is compressed again by the writer:
// the archive holds what the file holds when the writer reaches it.
TEST_F(ParallelAdd, AFileChangedAfterItWasReadAheadIsReadAgain) {
    for (int i = 0; i < 30; ++i)
        write_host(host("SRC/F" + std::to_string(100 + i)), word_text(20000, i));
    let_files_settle();
    // The first file's action changes the last file, which workers have read by then.
    static std::string s_last;
    s_last = host("SRC/F129");
    zip::detail::set_compress_threads(8);
    zip::CreateZipArchive("T:\\ARCHIVE.ZIP");
    zip::SetZipActionHook([](std::uint8_t, std::string_view name) {
        if (name.find("F100") != std::string_view::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            write_host(s_last, "changed while the add ran\n");
        }
    });
    zip::FileSpecList specs;
    zip::InitFileSpecList(specs);
    ASSERT_TRUE(zip::AddFileSpec("SRC\\*.*", specs));
    zip::AddToZipArchive(specs);
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    bool found = false;
    for (const zip::ZipDirectoryEntry& e : directory.entries) {
        if (e.name.find("F129") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(e.record.crc32, zip_test::crc_of("changed while the add ran\n"));
        EXPECT_EQ(e.record.uncompressed_size, 26u);
    }
    zip::FreeZipDirectory(directory);
    EXPECT_TRUE(found);
}

// The attribute byte a worker read with a file is its entry's only while
// the file is unchanged since the worker began reading: an attribute
// changed by a hook of the add after the workers read the file, before the
// writer reaches it, is the one its entry carries, as with one thread. The
// change is made by the first file's action, after a pause that lets the
// workers read the files ahead (either way the outcome must be one
// thread's).
TEST_F(ParallelAdd, AnAttributeChangedBeforeTheWriterReachesTheFileIsTheEntrysAsAlone) {
    const bool xattrs = [&] {
        write_host(host("PROBE"), "");
        const char bit = platform::kAttrArchive;
        return setxattr(host("PROBE").c_str(), "user.dos.attrib", &bit, 1, 0) == 0;
    }();
    const std::uint8_t start = xattrs ? platform::kAttrArchive : 0;
    const struct {
        const char* change;
        bool needs_xattrs;
        std::uint8_t attr;  // the changed file's entry's attributes
    } cases[] = {
        {"hidden set", true, platform::kAttrArchive | platform::kAttrHidden},
        {"archive bit cleared", true, 0},
        {"made read-only", false, static_cast<std::uint8_t>(start | platform::kAttrReadOnly)},
    };
    static std::string s_change;
    static std::string s_file;
    s_file = host("SRC/F139");
    g_on_action = [](std::string_view name) {
        if (name.find("F100") == std::string_view::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (s_change == "hidden set") {
            const char bits = platform::kAttrArchive | platform::kAttrHidden;
            ASSERT_EQ(setxattr(s_file.c_str(), "user.dos.attrib", &bits, 1, 0), 0);
        } else if (s_change == "archive bit cleared") {
            ASSERT_EQ(removexattr(s_file.c_str(), "user.dos.attrib"), 0);
        } else {
            ASSERT_EQ(chmod(s_file.c_str(), 0444), 0);
        }
    };
    // Both runs' files carry one time, so that their archives match.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        if (c.needs_xattrs && !xattrs) continue;
        SCOPED_TRACE(c.change);
        s_change = c.change;
        Outcome outcome[2];
        for (int run = 0; run < 2; ++run) {
            fs::remove_all(host("SRC"));
            for (int i = 0; i < 40; ++i) {
                const std::string file = host("SRC/F" + std::to_string(100 + i));
                write_host(file, word_text(20000, i));
                fs::last_write_time(file, stamp);
                if (xattrs) {
                    const char bit = platform::kAttrArchive;
                    ASSERT_EQ(setxattr(file.c_str(), "user.dos.attrib", &bit, 1, 0), 0);
                }
            }
            let_files_settle();
            const std::size_t from_workers = zip::detail::entries_from_workers();
            outcome[run] = add(run == 0 ? 1 : 8, 4, 6);
            if (run == 1) {
                EXPECT_GT(zip::detail::entries_from_workers(), from_workers);
            }
            zip::OpenZipArchive("T:\\ARCHIVE.ZIP");
            ASSERT_EQ(zip::GetZipError(), 0);
            zip::ZipDirectory directory;
            zip::ReadZipDirectory(directory, {});
            ASSERT_EQ(directory.entries.size(), 40u);
            for (const zip::ZipDirectoryEntry& e : directory.entries) {
                const bool changed = e.name.find("F139") != std::string::npos;
                EXPECT_EQ(e.record.external_attributes & 0xFFu,
                          static_cast<unsigned>(changed ? c.attr : start))
                    << e.name;
            }
            zip::FreeZipDirectory(directory);
            zip::CloseZipArchive();
            chmod(host("SRC/F139").c_str(), 0644);
        }
        EXPECT_EQ(outcome[0].error, 0);
        EXPECT_EQ(outcome[1], outcome[0]);
    }
}

// A file the listing gave as a regular file and that is changed before the
// add opens it is taken as its name stands then: refused as a link, a
// folder or a pipe (without waiting for a writer on the pipe), missing when
// removed, and found under its name in another case. The same outcome on
// one thread and on eight; the change is made by the first file's action,
// while the changed file lies beyond the files opened ahead.
TEST_F(ParallelAdd, AFileChangedAfterTheListingIsTakenAsItsNameStandsThen) {
    const struct {
        const char* change;
        std::uint16_t error;
    } cases[] = {
        {"link", zip::kZipNotPlainFile},
        {"folder", zip::kZipNotPlainFile},
        {"pipe", zip::kZipNotPlainFile},
        {"removed", platform::kDosFileNotFound},
        {"other case", 0},
    };
    static std::string s_change;
    static std::string s_root;
    s_root = host("SRC");
    g_on_action = [](std::string_view name) {
        if (name.find("F100") == std::string_view::npos) return;
        const std::string file = s_root + "/F199";
        if (s_change == "other case") {
            fs::rename(file, s_root + "/f199");
            return;
        }
        fs::remove(file);
        if (s_change == "link") fs::create_symlink(s_root + "/F101", file);
        if (s_change == "folder") fs::create_directory(file);
        if (s_change == "pipe") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
    };
    const std::string before = zip_test::build_archive({zip_test::hand_entry("old.txt", "old")});
    // Both runs' files carry one time, so that their archives match even
    // when the second run's files are written in a later second.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        s_change = c.change;
        Outcome outcome[2];
        for (int run = 0; run < 2; ++run) {
            fs::remove_all(host("SRC"));
            for (int i = 0; i < 120; ++i) {
                const std::string file = host("SRC/F" + std::to_string(100 + i));
                write_host(file, word_text(300, i));
                fs::last_write_time(file, stamp);
            }
            let_files_settle();
            outcome[run] = add(run == 0 ? 1 : 8, 4, 6, before);
        }
        EXPECT_EQ(outcome[0].error, c.error);
        EXPECT_EQ(outcome[1], outcome[0]);
        if (c.error != 0) {
            EXPECT_EQ(outcome[0].error_name, "SRC\\F199");
            EXPECT_EQ(outcome[0].archive, before);
        } else {
            EXPECT_NE(outcome[0].archive.find("F199"), std::string::npos);
        }
    }
}

}  // namespace
