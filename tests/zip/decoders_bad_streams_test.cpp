// Damaged input for every decoder: each result is 0 or kZipBadRecord, never
// more output than the entry's size, and (under the sanitizer build) no
// access outside a buffer. Two sources of damage: the corpus kept in
// tests/fixtures/zip/decoders (inputs from fuzzing, in the fuzz targets'
// layout: three bytes of size, one parameter byte, then the data), and
// valid streams truncated and with bits flipped here.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "decoders_local_walker.h"
#include "zip/codecs.h"

namespace {

using namespace zip;
using namespace zip::detail;
using Bytes = std::vector<std::uint8_t>;

// Counts bytes without keeping them and never refuses a write, so a decoder that runs past the
// entry's size is not stopped early and survives sees the full excess.
class BoundedSink final : public ByteSink {
  public:
    bool write(const std::uint8_t*, std::size_t len) override {
        m_written += len;
        return true;
    }
    std::uint64_t m_written = 0;
};

using Decoder = std::function<std::uint16_t(ByteSource&, ByteSink&, std::uint32_t)>;

Decoder decoder_for(const std::string& name, std::uint8_t parameter) {
    if (name == "inflate") return inflate_entry;
    if (name == "unshrink") return unshrink_entry;
    if (name == "explode") {
        return [parameter](ByteSource& in, ByteSink& out, std::uint32_t size) {
            // Only bits 1 and 2 reach the decoder (the 8 KiB dictionary and the third tree), so
            // any parameter byte gives a valid setting: 0x0F becomes 6.
            return explode_entry(in, out, size, parameter & 6);
        };
    }
    // Every other name ends up here. The remainder folds any byte into the factors 1 to 4: 7 % 4 +
    // 1 is 4.
    return [parameter](ByteSource& in, ByteSink& out, std::uint32_t size) {
        return unreduce_entry(in, out, size, parameter % 4 + 1);
    };
}

// Runs one damaged input; false (with a message) on a fault.
::testing::AssertionResult survives(const Decoder& decode, const Bytes& data, std::uint32_t size) {
    MemorySource src(data);
    BoundedSink sink;
    const std::uint16_t rc = decode(src, sink, size);
    // Damage may go unnoticed by the decoder, so 0 passes even when the output is short or wrong;
    // only another code or too much output fails.
    if (rc != 0 && rc != kZipBadRecord) return ::testing::AssertionFailure() << "code " << rc;
    if (sink.m_written > size) {
        return ::testing::AssertionFailure() << sink.m_written << " bytes for size " << size;
    }
    return ::testing::AssertionSuccess();
}

TEST(BadStreams, KeptCorpus) {
    const std::filesystem::path dir =
        std::filesystem::path(TUVK_SOURCE_DIR) / "tests" / "fixtures" / "zip" / "decoders";
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        if (item.path().extension() != ".bin") continue;
        const Bytes bytes = zip_test::read_file(item.path());
        // Four bytes are the header alone, which still makes a case: an empty stream.
        if (bytes.size() < 4) continue;
        // Little-endian, cut to 20 bits, so no file can ask for more than 1048575 bytes: 10 27 00
        // in hex gives 10000.
        const std::uint32_t size =
            bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2] & 0x0Fu} << 16;
        // The file name up to its first '-' chooses the decoder.
        const Decoder decode = decoder_for(name.substr(0, name.find('-')), bytes[3]);
        EXPECT_TRUE(survives(decode, Bytes(bytes.begin() + 4, bytes.end()), size)) << name;
        ++files;
    }
    // Without this, a folder with no usable file would pass having tested nothing.
    EXPECT_GT(files, 0);
}

// Truncations at every few bytes and single flipped bits all over.
void damage(const std::string& what, const Decoder& decode, const Bytes& good, std::uint32_t size) {
    SCOPED_TRACE(what);
    // Seeded from the length, so a failure comes back on the next run with the same stream.
    std::mt19937 rng(static_cast<unsigned>(good.size()));
    // 20000 bytes give a step of 500 and 40 cuts; below 80 bytes the step is 1 and every length is
    // tried, from the empty stream up.
    const std::size_t step = std::max<std::size_t>(1, good.size() / 40);
    for (std::size_t cut = 0; cut < good.size(); cut += step) {
        ASSERT_TRUE(survives(decode, Bytes(good.begin(), good.begin() + cut), size))
            << "cut " << cut;
    }
    for (int flip = 0; flip < 60; ++flip) {
        // A fresh copy each round keeps the damage from piling up; only the replaced byte below
        // comes on top of the flip.
        Bytes bad = good;
        const std::size_t at = rng() % bad.size();
        bad[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        ASSERT_TRUE(survives(decode, bad, size)) << "bit flipped in byte " << at;
        bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
        ASSERT_TRUE(survives(decode, bad, size)) << "and a byte replaced";
    }
}

TEST(BadStreams, DamagedDeflateStreams) {
    std::mt19937 rng(3);
    Bytes text(60000);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // From byte 21 on, about two in three bytes repeat one from 1 to 20 places back, which
        // gives the compressor matches to find; the bound keeps that index inside the buffer.
        text[i] = i > 20 && rng() % 3 ? text[i - 1 - rng() % 20]
                                      : static_cast<std::uint8_t>('a' + rng() % 20);
    }
    for (int level : {0, 1, 9}) {
        uLongf len = compressBound(static_cast<uLong>(text.size()));
        Bytes packed(len);
        z_stream z{};
        // Negative window bits make a raw stream without zlib header or checksum, the form
        // inflate_entry reads.
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = text.data();
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        damage("deflate level " + std::to_string(level), inflate_entry, packed, 60000);
    }
}

TEST(BadStreams, DamagedDosArchiveEntries) {
    const std::filesystem::path dir = zip_test::dos_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "../shared/fixtures/pkzip-dos is absent: DOS streams not damaged";
    for (const char* archive : {"PKZ90A1.ZIP", "PKZ90B1.ZIP", "PKZ90B4.ZIP", "PKZ110.ZIP"}) {
        const Bytes bytes = zip_test::read_file(dir / archive);
        std::vector<zip_test::LocalEntry> entries;
        ASSERT_TRUE(zip_test::walk_local_headers(bytes, entries));
        for (const auto& e : entries) {
            // Each entry costs at least 120 decodes in damage, so large ones are left out.
            if (e.method < 1 || e.method > 6 || e.compressed_size > 20000) continue;
            const std::string name = e.method == 1   ? "unshrink"
                                     : e.method == 6 ? "explode"
                                                     : "unreduce";
            // Methods 2 to 5 become parameters 0 to 3, which decoder_for turns into factors 1 to
            // 4: method 4 gives factor 3.
            const Decoder decode = decoder_for(
                name, static_cast<std::uint8_t>(e.method == 6 ? e.flags : e.method - 2));
            damage(std::string(archive) + " " + e.name, decode, Bytes(e.data.begin(), e.data.end()),
                   e.uncompressed_size);
        }
    }
}

}  // namespace
