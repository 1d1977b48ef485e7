// Reading an archive back on every processor gives, entry by entry, what
// testing the entries one after the other gives: on an archive larger than
// one batch, with damaged entries of every kind among sound ones, with and
// without stored bytes vouched for, and when the walk is stopped by its
// visitor or by a damaged header.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compress_ahead.h"
#include "zip/entry_walk.h"
#include "zip_test_support.h"

namespace {

using zip_test::build_archive;
using zip_test::crc_of;
using zip_test::deflate_raw;
using zip_test::hand_entry;
using zip_test::HandEntry;

struct Outcome {
    std::string name;
    std::uint16_t result;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << o.name << ":" << o.result;
}

// The stored bytes a caller vouches for, by their CRC-32.
std::set<std::uint32_t> g_vouched;
bool vouched(const zip::ZipCentralRecord&, std::uint32_t stored_crc) {
    return g_vouched.count(stored_crc) != 0;
}

constexpr int kEntries = 2600;

// Entry i of the archive: most are sound, deflated or stored; the others are
// damaged in one way each, spread over the batches.
HandEntry entry(int i) {
    std::string text;
    for (int line = 0; line < 20 + i % 50; ++line) {
        text += "entry " + std::to_string(i) + " line " + std::to_string(line * i % 977) + "\n";
    }
    HandEntry e = hand_entry("D" + std::to_string(i % 7) + "/F" + std::to_string(i) + ".TXT",
                             text, i % 3 == 0 ? 0 : 8);
    if (i % 97 == 5) e.crc = crc_of("another text");          // the CRC-32 lies
    if (i % 101 == 7) {                                       // stored sizes that differ
        e.method = 0;
        e.uncompressed_size = static_cast<std::uint32_t>(text.size() + 1);
    }
    if (i % 89 == 3) e.method = 7;                            // a method the engine lacks
    if (i % 83 == 11) e.flags = 1;                            // encrypted
    if (i % 211 == 13) e.local_offset = 0;                    // the first entry's data again
    if (i % 127 == 17) {                                      // no deflate stream
        e.method = 8;
        e.compressed = std::string(300, '\xff');
    }
    if (i % 149 == 19) e.uncompressed_size = static_cast<std::uint32_t>(text.size() + 9);
    return e;
}

std::vector<HandEntry> entries() {
    std::vector<HandEntry> all;
    for (int i = 0; i < kEntries; ++i) all.push_back(entry(i));
    return all;
}

class ParallelReadBack : public zip_test::ZipDriveTest {
  protected:
    void TearDown() override {
        zip::detail::set_compress_threads(0);
        zip_test::ZipDriveTest::TearDown();
    }
    // Every entry tested one after the other during a plain walk; stop_after
    // ends the walk after that many entries.
    std::vector<Outcome> one_by_one(zip::KnownStoredBytesProc known, std::size_t stop_after,
                                    std::uint16_t& walk_error) {
        std::vector<Outcome> seen;
        zip::OpenZipArchive("T:\\IN.ZIP");
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::FileSpecList all;
        zip::InitFileSpecList(all);
        zip::detail::VisitZipDirectory(all, [&](const zip::ZipCentralRecord& record,
                                                std::string_view name) {
            seen.push_back({std::string(name), zip::TestZipEntryUnlessKnown(record, known)});
            return seen.size() < stop_after;
        });
        walk_error = zip::GetZipError();
        zip::CloseZipArchive();
        return seen;
    }
    std::vector<Outcome> batched(unsigned threads, zip::KnownStoredBytesProc known,
                                 std::size_t stop_after, std::uint16_t& walk_error) {
        zip::detail::set_compress_threads(threads);
        std::vector<Outcome> seen;
        zip::OpenZipArchive("T:\\IN.ZIP");
        EXPECT_EQ(zip::GetZipError(), 0);
        zip::FileSpecList all;
        zip::InitFileSpecList(all);
        zip::detail::VisitTestedEntries(all, known, [&](const zip::ZipCentralRecord&,
                                                        std::string_view name,
                                                        std::uint16_t result) {
            seen.push_back({std::string(name), result});
            return seen.size() < stop_after;
        });
        walk_error = zip::GetZipError();
        zip::CloseZipArchive();
        return seen;
    }
    void expect_same_as_one_by_one(zip::KnownStoredBytesProc known, std::size_t stop_after) {
        std::uint16_t want_error = 0;
        const std::vector<Outcome> want = one_by_one(known, stop_after, want_error);
        for (const unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            std::uint16_t error = 0;
            EXPECT_EQ(batched(threads, known, stop_after, error), want);
            EXPECT_EQ(error, want_error);
        }
    }
};

TEST_F(ParallelReadBack, EveryEntryGetsTheResultOfTestingOneAfterTheOther) {
    const std::vector<HandEntry> all = entries();
    zip_test::write_host(host("IN.ZIP"), build_archive(all));
    // The damaged entries whose CRC-32 lies pass when their bytes are vouched
    // for (every other one of them); nothing vouches for the rest.
    g_vouched.clear();
    for (int i = 5; i < kEntries; i += 97 * 2) {
        const HandEntry& e = all[static_cast<std::size_t>(i)];
        g_vouched.insert(crc_of(e.method == 8 ? deflate_raw(e.data) : e.data));
    }
    for (const zip::KnownStoredBytesProc known : {zip::KnownStoredBytesProc{nullptr}, vouched}) {
        SCOPED_TRACE(known == nullptr ? "nothing vouched for" : "some bytes vouched for");
        std::uint16_t error = 0;
        const std::vector<Outcome> want = one_by_one(known, kEntries, error);
        ASSERT_EQ(want.size(), static_cast<std::size_t>(kEntries));
        // The reference itself tells the damage apart from the sound.
        std::size_t failed = 0;
        for (const Outcome& o : want) failed += o.result != 0;
        EXPECT_GT(failed, 100u);
        EXPECT_LT(failed, 400u);
        EXPECT_EQ(want[5].result == 0, known != nullptr);
        EXPECT_NE(want[5 + 97].result, 0);
        EXPECT_EQ(want[1].result, 0);
        expect_same_as_one_by_one(known, kEntries);
    }
}

TEST_F(ParallelReadBack, AWalkEndsWhereItsVisitorOrADamagedHeaderEndsIt) {
    std::string bytes = build_archive(entries());
    zip_test::write_host(host("IN.ZIP"), bytes);
    {
        SCOPED_TRACE("the visitor stops in the second batch");
        expect_same_as_one_by_one(nullptr, 1500);
    }
    // The central header of entry 1700 loses its signature: the entries
    // before it are handed on, and the walk ends with the walk's error.
    std::size_t at = bytes.rfind(std::string("PK\x05\x06", 4));
    std::size_t header = bytes.size();
    for (int seen = 0; seen <= 1700; ++seen) {
        header = bytes.find(std::string("PK\x01\x02", 4), seen == 0 ? 0 : header + 4);
        ASSERT_LT(header, at);
    }
    bytes[header + 3] = '\x07';
    zip_test::write_host(host("IN.ZIP"), bytes);
    SCOPED_TRACE("a damaged central header");
    std::uint16_t error = 0;
    EXPECT_EQ(one_by_one(nullptr, kEntries, error).size(), 1700u);
    EXPECT_NE(error, 0);
    expect_same_as_one_by_one(nullptr, kEntries);
    // Stopped before the damaged header, in the batch that reaches it: the
    // walk never met it one entry at a time.
    SCOPED_TRACE("the visitor stops before the damaged header");
    EXPECT_EQ(one_by_one(nullptr, 1650, error).size(), 1650u);
    EXPECT_EQ(error, 0);
    expect_same_as_one_by_one(nullptr, 1650);
}

}  // namespace
