// An extraction whose files are made ahead on other processors gives what
// one thread gives: the same hook calls in the same order, the same
// progress reports, the same error, and the same tree down to each file's
// mode and date. That holds with damaged entries among sound ones, names
// that exist or twin another, an extraction stopped by its hook or its
// progress hook, and a folder swapped for another one, or for a link,
// while files for it were being made ahead.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compress_ahead.h"
#include "extract_ahead.h"
#include "zip/zip.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using zip_test::build_archive;
using zip_test::crc_of;
using zip_test::hand_entry;
using zip_test::HandEntry;

constexpr int kEntries = 1300;  // more than one batch of the directory
constexpr int kPerFolder = 260;
constexpr int kBig = 400;  // an entry of many output steps

std::string entry_name(int i) {
    return "D" + std::to_string(i / kPerFolder) + "/F" + std::to_string(i) + ".TXT";
}

std::vector<HandEntry> entries() {
    std::vector<HandEntry> all;
    for (int i = 0; i < kEntries; ++i) {
        std::string text;
        for (int line = 0; line < 5 + i % 40; ++line) {
            text += "entry " + std::to_string(i) + " line " + std::to_string(line * 31 % 97) + "\n";
        }
        if (i % 50 == 7) text.clear();
        if (i % 60 == 9) text = "#!/bin/sh\necho " + std::to_string(i) + "\n";
        if (i == kBig) {
            for (int n = 0; n < 30000; ++n) text += std::to_string(n * 7919 % 10007) + " ";
        }
        HandEntry e = hand_entry(entry_name(i), text, i % 3 == 0 ? 0 : 8);
        e.date = static_cast<std::uint16_t>(0x5A21 + i % 28);
        e.time = static_cast<std::uint16_t>(i * 37 % 0xBF7D);
        if (i % 97 == 5) e.crc = crc_of("another text");  // the CRC-32 lies
        if (i % 89 == 3) e.method = 7;                     // a method the engine lacks
        all.push_back(e);
    }
    // Names of one DOS file: the second cannot be made.
    all.insert(all.begin() + 900, hand_entry("D3/TWIN.TXT", "first"));
    all.insert(all.begin() + 905, hand_entry("D3/twin.TXT", "second"));
    return all;
}

// What the hooks saw, in order, and when they end the extraction.
std::vector<std::string> g_events;
std::string g_root;
std::string g_stop_after;             // the after hook ends the extraction here
bool g_cancel_big = false;            // the progress hook cancels the big entry
std::string g_swap_at;                // its folder becomes another folder here
std::string g_link_at;                // its folder becomes a link here

void swap_folder(const std::string& target, bool link) {
    const std::string folder = g_root + "/WORK/" + target.substr(0, target.find('\\'));
    fs::rename(folder, folder + ".OLD");
    if (link) {
        fs::create_directory_symlink(folder + ".OLD", folder);
    } else {
        fs::create_directory(folder);
    }
}

bool on_select(const zip::ZipCentralRecord&, std::string_view target) {
    g_events.push_back("select " + std::string(target));
    if (target == g_swap_at) swap_folder(std::string(target), false);
    if (target == g_link_at) swap_folder(std::string(target), true);
    return true;
}
void on_action(std::uint8_t method, std::string_view target) {
    g_events.push_back("action " + std::to_string(method) + " " + std::string(target));
}
bool on_progress(std::int32_t done, std::int32_t total) {
    g_events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    return !(g_cancel_big && total > 100000 && done > 3 * 8193);
}
bool on_after(const zip::ZipCentralRecord&, std::string_view target, std::uint16_t error) {
    g_events.push_back("after " + std::string(target) + " " + std::to_string(error));
    return target != g_stop_after;
}

struct Outcome {
    std::vector<std::string> events;
    std::uint16_t error = 0;
    // Every path below the drive root: "<dir>", "<link>", or the file's
    // bytes, permission bits and date.
    std::map<std::string, std::string> tree;
};

class ParallelExtract : public zip_test::ZipDriveTest {
  protected:
    void TearDown() override {
        zip::detail::set_compress_threads(0);
        g_stop_after.clear();
        g_cancel_big = false;
        g_swap_at.clear();
        g_link_at.clear();
        zip_test::ZipDriveTest::TearDown();
    }

    Outcome extract(unsigned threads) {
        zip::detail::set_compress_threads(threads);
        fs::remove_all(host("WORK"));
        for (const char* folder : {"D0.OLD", "D1.OLD", "D2.OLD", "D3.OLD", "D4.OLD"}) {
            fs::remove_all(host(std::string("WORK/") + folder));
        }
        // A name that holds a file already is replaced.
        fs::create_directories(host("WORK/D4"));
        zip_test::write_host(host("WORK/D4/F1100.TXT"), "old");
        fs::last_write_time(host("WORK/D4/F1100.TXT"), fs::file_time_type{});
        g_root = root();
        g_events.clear();
        EXPECT_EQ(platform::change_directory("T:\\WORK"), 0);
        zip::OpenZipArchive("T:\\IN.ZIP");
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::SetZipOption(zip::kZipKeepDirectories);
        zip::SetSelectEntryHook(on_select);
        zip::SetZipActionHook(on_action);
        zip::SetZipProgressHook(on_progress);
        zip::SetAfterExtractHook(on_after);
        zip::ExtractZipEntries({});
        Outcome out;
        out.error = zip::GetZipError();
        out.events = g_events;
        zip::CloseZipArchive();
        EXPECT_EQ(platform::change_directory("T:\\"), 0);
        for (const auto& e : fs::recursive_directory_iterator(host("WORK"))) {
            const std::string rel = e.path().lexically_relative(root()).generic_string();
            struct stat st {};
            EXPECT_EQ(lstat(e.path().c_str(), &st), 0);
            if (S_ISLNK(st.st_mode)) {
                out.tree[rel] = "<link>";
            } else if (S_ISDIR(st.st_mode)) {
                out.tree[rel] = "<dir>";
            } else {
                out.tree[rel] = zip_test::read_host(e.path().string()) + "|" +
                                std::to_string(st.st_mode & 07777) + "|" +
                                std::to_string(st.st_mtime);
            }
        }
        return out;
    }
};

TEST_F(ParallelExtract, FilesMadeAheadGiveWhatOneThreadGives) {
    zip_test::write_host(host("IN.ZIP"), build_archive(entries()));
    struct Case {
        const char* what;
        std::string stop_after;
        bool cancel_big;
        std::string swap_at;
        std::string link_at;
    };
    const std::vector<Case> cases = {
        {"every entry", "", false, "", ""},
        {"the after hook stops the extraction", "D2\\F700.TXT", false, "", ""},
        {"the progress hook cancels a large entry", "", true, "", ""},
        {"a folder becomes another folder", "", false, "D1\\F300.TXT", ""},
        {"a folder becomes a link", "", false, "", "D3\\F800.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_stop_after = c.stop_after;
        g_cancel_big = c.cancel_big;
        g_swap_at = c.swap_at;
        g_link_at = c.link_at;
        const Outcome alone = extract(1);
        // The reference itself shows what the case is about.
        ASSERT_GT(alone.tree.size(), 10u);
        EXPECT_EQ(alone.tree.at("WORK/D4/F1100.TXT").substr(0, 4) == "old|", !c.stop_after.empty());
        EXPECT_EQ(alone.tree.count("WORK/D3/twin.TXT"), 0u);
        if (!c.swap_at.empty()) {
            EXPECT_EQ(alone.tree.count("WORK/D1.OLD/F299.TXT"), 1u);
        }
        if (!c.link_at.empty()) {
            EXPECT_EQ(alone.tree.at("WORK/D3"), "<link>");
        }
        const std::size_t made_before = zip::detail::entries_made_ahead();
        const Outcome ahead = extract(4);
        EXPECT_GT(zip::detail::entries_made_ahead(), made_before + 100);
        EXPECT_EQ(ahead.error, alone.error);
        EXPECT_EQ(ahead.events, alone.events);
        EXPECT_EQ(ahead.tree, alone.tree);
    }
}

// Entries that go to one folder after another are made in their turns:
// no worker and no descriptor for a folder whose next entry is elsewhere.
TEST_F(ParallelExtract, FoldersFilledInTurnAreMadeInTheirTurns) {
    std::vector<HandEntry> in_turn;
    for (int file = 0; file < 20; ++file) {
        for (int folder = 0; folder < 30; ++folder) {
            in_turn.push_back(hand_entry("D" + std::to_string(folder) + "/F" +
                                             std::to_string(file) + ".TXT",
                                         std::to_string(folder * file), 8));
        }
    }
    zip_test::write_host(host("IN.ZIP"), build_archive(in_turn));
    const Outcome alone = extract(1);
    EXPECT_EQ(alone.error, 0);
    const std::size_t made_before = zip::detail::entries_made_ahead();
    const Outcome ahead = extract(4);
    EXPECT_EQ(zip::detail::entries_made_ahead(), made_before);
    EXPECT_EQ(ahead.events, alone.events);
    EXPECT_EQ(ahead.tree, alone.tree);
}

}  // namespace
