// Decoder speed: the engine's inflate against zlib's on the same deflated
// inputs in the same run, both writing their output into a buffer in
// memory (and both outputs checked against the input), and the output
// speed of unshrink, unreduce and explode on the DOS archives' entries
// (where ../shared/fixtures/pkzip-dos exists). One line per measurement; MB/s counts uncompressed
// bytes (10^6 bytes per second), best of several runs.
//
// Inputs: 8 MB of text from a word list, 8 MB of mixed binary (noise, runs,
// near and far repeats, a drifting alphabet), both built deterministically,
// and the DOS archives' largest files (taken from the stored archive),
// each deflated by zlib at levels 1, 6 and 9.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zip/codecs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zip::detail::ByteSink;
using zip::detail::MemorySource;

// Stores nothing and accepts every block, so the old decoders' figures leave out the cost of
// keeping the output. Only the length can be checked afterwards, not the content.
class CountingSink final : public ByteSink {
  public:
    bool write(const std::uint8_t*, std::size_t len) override {
        m_count += len;
        return true;
    }
    std::uint64_t m_count = 0;
};

// Writes into a buffer made beforehand, as zlib writes into its output
// buffer, so both sides of the comparison pay for storing what they make.
class BufferSink final : public ByteSink {
  public:
    // Keeps a reference, so the vector must outlive the sink and already have its full size: write
    // fills it but does not grow it.
    explicit BufferSink(Bytes& out) : m_out(out) {}
    bool write(const std::uint8_t* data, std::size_t len) override {
        // m_count never passes the buffer's size, so the subtraction cannot wrap. A block that
        // does not fit is refused whole: with 8 of 10 bytes written, a block of 3 copies nothing
        // and returns false.
        if (len > m_out.size() - m_count) return false;
        std::memcpy(m_out.data() + m_count, data, len);
        m_count += len;
        return true;
    }
    std::size_t m_count = 0;

  private:
    Bytes& m_out;
};

// The fixed seed and plain remainders of mt19937's output give the same text with every standard
// library, which the standard distributions would not promise.
Bytes text_input(std::size_t n) {
    static const char* const words[] = {
        "the",     "archive", "engine", "reads",  "every",  "entry",   "and",    "writes",
        "its",     "bytes",   "to",     "a",      "file",   "program", "runs",   "from",
        "memory",  "when",    "user",   "starts", "window", "of",      "screen", "in",
        "DOS",     "drive",   "path",   "name",   "is",     "not",     "found",  "error",
        "message", "library", "batch",  "set",    "with",   "for",     "on",     "off"};
    std::mt19937 rng(12345);
    Bytes out;
    // The loop may pass n by a word and a line end, at most 9 bytes, so the spare 16 avoid a
    // reallocation. The resize at the end cuts the surplus, even inside a word.
    out.reserve(n + 16);
    std::size_t column = 0;
    while (out.size() < n) {
        const std::string w = words[rng() % std::size(words)];
        out.insert(out.end(), w.begin(), w.end());
        column += w.size() + 1;
        // column counts each word with one separator, so a 7-letter word at column 64 makes 72 and
        // ends the line.
        if (column > 70) {
            out.push_back('\r');
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(n);
    return out;
}

// Changes its kind of data every 4,096 bytes, in a cycle of five, so that one input puts literals,
// short distances and long distances to the decoders.
Bytes binary_input(std::size_t n) {
    std::mt19937 rng(54321);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned kind = static_cast<unsigned>((i / 4096) % 5);
        // The first 65,536 bytes are noise whatever their kind. The repeats below index backwards
        // from i, by up to 30,000, and would reach before the buffer without this start.
        if (i < 65536 || kind == 0) {
            out[i] = static_cast<std::uint8_t>(rng());  // noise
        } else if (kind == 1) {
            // The alphabet grows by one value every 65,536 bytes: 2 values at i = 65536, up to 32,
            // then back to a single one.
            out[i] = static_cast<std::uint8_t>(rng() % (1 + (i / 65536) % 32));  // small alphabet
        } else if (kind == 2) {
            out[i] = out[i - 1 - rng() % 16];  // near repeats
        } else if (kind == 3) {
            // Distances of 29,998 to 30,000, chosen anew for each byte, lie just inside deflate's
            // window of 32,768.
            out[i] = out[i - 30000 + rng() % 3];  // far repeats
        } else {
            // Rises by 7 over every 8 bytes, so one value in eight comes twice: 0, 0, 1, 2, 3, 4,
            // 5, 6, 7, 7.
            out[i] = static_cast<std::uint8_t>((i * 7) >> 3);  // a ramp
        }
    }
    return out;
}

// Negative window bits make a raw deflate stream without zlib's header and checksum, the form a
// ZIP entry holds. The buffer is at least deflateBound's size, so a single call with Z_FINISH can
// complete the stream.
Bytes zlib_deflate(const Bytes& in, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Best time of several runs of f, at least 5 runs and 0.3 s in all.
double best_seconds(const std::function<bool()>& f) {
    double best = 1e30;
    double total = 0;
    // Runs of 100 ms stop after 5, runs of 10 ms after about 30. The cap of 200 ends very short
    // ones before 0.3 s is reached. The first failing run ends everything with -1, which callers
    // test for.
    for (int run = 0; run < 5 || (total < 0.3 && run < 200); ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!f()) return -1;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
        total += s;
    }
    return best;
}

double mbps(std::size_t bytes, double seconds) {
    return bytes / seconds / 1e6;
}

// Packing and both output buffers are prepared outside the timed functions. Setting up the decoder
// is inside for both sides, and so is a new sink each run, since its count must start at zero.
void compare_inflate(const std::string& name, const Bytes& input) {
    for (int level : {1, 6, 9}) {
        const Bytes packed = zlib_deflate(input, level);
        const auto size = static_cast<std::uint32_t>(input.size());
        Bytes mine(input.size());
        const double ours = best_seconds([&] {
            MemorySource src(packed);
            BufferSink sink(mine);
            return zip::detail::inflate_entry(src, sink, size) == 0 && sink.m_count == size;
        });
        Bytes out(input.size());
        const double theirs = best_seconds([&] {
            z_stream z{};
            inflateInit2(&z, -15);
            z.next_in = const_cast<Bytef*>(packed.data());
            z.avail_in = static_cast<uInt>(packed.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            return rc == Z_STREAM_END;
        });
        // Compared after the timing, so the check costs neither side anything; it sees what the
        // last run left in each buffer.
        if (mine != input || out != input) {
            std::printf("inflate  %-22s level %d  WRONG OUTPUT\n", name.c_str(), level);
            continue;
        }
        if (ours < 0 || theirs < 0) {
            std::printf("inflate  %-22s level %d  FAILED\n", name.c_str(), level);
            continue;
        }
        // The ratio is zlib's time over the engine's, so above 1 the engine is faster: 20 ms
        // against 10 ms prints 2.00x.
        std::printf(
            "inflate  %-22s level %d  %9zu -> %9zu  engine %7.1f MB/s  zlib %7.1f MB/s  "
            "ratio %.2fx\n",
            name.c_str(), level, packed.size(), input.size(), mbps(input.size(), ours),
            mbps(input.size(), theirs), theirs / ours);
    }
}

// size is the unpacked length from the header; data holds the bytes as packed, which are the file
// itself only for method 0.
struct LocalEntry {
    std::string name;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t size;
    Bytes data;
};

// Walks the local headers from the start of the file and stops at the first other signature. A
// file that cannot be read gives an empty list.
std::vector<LocalEntry> local_entries(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    const Bytes a((std::istreambuf_iterator<char>(f)), {});
    // Reads n bytes, lowest first, with no bounds check: the loop's test for 30 remaining bytes
    // covers every header field read through it.
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | a[at + i];
        return v;
    };
    std::vector<LocalEntry> out;
    std::size_t pos = 0;
    while (pos + 30 <= a.size() && le(pos, 4) == 0x04034b50) {
        const std::uint32_t csize = le(pos + 18, 4);
        const std::size_t name_len = le(pos + 26, 2);
        // With a 12-byte name, no extra field and 1,000 packed bytes, a header at 0 has its data
        // at 42 and the next header at 1042. An entry running past the end stops the walk.
        const std::size_t data_at = pos + 30 + name_len + le(pos + 28, 2);
        if (data_at + csize > a.size()) break;
        out.push_back({std::string(a.begin() + pos + 30, a.begin() + pos + 30 + name_len),
                       static_cast<std::uint16_t>(le(pos + 6, 2)),
                       static_cast<std::uint16_t>(le(pos + 8, 2)), le(pos + 22, 4),
                       Bytes(a.begin() + data_at, a.begin() + data_at + csize)});
        pos = data_at + csize;
    }
    return out;
}

// Returns the decoder's own code, 0 for success. Methods 2 to 5 are the four reduce factors, hence
// method - 1; explode also needs the flags, which tell its window size and number of trees.
std::uint16_t decode(const LocalEntry& e, ByteSink& sink) {
    MemorySource src(e.data);
    switch (e.method) {
        case 1:
            return zip::detail::unshrink_entry(src, sink, e.size);
        case 2:
        case 3:
        case 4:
        case 5:
            return zip::detail::unreduce_entry(src, sink, e.size, e.method - 1);
        case 6:
            return zip::detail::explode_entry(src, sink, e.size, e.flags);
        case 8:
            return zip::detail::inflate_entry(src, sink, e.size);
        default:
            return zip::detail::copy_stored_entry(src, sink, e.size);
    }
}

const char* method_name(std::uint16_t m) {
    switch (m) {
        case 1:
            return "unshrink";
        case 2:
            return "unreduce-1";
        case 3:
            return "unreduce-2";
        case 4:
            return "unreduce-3";
        case 5:
            return "unreduce-4";
        case 6:
            return "explode";
        case 8:
            return "inflate";
        default:
            return "stored";
    }
}

void dos_archives(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> archives;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        if (item.path().extension() == ".ZIP") archives.push_back(item.path());
    }
    // A directory is listed in no fixed order; sorting keeps the lines comparable between runs.
    std::sort(archives.begin(), archives.end());
    for (const auto& path : archives) {
        const auto entries = local_entries(path);
        for (std::uint16_t method : {1, 2, 3, 4, 5, 6}) {
            std::uint64_t bytes = 0;
            std::size_t count = 0;
            for (const auto& e : entries) {
                if (e.method == method) bytes += e.size, ++count;
            }
            if (count == 0) continue;
            // One timed run decodes all the archive's entries of this method, so small entries add
            // up to a measurable time. A single bad entry fails the whole line.
            const double s = best_seconds([&] {
                for (const auto& e : entries) {
                    if (e.method != method) continue;
                    CountingSink sink;
                    if (decode(e, sink) != 0 || sink.m_count != e.size) return false;
                }
                return true;
            });
            if (s < 0) {
                std::printf("%-10s %-13s FAILED\n", method_name(method),
                            path.filename().string().c_str());
                continue;
            }
            std::printf("%-10s %-13s %2zu entries %9llu bytes  %7.1f MB/s\n", method_name(method),
                        path.filename().string().c_str(), count,
                        static_cast<unsigned long long>(bytes), mbps(bytes, s));
        }
    }
}

}  // namespace

int main() {
    compare_inflate("text 8 MB", text_input(8'000'000));
    compare_inflate("binary 8 MB", binary_input(8'000'000));

    // The project root is this file's parent folder's parent.
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                      ".." / "shared" / "fixtures" / "pkzip-dos";
    // The inflate comparisons are already printed by now, so missing archives still end in
    // success.
    if (!std::filesystem::is_directory(dir)) {
        std::printf("DOS archives absent (%s): shrink, reduce and implode not measured\n",
                    dir.string().c_str());
        return 0;
    }
    // The original files, from the archive that stores them.
    for (const auto& e : local_entries(dir / "PKZ204E0.ZIP")) {
        // Stored entries carry the original bytes, so their data can be deflated anew without
        // decoding; small files are passed over.
        if (e.method == 0 && e.size >= 100000) compare_inflate("DOS " + e.name, e.data);
    }
    dos_archives(dir);
    return 0;
}
