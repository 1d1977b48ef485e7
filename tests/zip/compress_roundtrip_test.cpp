// The compressors, checked by what comes back out: every method, every
// deflate level and implode settings across their ranges, on empty, tiny,
// text, incompressible, one-byte-run and mixed inputs, and on inputs large
// enough for implode's token store to spill. Each stream is decoded by the
// engine's own decoder and by an outside one (zlib for deflate; Info-ZIP
// unzip and 7-Zip for all, through a minimal archive written here); never
// compared with fixed compressed bytes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "zip/codecs.h"
#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zip::detail;
using zip_test::have_program;
using zip_test::run_quiet;
using Bytes = std::vector<std::uint8_t>;

struct Input {
    const char* name;
    Bytes data;
};

Bytes text_input(std::size_t size, unsigned seed) {
    static const char* kWords[] = {"archive", "the",   "window",  "match",    "of",
                                   "tree",    "block", "literal", "distance", "and",
                                   "engine",  "\r\n",  "a",       "code"};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const std::string w = kWords[rng() % 14];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(' ');
    }
    out.resize(size);
    return out;
}

Bytes random_input(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Text with every seventh byte random: binary to every judge, yet compressible.
Bytes mixed_input(std::size_t size, unsigned seed) {
    Bytes out = text_input(size, seed);
    std::mt19937 rng(seed + 1);
    for (std::size_t i = 0; i < out.size(); i += 7) out[i] = static_cast<std::uint8_t>(rng());
    return out;
}

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        {"empty", {}},
        {"one-byte", {'A'}},
        {"text-5631", text_input(5631, 1)},
        {"text-5632", text_input(5632, 1)},
        {"text-200k", text_input(200000, 2)},
        {"random-100k", random_input(100000, 3)},
        {"run-150k", Bytes(150000, 0x5A)},
        {"zeros-40k", Bytes(40000, 0)},
        {"mixed-300k", mixed_input(300000, 4)},
        {"three-letters-120k",
         [] {
             Bytes b = random_input(120000, 5);
             for (auto& x : b) x = static_cast<std::uint8_t>('a' + x % 3);
             return b;
         }()},
    };
    return all;
}

struct Compressed {
    std::uint16_t rc = 0;
    Bytes bytes;
    CompressResult result;
    std::size_t spilled = 0;
};

Compressed run_method(int method, const Bytes& data, int level = 5, ImplodeParams params = {}) {
    MemorySource source(data);
    VectorSink sink;
    CompressJob job{source, sink, static_cast<std::uint32_t>(data.size()), nullptr};
    Compressed c;
    if (method == 1) {
        c.rc = shrink_file(job, c.result);
    } else if (method == 6) {
        MemorySpill spill;
        c.rc = implode_file(job, params, spill, c.result);
        c.spilled = spill.total_written();
    } else {
        c.rc = deflate_file(job, level, c.result);
    }
    c.bytes = std::move(sink.bytes());
    return c;
}

// Decodes with the engine's own decoder of the method.
std::uint16_t engine_decode(int method, const Compressed& c, std::size_t size, Bytes& out) {
    MemorySource source(c.bytes);
    VectorSink sink;
    std::uint16_t rc;
    if (method == 1) {
        rc = unshrink_entry(source, sink, static_cast<std::uint32_t>(size));
    } else if (method == 6) {
        rc = explode_entry(source, sink, static_cast<std::uint32_t>(size), c.result.method_flags);
    } else {
        rc = inflate_entry(source, sink, static_cast<std::uint32_t>(size));
    }
    out = std::move(sink.bytes());
    return rc;
}

bool zlib_inflate(const Bytes& compressed, std::size_t size, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(size + 1, 0);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

// Collects streams as entries of one archive, then has the outside tools
// test it: every entry must decode to its CRC and size.
class OutsideCheck {
  public:
    void add(const std::string& name, int method, const Compressed& c, const Bytes& data) {
        zip_test::HandEntry e;
        e.name = name;
        e.data.assign(data.begin(), data.end());
        e.method = static_cast<std::uint16_t>(method);
        e.compressed = std::string(c.bytes.begin(), c.bytes.end());
        e.flags = c.result.method_flags;
        e.version_needed = method == 8 ? 20 : 10;
        m_entries.push_back(std::move(e));
    }
    void check() {
        std::string tmpl = test_support::temp_dir() + "/tuvk-compress-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        const std::string archive = std::string(tmpl) + "/streams.zip";
        zip_test::write_host(archive, zip_test::build_archive(m_entries));
        if (have_program("unzip")) {
            EXPECT_EQ(run_quiet("unzip -tq '" + archive + "'"), 0) << "unzip -t failed";
        } else {
            std::printf("[ note ] Info-ZIP unzip absent: outside check skipped\n");
        }
        if (have_program("7zz")) {
            EXPECT_EQ(run_quiet("7zz t '" + archive + "'"), 0) << "7zz t failed";
        } else {
            std::printf("[ note ] 7zz absent: outside check skipped\n");
        }
        std::error_code ec;
        fs::remove_all(tmpl, ec);
    }

  private:
    std::vector<zip_test::HandEntry> m_entries;
};

void expect_round_trip(int method, const Input& in, const Compressed& c, const std::string& what) {
    ASSERT_EQ(c.rc, 0) << what;
    Bytes back;
    EXPECT_EQ(engine_decode(method, c, in.data.size(), back), 0) << what;
    EXPECT_TRUE(back == in.data) << what << ": engine decoder gives other bytes";
    if (method == 8) {
        Bytes z;
        EXPECT_TRUE(zlib_inflate(c.bytes, in.data.size(), z)) << what;
        EXPECT_TRUE(z == in.data) << what << ": zlib gives other bytes";
    }
}

TEST(CompressRoundTrip, DeflateEveryLevel) {
    OutsideCheck outside;
    for (int level = 1; level <= 9; ++level) {
        for (const Input& in : inputs()) {
            const std::string what = std::string(in.name) + " level " + std::to_string(level);
            const Compressed c = run_method(8, in.data, level);
            expect_round_trip(8, in, c, what);
            // Level 1 marks the fast setting, level 9 the maximum one.
            EXPECT_EQ(c.result.method_flags, level == 1 ? 4 : level == 9 ? 2 : 0) << what;
            outside.add("L" + std::to_string(level) + "/" + in.name, 8, c, in.data);
        }
    }
    outside.check();
}

TEST(CompressRoundTrip, DeflateCompressesAndStoresWhatItCannot) {
    // A run of one byte shrinks to almost nothing; random bytes grow by
    // little: stored blocks where the block is still in the window, fixed
    // or dynamic ones where its start has slid out.
    const Compressed run = run_method(8, Bytes(150000, 0x5A), 9);
    EXPECT_LT(run.bytes.size(), 1000u);
    const Bytes noise = random_input(100000, 3);
    const Compressed stored = run_method(8, noise, 9);
    EXPECT_LE(stored.bytes.size(), noise.size() + noise.size() / 200);
    // An empty input is one fixed block holding only the end code: 2 bytes.
    EXPECT_EQ(run_method(8, {}, 5).bytes.size(), 2u);
}

TEST(CompressRoundTrip, DeflateJudgesTextFromTheFirstBlock) {
    EXPECT_TRUE(run_method(8, text_input(50000, 7), 5).result.text);
    EXPECT_FALSE(run_method(8, mixed_input(50000, 7), 5).result.text);
    EXPECT_FALSE(run_method(8, random_input(50000, 7), 5).result.text);
}

TEST(CompressRoundTrip, Shrink) {
    OutsideCheck outside;
    for (const Input& in : inputs()) {
        const Compressed c = run_method(1, in.data);
        expect_round_trip(1, in, c, in.name);
        outside.add(std::string("shrink/") + in.name, 1, c, in.data);
    }
    outside.check();
    // Text judgement: the first 100 bytes decide.
    Bytes high = text_input(1000, 9);
    high[0] = 0x80;
    EXPECT_FALSE(run_method(1, high).result.text);
    Bytes late = text_input(1000, 9);
    late[100] = 0x80;
    EXPECT_TRUE(run_method(1, late).result.text);
}

TEST(CompressRoundTrip, ShrinkKeepsCodesNarrowOnCompressedData) {
    // Random bytes gain nothing from a bigger dictionary: the codes stay at
    // 9 bits, the dictionary partially cleared each time it reaches 512
    // codes, instead of widening to 13 bits (about 3/2 of the input).
    const Input noise{"noise", random_input(20000, 5)};
    const Compressed narrow = run_method(1, noise.data);
    EXPECT_LE(narrow.bytes.size(), noise.data.size() * 23 / 20);
    // Noise, then text: after the clears the dictionary grows again, and
    // the codes are widened only when one needs it.
    Input mixed{"noise-then-text", random_input(8000, 6)};
    const Bytes text = text_input(60000, 6);
    mixed.data.insert(mixed.data.end(), text.begin(), text.end());
    const Compressed grown = run_method(1, mixed.data);
    EXPECT_LT(grown.bytes.size(), mixed.data.size() / 2);
    OutsideCheck outside;
    for (const Input* in : {&noise, static_cast<const Input*>(&mixed)}) {
        const Compressed& c = in == &noise ? narrow : grown;
        expect_round_trip(1, *in, c, in->name);
        outside.add(std::string("shrink/") + in->name, 1, c, in->data);
    }
    outside.check();
}

struct ImplodeCase {
    int match_length;
    int repetitions;
};

TEST(CompressRoundTrip, ImplodeAcrossItsSettings) {
    const ImplodeCase cases[] = {{4, 4}, {4, 960}, {28, 4}, {28, 960}, {10, 100}, {16, 500}};
    OutsideCheck outside;
    for (const ImplodeCase& p : cases) {
        for (const Input& in : inputs()) {
            const std::string what = std::string(in.name) + " " + std::to_string(p.match_length) +
                                     "/" + std::to_string(p.repetitions);
            const Compressed c = run_method(6, in.data, 5, {p.match_length, p.repetitions});
            expect_round_trip(6, in, c, what);
            // The layout choice knows the stream's length exactly.
            EXPECT_EQ(c.result.predicted_size, c.bytes.size()) << what;
            // The 8 KiB dictionary from 5632 bytes on, whatever the matches.
            EXPECT_EQ((c.result.method_flags & 2) != 0, in.data.size() >= 5632) << what;
            outside.add("I" + std::to_string(p.match_length) + "-" + std::to_string(p.repetitions) +
                            "/" + in.name,
                        6, c, in.data);
        }
    }
    outside.check();
}

TEST(CompressRoundTrip, ImplodeSpillsOnlyWhatTheStoreCannotHold) {
    // Random bytes are mostly literals, 4 bytes of token each: 100000 of
    // them need far more than the 57344-byte store; whole tokens spill.
    const Compressed big = run_method(6, random_input(100000, 11));
    EXPECT_EQ(big.rc, 0);
    EXPECT_GT(big.spilled, 200000u);
    EXPECT_EQ(big.spilled % 4, 0u);
    const Compressed small = run_method(6, text_input(5000, 11));
    EXPECT_EQ(small.spilled, 0u);
}

TEST(CompressRoundTrip, ImplodeJudgesTextAndLayout) {
    EXPECT_TRUE(run_method(6, text_input(20000, 3)).result.text);
    EXPECT_FALSE(run_method(6, random_input(20000, 3)).result.text);
    // An empty input is never judged.
    EXPECT_FALSE(run_method(6, {}).result.text);
    // Bit 2 (three trees) only when coding literals pays: text does, random
    // bytes do not.
    EXPECT_NE(run_method(6, text_input(200000, 3)).result.method_flags & 4, 0);
    EXPECT_EQ(run_method(6, random_input(200000, 3)).result.method_flags & 4, 0);
}

// A sink that refuses after a number of bytes: the compressors stop with
// kCompressSinkAborted and write nothing further.
class FailingSink final : public ByteSink {
  public:
    explicit FailingSink(std::size_t limit) : m_limit(limit) {}
    bool write(const std::uint8_t*, std::size_t len) override {
        m_written += len;
        ++m_calls_after_failure;
        if (m_written > m_limit) {
            if (m_failed) ++m_writes_after_refusal;
            m_failed = true;
            return false;
        }
        return true;
    }
    std::size_t m_limit, m_written = 0, m_calls_after_failure = 0, m_writes_after_refusal = 0;
    bool m_failed = false;
};

class CancelAt final : public CompressProgress {
  public:
    explicit CancelAt(int call) : m_call(call) {}
    bool report(std::int32_t, std::int32_t) override { return ++m_calls < m_call; }
    int m_call, m_calls = 0;
};

TEST(CompressRoundTrip, FailuresStopTheCompressor) {
    const Bytes data = random_input(400000, 21);
    for (int method : {1, 6, 8}) {
        MemorySource source(data);
        FailingSink sink(1000);
        CompressJob job{source, sink, static_cast<std::uint32_t>(data.size()), nullptr};
        CompressResult result;
        MemorySpill spill;
        const std::uint16_t rc = method == 1   ? shrink_file(job, result)
                                 : method == 6 ? implode_file(job, {}, spill, result)
                                               : deflate_file(job, 5, result);
        EXPECT_EQ(rc, kCompressSinkAborted) << method;
        EXPECT_EQ(sink.m_writes_after_refusal, 0u) << method;

        MemorySource source2(data);
        VectorSink sink2;
        CancelAt cancel(3);
        CompressJob job2{source2, sink2, static_cast<std::uint32_t>(data.size()), &cancel};
        const std::uint16_t rc2 = method == 1   ? shrink_file(job2, result)
                                  : method == 6 ? implode_file(job2, {}, spill, result)
                                                : deflate_file(job2, 5, result);
        EXPECT_EQ(rc2, zip::kZipProgressCancel) << method;
    }
}

}  // namespace
