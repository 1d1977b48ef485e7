// Opening, creating and closing archives; the end-record search; the
// directory read into memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine_state.h"
#include "zip/zip.h"
#include "zip_test_support.h"

namespace {

using zip_test::build_archive;
using zip_test::hand_entry;
using zip_test::HandEntry;

class ZipDirectoryTest : public zip_test::ZipDriveTest {
  protected:
    std::vector<std::string> names(const zip::ZipDirectory& directory) {
        std::vector<std::string> out;
        for (const auto& e : directory.entries) out.push_back(e.name);
        return out;
    }
    // Just after the end signature the engine finds in the archive T:\name,
    // found by opening it in a state of the test's own; -1 when refused.
    std::int32_t end_record_position(const std::string& name = "TEST.ZIP") {
        zip::detail::ZipEngineState state;
        zip::detail::init_engine(state);
        zip::detail::open_archive(state, "T:\\" + name);
        return state.ZipError == 0 ? state.EndRecordPosition : -1;
    }
};

TEST_F(ZipDirectoryTest, EmptyArchiveOpensButKeepsNoEntry) {
    const std::string bytes = build_archive({});
    ASSERT_EQ(bytes.size(), 22u);
    open_archive(bytes);
    ASSERT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(end_record_position(), 4);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    EXPECT_EQ(zip::GetZipError(), zip::kZipEmptyDirectory);
    EXPECT_EQ(directory.count(), 0);
}

// The end record is found behind comments of any length, also when its
// signature straddles two steps of the search, and the comment reaches the
// hook only under option 2.
TEST_F(ZipDirectoryTest, EndRecordIsFoundBehindCommentsOfAnyLength) {
    static std::string seen;
    static int calls = 0;
    for (std::size_t comment_length : {0u, 1u, 40u, 42u, 44u, 45u, 100u, 1000u, 65535u}) {
        std::string comment(comment_length, 'c');
        const std::string bytes = build_archive({hand_entry("A.TXT", "alpha")}, comment);
        zip::InitZipEngine();
        open_archive(bytes);
        ASSERT_EQ(zip::GetZipError(), 0) << comment_length;
        EXPECT_EQ(end_record_position(),
                  static_cast<std::int32_t>(bytes.size() - comment_length - 18));
        zip::SetArchiveCommentHook([](std::string_view, const std::uint8_t* c, std::uint16_t n) {
            ++calls;
            seen = c ? std::string(reinterpret_cast<const char*>(c), n) : "<none>";
        });
        calls = 0;
        zip::ZipDirectory directory;
        zip::ReadZipDirectory(directory, {});
        EXPECT_EQ(zip::GetZipError(), 0);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, "<none>");
        zip::FreeZipDirectory(directory);
        zip::SetZipOption(zip::kZipShowArchiveComment);
        zip::ReadZipDirectory(directory, {});
        EXPECT_EQ(seen, comment_length ? comment : "<none>");
        zip::CloseZipArchive();
    }
}

TEST_F(ZipDirectoryTest, WithinTheLastBytesTheEarlierSignatureWins) {
    // A comment that itself holds an end signature: the real record lies
    // lower in the same 64-byte window and is taken.
    const std::string comment = std::string("xx") + "PK\x05\x06" + std::string(10, 'z');
    open_archive(build_archive({hand_entry("A.TXT", "alpha")}, comment));
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(names(directory), std::vector<std::string>{"A.TXT"});
}

// The search reads the file backwards in large blocks; it must find the
// signature that a search stepping back 60 bytes at a time (seeing 60 new
// bytes and the 4 carried over, lowest occurrence per step) finds.
std::int64_t stepping_search(const std::string& f) {
    const std::int64_t size = static_cast<std::int64_t>(f.size());
    auto lowest = [&](std::int64_t from, const std::string& window) -> std::int64_t {
        const std::size_t at = window.find(std::string("PK\x05\x06", 4));
        return at == std::string::npos ? -1 : from + static_cast<std::int64_t>(at);
    };
    std::int64_t pos = std::max<std::int64_t>(size - 64, 0);
    std::string window = f.substr(static_cast<std::size_t>(pos), 64);
    std::int64_t found = lowest(pos, window);
    while (found < 0 && pos > 0) {
        const std::string carry = window.substr(0, 4);
        pos = std::max<std::int64_t>(pos - 60, 0);
        window = f.substr(static_cast<std::size_t>(pos), 60) + carry;
        found = lowest(pos, window);
    }
    return found;
}

TEST_F(ZipDirectoryTest, EndSignatureSearchAgreesWithSteppingSearch) {
    std::mt19937 rng(11);
    const std::string sig("PK\x05\x06", 4);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = 4 + rng() % (round < 200 ? 400 : 200000);
        std::string f(size, '\0');
        for (char& c : f) c = "PK\x05\x06xy"[rng() % 6];
        const int planted = static_cast<int>(rng() % 4);
        for (int i = 0; i < planted; ++i) f.replace(rng() % (size - 3), 4, sig);
        const std::int64_t expected = stepping_search(f);
        zip::InitZipEngine();
        open_archive(f);
        if (expected < 0) {
            EXPECT_EQ(zip::GetZipError(), zip::kZipNoEndRecord) << round;
        } else {
            EXPECT_EQ(end_record_position(), expected + 4) << round;
        }
        zip::CloseZipArchive();
    }
}

TEST_F(ZipDirectoryTest, FileWithoutEndRecordIsRefusedAndClosed) {
    std::string junk(300000, 'P');
    for (std::size_t i = 0; i < junk.size(); i += 7) junk[i] = 'K';
    open_archive(junk);
    EXPECT_EQ(zip::GetZipError(), zip::kZipNoEndRecord);
    EXPECT_FALSE(zip_test::held_open(host("TEST.ZIP")));
    open_archive("");
    EXPECT_EQ(zip::GetZipError(), zip::kZipNoEndRecord);
    zip::OpenZipArchive("T:\\MISSING.ZIP");
    EXPECT_EQ(zip::GetZipError(), platform::kDosFileNotFound);
}

TEST_F(ZipDirectoryTest, CreateAddsExtensionAndRefusesExistingFiles) {
    zip::detail::ZipEngineState state;
    zip::detail::init_engine(state);
    zip::detail::create_archive(state, "T:\\PROG");
    EXPECT_EQ(state.ZipError, 0);
    EXPECT_TRUE(std::filesystem::exists(host("PROG.ZIP")));
    EXPECT_TRUE(state.NewArchive);
    EXPECT_TRUE(zip_test::held_open(host("PROG.ZIP")));
    zip::detail::close_archive(state);
    EXPECT_FALSE(zip_test::held_open(host("PROG.ZIP")));
    zip::CreateZipArchive("T:\\PROG.ARC");
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_TRUE(std::filesystem::exists(host("PROG.ARC")));
    zip::CloseZipArchive();
    zip_test::write_host(host("OLD.ZIP"), "keep me");
    zip::CreateZipArchive("T:\\OLD.ZIP");
    EXPECT_EQ(zip::GetZipError(), zip::kZipArchiveExists);
    EXPECT_EQ(zip_test::read_host(host("OLD.ZIP")), "keep me");
}

TEST_F(ZipDirectoryTest, LongNamesExtrasAndCommentsAreReadOrPassedOver) {
    HandEntry first = hand_entry(std::string(200, 'd') + "/" + std::string(99, 'N') + ".txt", "1");
    first.central_extra = std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9);
    first.comment = "first comment";
    HandEntry second = hand_entry("Second.Txt", "2");
    open_archive(build_archive({first, second}));
    ASSERT_EQ(zip::GetZipError(), 0);

    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    ASSERT_EQ(zip::GetZipError(), 0);
    ASSERT_EQ(directory.count(), 2);
    EXPECT_EQ(names(directory), (std::vector<std::string>{first.name, "Second.Txt"}));
    EXPECT_EQ(directory.entries.front().name.size(), 304u);  // kept whole
    EXPECT_TRUE(directory.entries.front().extra.empty());
    EXPECT_TRUE(directory.entries.front().comment.empty());
    zip::FreeZipDirectory(directory);

    zip::SetZipOption(zip::kZipReadComments | zip::kZipKeepExtras);
    zip::ReadZipDirectory(directory, {});
    ASSERT_EQ(zip::GetZipError(), 0);
    const auto& entry = directory.entries.front();
    EXPECT_EQ(std::string(entry.extra.begin(), entry.extra.end()), first.central_extra);
    EXPECT_EQ(std::string(entry.comment.begin(), entry.comment.end()), first.comment);
}

// The directory is read from the archive in pieces of 64 KiB as it is
// walked: headers and signatures that straddle the pieces' edges, and
// headers longer than a piece (an extra field and a comment of 65535 bytes
// each), read as they would from the directory held whole; one cut short
// by the end of the file is a read error wherever it lies.
TEST_F(ZipDirectoryTest, DirectoryLongerThanOneReadIsWalkedWhole) {
    std::vector<HandEntry> entries;
    for (int i = 0; i < 3000; ++i) {
        HandEntry e = hand_entry("D" + std::to_string(i) + std::string(i % 97, 'x'), "");
        e.central_extra = std::string(static_cast<std::size_t>(i % 13), '\x07');
        e.comment = std::string(static_cast<std::size_t>(i % 5), 'c');
        if (i == 1500 || i == 2999) {
            e.central_extra = std::string(65535, 'e');
            e.comment = std::string(65535, 'm');
        }
        entries.push_back(e);
    }
    const std::string bytes = build_archive(entries);
    open_archive(bytes);
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::SetZipOption(zip::kZipReadComments | zip::kZipKeepExtras);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    ASSERT_EQ(zip::GetZipError(), 0);
    ASSERT_EQ(directory.count(), entries.size());
    std::size_t i = 0;
    for (const auto& entry : directory.entries) {
        EXPECT_EQ(entry.name, entries[i].name);
        EXPECT_EQ(std::string(entry.extra.begin(), entry.extra.end()), entries[i].central_extra)
            << i;
        EXPECT_EQ(std::string(entry.comment.begin(), entry.comment.end()), entries[i].comment) << i;
        ++i;
    }
    zip::CloseZipArchive();

    // Cut inside the long header in the middle of the directory, and inside
    // the last one: the end record stays, so only the walk finds the cut.
    // The cut header's extra field and comment are passed over (the options
    // are cleared), so it is kept and the walk fails at the next signature.
    const std::size_t end_record = bytes.size() - 22;
    const std::size_t middle = bytes.find(std::string(65535, 'e'));
    const std::pair<std::size_t, std::size_t> cuts[] = {{middle + 40000, 1501},
                                                        {end_record - 70000, 3000}};
    for (const auto& [cut, kept] : cuts) {
        const std::string shortened = bytes.substr(0, cut) + bytes.substr(end_record);
        zip::InitZipEngine();
        open_archive(shortened);
        ASSERT_EQ(zip::GetZipError(), 0);
        zip::FreeZipDirectory(directory);
        zip::ReadZipDirectory(directory, {});
        EXPECT_EQ(zip::GetZipError(), zip::kZipReadError) << cut;
        EXPECT_EQ(directory.count(), kept) << cut;
        zip::CloseZipArchive();
    }
}

TEST_F(ZipDirectoryTest, SpecsFilterTheDirectoryAndNoMatchIsAnError) {
    open_archive(build_archive(
        {hand_entry("A.TXT", "a"), hand_entry("sub/b.exe", "b"), hand_entry("C.TXT", "c")}));
    zip::ZipDirectory directory;
    zip::FileSpecList specs;
    ASSERT_TRUE(zip::AddFileSpec("*.TXT", specs));
    zip::ReadZipDirectory(directory, specs);
    EXPECT_EQ(zip::GetZipError(), 0);
    EXPECT_EQ(names(directory), (std::vector<std::string>{"A.TXT", "C.TXT"}));
    zip::FreeZipDirectory(directory);

    zip::FileSpecList nothing;
    ASSERT_TRUE(zip::AddFileSpec("*.COM", nothing));
    zip::ReadZipDirectory(directory, nothing);
    EXPECT_EQ(zip::GetZipError(), zip::kZipEmptyDirectory);
}

TEST_F(ZipDirectoryTest, UnknownRecordInTheDirectoryStopsWithEntriesKept) {
    std::string bytes = build_archive({hand_entry("A.TXT", "a"), hand_entry("B.TXT", "b")});
    // The second central header's signature becomes a local header's.
    const std::size_t second = bytes.rfind(std::string("PK\x01\x02", 4));
    bytes[second + 2] = 3;
    bytes[second + 3] = 4;
    open_archive(bytes);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    EXPECT_EQ(zip::GetZipError(), zip::kZipBadRecord);
    EXPECT_EQ(names(directory), std::vector<std::string>{"A.TXT"});
}

TEST_F(ZipDirectoryTest, RemovingEntriesKeepsTheListSound) {
    zip::ZipDirectory directory;
    zip::InitZipDirectory(directory);
    ASSERT_TRUE(zip::AppendDirectoryEntry(directory, {}, {}, {}, "ONLY"));
    zip::RemoveDirectoryEntry(directory, &directory.entries.front());
    EXPECT_EQ(directory.count(), 0);
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_TRUE(zip::AppendDirectoryEntry(directory, {}, {}, {}, name));
    }
    EXPECT_TRUE(directory.entries.back().selected);
    zip::ZipDirectoryEntry stranger;
    zip::RemoveDirectoryEntry(directory, &stranger);  // not in the list: nothing happens
    EXPECT_EQ(directory.count(), 3);
    zip::RemoveDirectoryEntry(directory, &directory.entries.front());
    EXPECT_EQ(directory.count(), 2);
    EXPECT_EQ(names(directory), (std::vector<std::string>{"B", "C"}));
}

// Sizes and offsets that the engine's signed 32-bit fields cannot hold, and
// more entries than an end record can count, are refused, never wrapped.
TEST_F(ZipDirectoryTest, SizesBeyondTwoGigabytesAndTooManyEntriesAreRefused) {
    for (int field = 0; field < 3; ++field) {
        HandEntry e = hand_entry("BIG.DAT", "x");
        if (field == 0) e.compressed_size = 0x80000000u;
        if (field == 1) e.uncompressed_size = 0xFFFFFFFFu;
        if (field == 2) e.local_offset = 0x80000000u;
        zip::InitZipEngine();
        open_archive(build_archive({e}));
        ASSERT_EQ(zip::GetZipError(), 0);
        zip::ZipDirectory directory;
        zip::ReadZipDirectory(directory, {});
        EXPECT_EQ(zip::GetZipError(), zip::kZipTooLarge) << field;
        zip::CloseZipArchive();
    }

    // 65536 central headers (their local headers are never looked at).
    std::string central;
    const std::size_t count = 65536;
    for (std::size_t i = 0; i < count; ++i) {
        central += std::string("PK\x01\x02", 4) + std::string(24, '\0');
        zip_test::put16(central, 1);  // name length
        central += std::string(16, '\0') + "n";
    }
    std::string bytes = central + std::string("PK\x05\x06", 4);
    zip_test::put16(bytes, 0);
    zip_test::put16(bytes, 0);
    zip_test::put16(bytes, 0xFFFF);
    zip_test::put16(bytes, 0xFFFF);
    zip_test::put32(bytes, central.size());
    zip_test::put32(bytes, 0);
    zip_test::put16(bytes, 0);
    zip::InitZipEngine();
    open_archive(bytes);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    EXPECT_EQ(zip::GetZipError(), zip::kZipTooLarge);
    EXPECT_EQ(directory.entries.size(), 65535u);
    EXPECT_FALSE(zip::AppendDirectoryEntry(directory, {}, {}, {}, "one too many"));
}

}  // namespace
