// What the engine tells of the bytes it read. Stored bytes recognised
// without decoding: the extraction takes the CRC-32 of exactly the
// compressed bytes it decoded, and the entry test takes an entry unread only
// when a caller vouches for those very bytes, still refusing entries whose
// data overlaps. Files added: each one's identity as adding found it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "zip_test_support.h"

namespace {

using zip_test::build_archive;
using zip_test::crc_of;
using zip_test::deflate_raw;
using zip_test::hand_entry;
using zip_test::HandEntry;
namespace fs = std::filesystem;

// What the after-extract hook saw: the name, and the stored CRC-32 when the
// engine gave one.
struct Seen {
    std::string name;
    bool given;
    std::uint32_t crc;
};
std::vector<Seen> g_seen;

bool note_stored(const zip::ZipCentralRecord&, std::string_view name, std::uint16_t error) {
    std::uint32_t crc = 0;
    const bool given = error == 0 && zip::LastEntryStoredCrc(crc);
    g_seen.push_back({std::string(name), given, crc});
    return true;
}

// The stored CRC-32 a caller vouches for in the entry tests below.
std::uint32_t g_vouched = 0;
bool vouched(const zip::ZipCentralRecord&, std::uint32_t stored_crc) {
    return stored_crc == g_vouched;
}
bool anything(const zip::ZipCentralRecord&, std::uint32_t) {
    return true;
}

class ReadOnceTest : public zip_test::ZipDriveTest {
  protected:
    void SetUp() override {
        zip_test::ZipDriveTest::SetUp();
        g_seen.clear();
        fs::create_directory(host("WORK"));
        ASSERT_EQ(platform::change_directory("T:\\WORK"), 0);
    }
    // Opens the archive and reads its records in directory order.
    std::vector<zip::ZipCentralRecord> open(const std::vector<HandEntry>& entries) {
        zip_test::write_host(host("IN.ZIP"), build_archive(entries));
        zip::OpenZipArchive("T:\\IN.ZIP");
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::FileSpecList all;
        zip::InitFileSpecList(all);
        zip::ZipDirectory directory;
        zip::ReadZipDirectory(directory, all);
        std::vector<zip::ZipCentralRecord> records;
        for (const zip::ZipDirectoryEntry& e : directory.entries) records.push_back(e.record);
        zip::FreeZipDirectory(directory);
        return records;
    }
};

TEST_F(ReadOnceTest, ExtractionGivesTheCrcOfTheBytesItDecodedOnlyWhenAsked) {
    const std::string text(5000, 't');
    const std::vector<HandEntry> entries = {hand_entry("STORED.TXT", "plain bytes"),
                                            hand_entry("PACKED.TXT", text, 8),
                                            hand_entry("EMPTY.TXT", "")};
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        g_seen.clear();
        open(entries);
        zip::SetAfterExtractHook(note_stored);
        zip::NoteStoredCrcs(asked);
        zip::ExtractZipEntries({});
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::CloseZipArchive();
        ASSERT_EQ(g_seen.size(), 3u);
        const std::uint32_t want[] = {crc_of("plain bytes"), crc_of(deflate_raw(text)), crc_of("")};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g_seen[i].given, asked) << g_seen[i].name;
            if (asked) {
                EXPECT_EQ(g_seen[i].crc, want[i]) << g_seen[i].name;
            }
        }
        for (const char* name : {"STORED.TXT", "PACKED.TXT", "EMPTY.TXT"}) {
            fs::remove(host(std::string("WORK/") + name));
        }
    }
}

TEST_F(ReadOnceTest, OpeningAnArchiveStopsTheNoting) {
    open({hand_entry("A.TXT", "a")});
    zip::NoteStoredCrcs(true);
    zip::CloseZipArchive();
    open({hand_entry("A.TXT", "a")});
    zip::SetAfterExtractHook(note_stored);
    zip::ExtractZipEntries({});
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_FALSE(g_seen[0].given);
}

TEST_F(ReadOnceTest, AnEntryIsTakenUnreadOnlyForBytesVouchedFor) {
    // The record's CRC-32 is wrong, so decoding finds the entry damaged:
    // only an entry taken without decoding passes.
    HandEntry lying = hand_entry("LYING.TXT", "some data");
    lying.crc = crc_of("other data");
    const std::uint32_t stored = crc_of("some data");
    const struct {
        const char* what;
        zip::KnownStoredBytesProc known;
        std::uint32_t vouched;
        bool passes;
    } cases[] = {
        {"no caller's word", nullptr, 0, false},
        {"other bytes vouched for", vouched, stored ^ 1, false},
        {"these bytes vouched for", vouched, stored, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = open({lying});
        ASSERT_EQ(records.size(), 1u);
        g_vouched = c.vouched;
        const std::uint16_t error = zip::TestZipEntryUnlessKnown(records[0], c.known);
        EXPECT_EQ(error == 0, c.passes) << error;
        EXPECT_EQ(zip::GetZipError(), error);
        zip::CloseZipArchive();
    }
}

TEST_F(ReadOnceTest, EntriesThatOverlapAreRefusedEvenWhenVouchedFor) {
    // Two records share one local header and its data.
    HandEntry first = hand_entry("FIRST.TXT", "shared");
    HandEntry second = hand_entry("FIRST.TXT", "shared");
    second.local_offset = 0;
    const auto records = open({first, second});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(zip::TestZipEntryUnlessKnown(records[0], anything), 0);
    EXPECT_NE(zip::TestZipEntryUnlessKnown(records[1], anything), 0);
}

// The identity each added file had, as the after-add hook was told it.
std::vector<std::pair<std::string, platform::FileIdentity>> g_added;
bool note_added(const zip::ZipCentralRecord&, std::string_view name, std::uint16_t error) {
    platform::FileIdentity identity;
    if (error == 0 && zip::LastAddedFileIdentity(identity)) {
        g_added.emplace_back(std::string(name), identity);
    }
    return true;
}

TEST_F(ReadOnceTest, AddingGivesEachFilesIdentityOnlyWhenAsked) {
    zip_test::write_host(host("WORK/ONE.TXT"), "one");
    zip_test::write_host(host("WORK/TWO.TXT"), std::string(70000, '2'));
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        g_added.clear();
        fs::remove(host("OUT.ZIP"));
        zip::CreateZipArchive("T:\\OUT.ZIP");
        ASSERT_EQ(zip::GetZipError(), 0);
        zip::NoteSourceIdentities(asked);
        zip::SetAfterAddHook(note_added);
        zip::FileSpecList specs;
        zip::InitFileSpecList(specs);
        ASSERT_TRUE(zip::AddFileSpec("*.*", specs));
        zip::AddToZipArchive(specs);
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::FreeFileSpecList(specs);
        zip::CloseZipArchive();
        if (!asked) {
            EXPECT_TRUE(g_added.empty());
            continue;
        }
        ASSERT_EQ(g_added.size(), 2u);
        for (const auto& [name, identity] : g_added) {
            platform::DosFile file;
            ASSERT_EQ(platform::open_file(name, platform::OpenMode::read, file), 0) << name;
            platform::FileIdentity now;
            ASSERT_EQ(file.identity(now), 0);
            EXPECT_TRUE(now.same_as(identity)) << name;
        }
        EXPECT_EQ(g_added[1].second.size, 70000u);
    }
}

}  // namespace
