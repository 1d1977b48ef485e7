// Archives written by the DOS archivers (stored, shrunk, reduced with
// factors 1 to 4, imploded, deflated at four levels): every entry extracts
// with the size and CRC-32 that the archiver's own listing beside the
// archive gives. The archives are read where they lie; the test is skipped
// where that folder is absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "zip/zip.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TUVK_SOURCE_DIR) + "/../shared/fixtures/pkzip-dos";

// One block of the listing. Fields whose line is absent or not understood keep their zero or empty
// value and then fail the comparison with the archive.
struct Listed {
    std::string name;
    std::string method;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
};

// The verbose listing: one block per entry with "Filename:", "Compression
// Method:", "Compressed Size:", "Uncompressed Size:" and "32 bit CRC value:".
std::vector<Listed> read_listing(const std::string& path) {
    std::vector<Listed> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // The key is made of letters, digits and spaces; the value is a single word or nothing. "
    // Compressed Size:  120" gives "Compressed Size" and "120", while a line with several words
    // after the colon does not match and is skipped.
    const std::regex field(R"(^\s*([A-Za-z0-9 ]+):\s*(\S*)\s*$)");
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (!std::regex_match(line, m, field)) continue;
        const std::string key = m[1];
        const std::string value = m[2];
        // A file name opens a new record, and the lines after it fill that record until the next
        // name.
        if (key == "Filename") {
            out.emplace_back();
            out.back().name = value;
        }
        // Heading lines before the first file name have no record to go to, and back() on an empty
        // vector is undefined.
        if (out.empty()) continue;
        if (key == "Compression Method") out.back().method = value;
        if (key == "Compressed Size") out.back().compressed = std::stoul(value);
        if (key == "Uncompressed Size") out.back().size = std::stoul(value);
        if (key == "32 bit CRC value") out.back().crc = std::stoul(value, nullptr, 16);
    }
    return out;
}

// Turns the listing's word into the method number stored in the archive. The reduce factor follows
// the six letters of "Reduce", so "Reduce4" gives 1 + 4 = 5 and the four factors take methods 2 to
// 5. An unknown word gives -1, which no stored method equals.
int method_number(const std::string& listed) {
    if (listed == "Stored") return 0;
    if (listed == "Shrunk") return 1;
    if (listed.rfind("Reduce", 0) == 0) return 1 + std::stoi(listed.substr(6));
    if (listed.rfind("Implode", 0) == 0) return 6;
    if (listed.rfind("Deflat", 0) == 0) return 8;
    return -1;
}

std::vector<std::string> fixture_archives() {
    std::vector<std::string> out;
    // A placeholder keeps one test in the suite, which then reports itself as skipped; an empty
    // list would leave nothing to run or report.
    if (!fs::is_directory(kFixtures)) return {"(absent)"};
    for (const auto& e : fs::directory_iterator(kFixtures)) {
        if (e.path().extension() == ".ZIP") out.push_back(e.path().stem().string());
    }
    // A directory iterator promises no order, so sorting keeps the order of the tests stable.
    std::sort(out.begin(), out.end());
    return out;
}

class ZipPkzipArchives : public zip_test::ZipDriveTest,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(ZipPkzipArchives, EveryEntryExtractsWithItsListedSizeAndCrc) {
    if (GetParam() == "(absent)") {
        GTEST_SKIP() << "the DOS archivers' archives are not on this machine (" << kFixtures
                     << "); nothing to compare with";
    }
    const std::vector<Listed> listing = read_listing(kFixtures + "/" + GetParam() + ".TXT");
    ASSERT_EQ(listing.size(), 15u) << "listing not understood";

    // T: is the scratch folder that receives the files and F: the fixture folder. The variable
    // must be set before the map is reset, or the new drives would not be picked up.
    setenv("TUVK_DRIVES", ("T=" + root() + ";F=" + kFixtures).c_str(), 1);
    platform::reset_drive_map();
    ASSERT_EQ(platform::set_current_drive('T'), 0);
    // Entries are extracted relative to the current directory, so this decides that they land
    // where host() looks for them.
    ASSERT_EQ(platform::change_directory("T:\\"), 0);

    zip::OpenZipArchive("F:\\" + GetParam() + ".ZIP");
    ASSERT_EQ(zip::GetZipError(), 0);
    zip::ZipDirectory directory;
    zip::ReadZipDirectory(directory, {});
    ASSERT_EQ(zip::GetZipError(), 0);
    ASSERT_EQ(directory.count(), listing.size());
    // Listing and directory are walked side by side, which relies on both having the same order;
    // the equal counts asserted above keep the iterator from running past the end.
    auto entry = directory.entries.begin();
    for (const Listed& listed : listing) {
        EXPECT_EQ(entry->name, listed.name);
        EXPECT_EQ(entry->record.method, method_number(listed.method)) << listed.name;
        EXPECT_EQ(entry->record.compressed_size, listed.compressed) << listed.name;
        ++entry;
    }
    zip::FreeZipDirectory(directory);

    // The empty spec list selects every entry. The files are then checked against the listing, not
    // against sizes or checksums the engine itself read.
    zip::ExtractZipEntries({});
    EXPECT_EQ(zip::GetZipError(), 0);
    for (const Listed& listed : listing) {
        const std::string bytes = zip_test::read_host(host(listed.name));
        EXPECT_EQ(bytes.size(), listed.size) << listed.name << " (" << listed.method << ")";
        EXPECT_EQ(zip_test::crc_of(bytes), listed.crc)
            << listed.name << " (" << listed.method << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ZipPkzipArchives, ::testing::ValuesIn(fixture_archives()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in a
                                 // parameter name. The cast matters because isalnum is undefined
                                 // for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
