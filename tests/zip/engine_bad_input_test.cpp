// Damaged and hostile archives: each gives an engine error code (or
// extracts safely), never a crash, a hang or a write outside the target.
// The corpus lies in tests/fixtures/zip (its README says what each file
// holds); the sanitizer build runs these same cases.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "zip/zip.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(TUVK_SOURCE_DIR) + "/tests/fixtures/zip";

std::vector<std::uint16_t> g_entry_errors;

bool collect(const zip::ZipCentralRecord&, std::string_view, std::uint16_t error) {
    if (error != 0) g_entry_errors.push_back(error);
    return true;  // go on whatever happened, to reach every entry
}

struct BadCase {
    const char* file;
    std::uint16_t open_error;                 // from OpenZipArchive
    std::uint16_t directory_error;            // from ReadZipDirectory
    std::vector<std::uint16_t> entry_errors;  // per failing entry, in order
    std::vector<std::string> extracted;       // files that must come out whole
};

const BadCase kCases[] = {
    {"sound.zip", 0, 0, {}, {"a.txt", "b.bin", "sub/c.txt"}},
    {"truncated-in-directory.zip", zip::kZipNoEndRecord, 0, {}, {}},
    {"truncated-in-data.zip", zip::kZipNoEndRecord, 0, {}, {}},
    {"empty-file.zip", zip::kZipNoEndRecord, 0, {}, {}},
    {"flipped-deflate-bits.zip", 0, 0, {zip::kZipBadRecord}, {"b.bin", "sub/c.txt"}},
    {"flipped-first-data-bit.zip", 0, 0, {zip::kZipBadRecord}, {"b.bin", "sub/c.txt"}},
    {"uncompressed-size-too-large.zip", 0, 0, {zip::kZipBadRecord}, {"b.bin", "sub/c.txt"}},
    {"uncompressed-size-too-small.zip", 0, 0, {zip::kZipBadRecord}, {"b.bin", "sub/c.txt"}},
    {"stored-sizes-differ.zip", 0, 0, {zip::kZipBadRecord}, {"a.txt", "sub/c.txt"}},
    {"compressed-size-past-end.zip", 0, 0, {zip::kZipBadRecord}, {"a.txt", "sub/c.txt"}},
    {"sizes-beyond-2gib.zip", 0, zip::kZipTooLarge, {}, {}},
    {"directory-offset-into-data.zip", 0, zip::kZipBadRecord, {}, {}},
    {"directory-offset-past-end.zip", 0, zip::kZipBadRecord, {}, {}},
    {"local-offset-into-data.zip", 0, 0, {zip::kZipBadRecord}, {"a.txt", "sub/c.txt"}},
    {"local-offset-past-end.zip", 0, 0, {zip::kZipReadError}, {"a.txt", "sub/c.txt"}},
    {"name-length-runs-off.zip", 0, zip::kZipReadError, {}, {}},
    {"comment-length-past-end.zip", 0, zip::kZipReadError, {}, {}},
    {"counts-say-empty.zip", 0, 0, {}, {"a.txt", "b.bin", "sub/c.txt"}},
    {"names-leaving-target.zip",
     0,
     0,
     {},
     {"escape-up.txt", "abs-root.txt", "drive.txt", "ok/deep-up.txt", "dot/x.txt",
      "back/slash.txt"}},
};

class ZipBadInput : public zip_test::ZipDriveTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ZipBadInput, GivesItsCodeAndWritesOnlyInsideTheTarget) {
    const BadCase& c = GetParam();
    const std::string bytes = zip_test::read_host(kCorpus + "/" + c.file);
    ASSERT_TRUE(fs::exists(kCorpus + "/" + c.file)) << c.file;
    // The archive lies at the drive root; extraction works two levels down.
    zip_test::write_host(host("ARCHIVE.ZIP"), bytes);
    fs::create_directories(host("OUT/TARGET"));
    ASSERT_EQ(platform::change_directory("T:\\OUT\\TARGET"), 0);

    zip::OpenZipArchive("T:\\ARCHIVE.ZIP");
    ASSERT_EQ(zip::GetZipError(), c.open_error) << c.file;
    if (c.open_error != 0) {
        EXPECT_FALSE(zip_test::held_open(host("ARCHIVE.ZIP")));
        return;
    }
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    EXPECT_EQ(zip::GetZipError(), c.directory_error) << c.file;
    zip::FreeZipDirectory(directory);

    g_entry_errors.clear();
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::SetAfterExtractHook(collect);
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), c.directory_error) << c.file;
    EXPECT_EQ(g_entry_errors, c.entry_errors) << c.file;

    // Only whole files, and only below the target.
    std::map<std::string, std::string> expected = {
        {"ARCHIVE.ZIP", bytes}, {"OUT", "<dir>"}, {"OUT/TARGET", "<dir>"}};
    for (const std::string& name : c.extracted) {
        const std::string path = "OUT/TARGET/" + name;
        for (std::size_t slash = path.find('/', 11); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            expected[path.substr(0, slash)] = "<dir>";
        }
        expected[path] = zip_test::read_host(host(path));
        EXPECT_FALSE(expected[path].empty()) << name;
    }
    auto tree = zip_test::tree_of(root());
    EXPECT_EQ(tree, expected) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ZipBadInput, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

// The extracted contents of the sound archive are the originals.
class ZipCorpusExtras : public zip_test::ZipDriveTest {};

TEST_F(ZipCorpusExtras, SoundCorpusArchiveExtractsItsOriginals) {
    zip_test::write_host(host("SOUND.ZIP"), zip_test::read_host(kCorpus + "/sound.zip"));
    zip::OpenZipArchive("T:\\SOUND.ZIP");
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::ExtractZipEntries({});
    ASSERT_EQ(zip::GetZipError(), 0);
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    EXPECT_EQ(zip_test::read_host(host("a.txt")), text);
    EXPECT_EQ(zip_test::read_host(host("sub/c.txt")), text.substr(0, 2000));
    EXPECT_EQ(zip_test::read_host(host("b.bin")).size(), 256u + 44u);
}

// A large file with no end record anywhere: the search goes back to its
// start in bounded memory and ends with 9966.
TEST_F(ZipCorpusExtras, LargeFileWithoutEndRecordEndsWithNoEndRecord) {
    const std::string path = host("BIG.ZIP");
    zip_test::write_host(path, "PK\x03\x04 not an archive");
    ASSERT_EQ(truncate(path.c_str(), 96ll * 1024 * 1024), 0);  // sparse: reads as zeros
    zip::OpenZipArchive("T:\\BIG.ZIP");
    EXPECT_EQ(zip::GetZipError(), zip::kZipNoEndRecord);
    EXPECT_FALSE(zip_test::held_open(path));
}

// An archive past the engine's 2 GiB is refused before its directory is
// read: as unsupported when a ZIP64 end locator lies before its end record
// (a ZIP64 archive), as too large otherwise. Sparse files: only their ends
// are read.
TEST_F(ZipCorpusExtras, ArchivesPastTwoGibAreTooLargeOrUnsupportedZip64) {
    struct Case {
        const char* what;
        bool zip64;
        std::uint16_t error;
    };
    const Case kCases[] = {{"ZIP64", true, zip::kZipUnsupported},
                           {"plain", false, zip::kZipTooLarge}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string tail;
        if (c.zip64) {
            tail += std::string("PK\x06\x07", 4);
            zip_test::put32(tail, 0);
            zip_test::put32(tail, 0x80000100u);  // the ZIP64 end record's offset
            zip_test::put32(tail, 0);
            zip_test::put32(tail, 1);
        }
        tail += std::string("PK\x05\x06", 4);
        for (int i = 0; i < 4; ++i) zip_test::put16(tail, 0xFFFF);
        zip_test::put32(tail, 0xFFFFFFFF);
        zip_test::put32(tail, 0xFFFFFFFF);
        zip_test::put16(tail, 3);
        tail += "end";
        const std::string path = host("HUGE.ZIP");
        zip_test::write_host(path, "");
        const off_t size = 0x80001000;
        ASSERT_EQ(truncate(path.c_str(), size - static_cast<off_t>(tail.size())), 0);
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << tail;
        }
        ASSERT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(size));
        zip::OpenZipArchive("T:\\HUGE.ZIP");
        EXPECT_EQ(zip::GetZipError(), c.error);
        EXPECT_EQ(zip::ZipRefusedAsZip64(), c.zip64);
        fs::remove(path);
    }
}

}  // namespace
