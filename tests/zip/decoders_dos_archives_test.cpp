// Every entry of the archives written by the DOS archivers decodes to the
// size and CRC-32 that its local header and the archiver's own listing give.
// These archives are the only reference for reduce (methods 2 to 5) and the
// main one for shrink and implode. The entries are found with a small
// local-header walker, independent of the engine's directory reader.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "decoders_local_walker.h"
#include "zip/codecs.h"

namespace {

using namespace zip;
using namespace zip::detail;

// Fields start at zero, so a value whose line is missing from the listing is compared as 0 with
// the header instead of being passed over.
struct Listed {
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    std::uint32_t crc = 0;
};

// The archiver's verbose listing: "Filename:", "Compressed Size:",
// "Uncompressed Size:" and "32 bit CRC value:" lines per entry.
std::map<std::string, Listed> read_listing(const std::filesystem::path& path) {
    std::map<std::string, Listed> entries;
    std::ifstream f(path, std::ios::binary);
    std::string line;
    std::string name;
    // Callers must have found the key in the line first, because the result of find is used
    // unchecked. Blanks after the key may stay: both >> and stoul skip them.
    auto value_after = [](const std::string& l, const std::string& key) {
        return l.substr(l.find(key) + key.size());
    };
    while (std::getline(f, line)) {
        if (line.find("Filename:") != std::string::npos) {
            // Reading with >> stops at white space, which also drops the carriage return that
            // binary mode leaves at the end of a DOS line. The name then holds for the size and
            // CRC lines up to the next "Filename:".
            std::istringstream(value_after(line, "Filename:")) >> name;
        } else if (line.find("Uncompressed Size:") != std::string::npos) {
            entries[name].uncompressed = std::stoul(value_after(line, "Uncompressed Size:"));
        } else if (line.find("Compressed Size:") != std::string::npos) {
            // The capital C keeps this key from matching inside "Uncompressed Size:", so the order
            // of the two tests does not matter.
            entries[name].compressed = std::stoul(value_after(line, "Compressed Size:"));
        } else if (line.find("32 bit CRC value:") != std::string::npos) {
            entries[name].crc = std::stoul(value_after(line, "32 bit CRC value:"), nullptr, 16);
        }
    }
    return entries;
}

std::uint16_t decode(const zip_test::LocalEntry& e, ByteSink& sink) {
    MemorySource src(e.data);
    switch (e.method) {
        case 0:
            return copy_stored_entry(src, sink, e.uncompressed_size);
        case 1:
            return unshrink_entry(src, sink, e.uncompressed_size);
        case 2:
        case 3:
        case 4:
        case 5:
            // Methods 2 to 5 carry factors 1 to 4, so method 2 passes 1 and method 5 passes 4.
            return unreduce_entry(src, sink, e.uncompressed_size, e.method - 1);
        case 6:
            return explode_entry(src, sink, e.uncompressed_size, e.flags);
        case 8:
            return inflate_entry(src, sink, e.uncompressed_size);
        default:
            return kZipUnsupported;
    }
}

TEST(DosArchives, EveryEntryDecodesWithTheListedSizeAndCrc) {
    const std::filesystem::path dir = zip_test::dos_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "../shared/fixtures/pkzip-dos is absent: DOS archives not tested";

    std::set<std::uint16_t> methods;
    int archives = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        // The comparison is case-sensitive; the .TXT listings beside the archives are passed over
        // here and opened by name below.
        if (item.path().extension() != ".ZIP") continue;
        ++archives;
        const std::string archive = item.path().filename().string();
        // The entries hold spans into these bytes, so the vector must live unchanged until the
        // last entry is decoded.
        const auto bytes = zip_test::read_file(item.path());
        std::vector<zip_test::LocalEntry> entries;
        ASSERT_TRUE(zip_test::walk_local_headers(bytes, entries)) << archive;
        // replace_extension changes the path in place, hence the temporary copy of the directory
        // item's path.
        auto listing = read_listing(std::filesystem::path(item.path()).replace_extension(".TXT"));
        EXPECT_EQ(entries.size(), listing.size()) << archive;

        for (const auto& e : entries) {
            SCOPED_TRACE(archive + " " + e.name + " method " + std::to_string(e.method));
            // Checked before the lookup, because operator[] would insert an all-zero record for an
            // unknown name.
            ASSERT_EQ(listing.count(e.name), 1u);
            const Listed& l = listing[e.name];
            EXPECT_EQ(e.compressed_size, l.compressed);
            EXPECT_EQ(e.uncompressed_size, l.uncompressed);
            EXPECT_EQ(e.crc, l.crc);

            VectorSink sink;
            EXPECT_EQ(decode(e, sink), 0);
            const auto& out = sink.bytes();
            EXPECT_EQ(out.size(), l.uncompressed);
            // For an empty entry data() may be null; crc32 then returns 0, which is also the CRC
            // of no bytes.
            EXPECT_EQ(crc32(0, out.data(), static_cast<uInt>(out.size())), l.crc);
            methods.insert(e.method);
        }
    }
    // Without this check a folder that exists but holds no archive would get past the loop without
    // testing anything.
    EXPECT_GT(archives, 0);
    for (std::uint16_t m : {0, 1, 2, 3, 4, 5, 6, 8}) {
        EXPECT_EQ(methods.count(m), 1u) << "no entry of method " << m << " was tested";
    }
}

}  // namespace
