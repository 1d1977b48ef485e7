// The engine's compressors measured beside zlib and beside the DOS
// archivers' own results.
//
// 1. Deflate on large generated text and binary inputs, side by side with
//    zlib's raw deflate with the same 16 KiB window (windowBits -14), in the
//    same run: at levels 1, 5 and 9 the engine's size and speed next to
//    zlib's at the same level and at the zlib level whose size is nearest.
// 2. On the files inside the DOS archivers' reference archives: implode and
//    shrink next to the 1.10 archiver's imploded and shrunk sizes, deflate
//    at level 9 next to the 2.04g archiver's "extra" sizes, per file.
//
// One line per measurement. Usage: bench_deflate [FIXTURE_DIR] [MEGABYTES]
// [REPEATS] (default: ../shared/fixtures/pkzip-dos beside the project, 8 MiB
// inputs, 5 timed runs per figure, the best counting).

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zip/codecs.h"

namespace {

using zip::detail::CompressJob;
using zip::detail::CompressResult;
using zip::detail::MemorySource;
using zip::detail::VectorSink;
using Bytes = std::vector<std::uint8_t>;

// ---- Inputs --------------------------------------------------------------------------

// Text with the look of prose: words of a skewed vocabulary, punctuation,
// line breaks and numbers.
Bytes make_text(std::size_t size) {
    // The seed is fixed, so a given size yields the same text on each run and figures from two
    // builds can be compared.
    std::mt19937 rng(1991);
    std::vector<std::string> vocabulary;
    const char* syllables[] = {"ar",  "chi",  "ve",  "en", "gi", "ne",  "com", "press", "win",
                               "dow", "tree", "lit", "er", "al", "dis", "tan", "ce",    "of",
                               "the", "and",  "to",  "in", "is", "for", "on",  "with"};
    // Each of the 3000 words joins one to three of the 26 syllables. Duplicates are kept, which
    // only makes those words a little more frequent.
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        const int parts = 1 + static_cast<int>(rng() % 3);
        for (int p = 0; p < parts; ++p) w += syllables[rng() % 26];
        vocabulary.push_back(w);
    }
    Bytes out;
    // One pass of the loop can overshoot by a word, a punctuation mark and a line break, well
    // within the 64 spare bytes, so the buffer is not reallocated.
    out.reserve(size + 64);
    int column = 0;
    while (out.size() < size) {
        // Skewed choice: low indexes far more often.
        const double u = std::generate_canonical<double, 32>(rng);
        // Cubing pulls the draw towards zero: u = 0.5 gives 0.125 * 3000 = 375, so half of the
        // picks come from the first 375 words.
        const std::size_t index = static_cast<std::size_t>(u * u * u * vocabulary.size());
        std::string w = vocabulary[index];
        // w is a copy, so neither the number nor the capital below alters the vocabulary. A
        // capital drawn for a number changes nothing, since digits have no upper case.
        if (rng() % 17 == 0) w = std::to_string(rng() % 10000);
        if (rng() % 23 == 0) w[0] = static_cast<char>(std::toupper(w[0]));
        out.insert(out.end(), w.begin(), w.end());
        // The added one stands for the space or line break that follows. Punctuation is not
        // counted, so a line can run slightly past the limit.
        column += static_cast<int>(w.size()) + 1;
        const unsigned r = rng() % 40;
        if (r == 0) out.push_back('.');
        if (r == 1) out.push_back(',');
        if (column > 70) {
            out.push_back('\r');
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    // The loop stops at or just past the size; the cut makes the length exact and may split the
    // last word or line break.
    out.resize(size);
    return out;
}

// Binary with the look of a program and its data: records of small numbers,
// instruction-like byte patterns repeated with variations, tables, and
// stretches of noise.
Bytes make_binary(std::size_t size) {
    std::mt19937 rng(4242);
    Bytes out;
    out.reserve(size + 4096);
    std::vector<Bytes> fragments;
    for (int i = 0; i < 400; ++i) {
        Bytes f(8 + rng() % 40);
        // About three bytes in four are below 32 and the rest take any value, so the distribution
        // is uneven enough for entropy coding to gain from it.
        for (auto& b : f) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : rng() % 32);
        fragments.push_back(f);
    }
    while (out.size() < size) {
        switch (rng() % 4) {
            case 0: {  // code-like: fragments with a changed byte
                // The copy keeps the stored fragment intact. Later uses of the same fragment then
                // differ from it in at most one byte, giving long matches with a break at a
                // varying place.
                Bytes f = fragments[rng() % fragments.size()];
                f[rng() % f.size()] = static_cast<std::uint8_t>(rng());
                out.insert(out.end(), f.begin(), f.end());
                break;
            }
            case 1: {  // a table of 32-bit little-endian numbers
                // The values rise by 0 to 299 a step and end below 110,000, so the top byte is
                // zero throughout and the third is 0 or 1, while the low bytes keep changing. Each
                // table takes 32 * 4 = 128 bytes.
                std::uint32_t v = rng() % 100000;
                for (int i = 0; i < 32; ++i) {
                    v += rng() % 300;
                    for (int k = 0; k < 4; ++k)
                        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
                }
                break;
            }
            case 2: {  // zero padding
                out.insert(out.end(), 16 + rng() % 200, 0);
                break;
            }
            default: {  // noise
                const std::size_t n = 16 + rng() % 300;
                for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
                break;
            }
        }
    }
    out.resize(size);
    return out;
}

// ---- Measuring -----------------------------------------------------------------------

struct Figure {
    std::size_t size = 0;
    double seconds = 0;
};

// Returns the shortest of the runs, since other load on the machine can only lengthen one.
// Everything f does is timed, and f hands back its result through captured variables, where the
// last run's value stays.
template <typename F>
double best_time(int repeats, F&& f) {
    // Larger than any real run, so the first run replaces it. It would come back unchanged for
    // zero repeats, which is why main asks for at least one.
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Compresses data in memory and returns the compressed size, leaving the method flags in flags.
// The method numbers are ZIP's own: 8 deflates, 6 implodes, and anything else takes the shrink
// branch. level matters only to deflate and implode only to method 6. A failing compressor ends
// the whole program, so callers need not test for an error.
std::size_t engine_compress(int method, const Bytes& data, int level, std::uint16_t& flags,
                            zip::detail::ImplodeParams implode = {}) {
    MemorySource source(data);
    VectorSink sink;
    // The job holds the length in 32 bits, so an input has to stay below 4 GiB.
    CompressJob job{source, sink, static_cast<std::uint32_t>(data.size()), nullptr};
    CompressResult result;
    std::uint16_t rc = 0;
    if (method == 8) {
        rc = zip::detail::deflate_file(job, level, result);
    } else if (method == 6) {
        zip::detail::MemorySpill spill;
        rc = zip::detail::implode_file(job, implode, spill, result);
    } else {
        rc = zip::detail::shrink_file(job, result);
    }
    if (rc != 0) {
        std::fprintf(stderr, "compressor failed with %u\n", static_cast<unsigned>(rc));
        std::exit(1);
    }
    flags = result.method_flags;
    return sink.bytes().size();
}

// Compresses data in one call and returns the size. The caller owns out, so repeated runs at the
// same level reuse its memory.
std::size_t zlib_compress(const Bytes& data, int level, Bytes& out) {
    z_stream z{};
    // A negative windowBits asks for raw deflate without zlib's header and checksum, so the sizes
    // compare directly with the engine's; 14 gives a window of 2^14 = 16384 bytes.
    deflateInit2(&z, level, Z_DEFLATED, -14, 8, Z_DEFAULT_STRATEGY);
    // With at least deflateBound bytes of room, a single deflate call with Z_FINISH can take in
    // the whole input and end the stream, so no output loop is needed.
    out.resize(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const std::size_t n = z.total_out;
    deflateEnd(&z);
    return n;
}

// Times deflate only. The size is taken from the last run, which is enough because each run
// compresses the same data at the same level.
Figure measure_engine(const Bytes& data, int level, int repeats) {
    Figure f;
    std::uint16_t flags = 0;
    f.seconds = best_time(repeats, [&] { f.size = engine_compress(8, data, level, flags); });
    return f;
}

// The output buffer is declared outside the timed lambda, so after the first run the resize finds
// its memory already there.
Figure measure_zlib(const Bytes& data, int level, int repeats) {
    Figure f;
    Bytes out;
    f.seconds = best_time(repeats, [&] { f.size = zlib_compress(data, level, out); });
    return f;
}

// A megabyte here is 10^6 bytes, while main sizes its inputs in units of 2^20: 8 MiB is 8,388,608
// bytes, so 0.1 s gives 83.9 MB/s.
double mb_per_s(std::size_t bytes, double seconds) {
    return bytes / 1e6 / seconds;
}

void deflate_side_by_side(const char* name, const Bytes& data, int repeats) {
    std::map<int, Figure> zlib;
    // All nine levels are measured first because the search for the nearest size below needs every
    // one of them.
    for (int level = 1; level <= 9; ++level) zlib[level] = measure_zlib(data, level, repeats);
    for (int level : {1, 5, 9}) {
        // The engine and zlib at the same level take turns, so that a change
        // in the machine's load while measuring hits both alike; each keeps
        // its best time, zlib also that of the first round above.
        Figure e;
        e.seconds = 1e30;
        // A reference, so a better time found in the rounds below also lands in the map and counts
        // when a later row picks this level as its nearest.
        Figure& z = zlib[level];
        for (int i = 0; i < repeats; ++i) {
            const Figure ei = measure_engine(data, level, 1);
            const Figure zi = measure_zlib(data, level, 1);
            e.size = ei.size;
            e.seconds = std::min(e.seconds, ei.seconds);
            z.seconds = std::min(z.seconds, zi.seconds);
        }
        int nearest = 1;
        for (int l = 1; l <= 9; ++l) {
            const auto gap = [&](int x) {
                return std::llabs(static_cast<long long>(zlib[x].size) -
                                  static_cast<long long>(e.size));
            };
            // The strict comparison keeps the lower level on a tie: with the engine at 1000 bytes,
            // level 4 at 1010 and level 5 at 990, level 4 stays.
            if (gap(l) < gap(nearest)) nearest = l;
        }
        const Figure& zn = zlib[nearest];
        // A positive size percentage means the engine's output is larger. The speed ratio is
        // zlib's time over the engine's, so 0.2 s against 0.1 s prints x2.00 and values above 1
        // favour the engine.
        std::printf(
            "deflate %-6s level %d: engine %9zu bytes %7.1f MB/s | zlib-14 L%d %9zu bytes %7.1f "
            "MB/s | size %+6.2f%% speed x%.2f | nearest zlib L%d %9zu bytes %7.1f MB/s speed "
            "x%.2f\n",
            name, level, e.size, mb_per_s(data.size(), e.seconds), level, z.size,
            mb_per_s(data.size(), z.seconds),
            100.0 * (double(e.size) - double(z.size)) / double(z.size), z.seconds / e.seconds,
            nearest, zn.size, mb_per_s(data.size(), zn.seconds), zn.seconds / e.seconds);
    }
}

// ---- The DOS archivers' archives ---------------------------------------------------

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error; dos_comparison relies on
    // this to notice an absent archive.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian number: the bytes 50 4B 03 04 give 0x04034B50. Each char passes through
// uint8_t because a signed char of 0x80 or more would otherwise extend its sign over the higher
// bytes. The caller must make sure that at + 3 lies inside the string.
std::uint32_t get32(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8) |
           (static_cast<std::uint8_t>(s[at + 2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24);
}
std::uint16_t get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                      (static_cast<std::uint8_t>(s[at + 1]) << 8));
}

// The files of an archive whose entries are all stored, by name.
std::map<std::string, Bytes> stored_files(const std::string& archive) {
    std::map<std::string, Bytes> files;
    std::size_t at = 0;
    // Walks the local file headers, each with 30 fixed bytes before the name. The central
    // directory starts with a different signature, which ends the loop.
    while (at + 30 <= archive.size() && get32(archive, at) == 0x04034B50) {
        const std::uint16_t method = get16(archive, at + 8);
        // This is the compressed size field, which for a stored entry equals the file's own
        // length.
        const std::uint32_t size = get32(archive, at + 18);
        const std::uint16_t name_length = get16(archive, at + 26);
        const std::uint16_t extra_length = get16(archive, at + 28);
        const std::string name = archive.substr(at + 30, name_length);
        const std::size_t data = at + 30 + name_length + extra_length;
        // A compressed entry or one reaching past the end stops the walk; the files gathered so
        // far are still returned.
        if (method != 0 || data + size > archive.size()) break;
        files[name] = Bytes(archive.begin() + static_cast<std::ptrdiff_t>(data),
                            archive.begin() + static_cast<std::ptrdiff_t>(data + size));
        // With a header at 0, an 8-byte name, no extra field and 100 bytes of data, the data
        // starts at 38 and the next header is looked for at 138.
        at = data + size;
    }
    return files;
}

// From an archiver's verbose listing: per file its method word and
// compressed size.
std::map<std::string, std::pair<std::string, std::size_t>> listing(const std::string& text) {
    std::map<std::string, std::pair<std::string, std::size_t>> out;
    // These live outside the loop because an entry spreads over several lines; they carry the name
    // and method forward to the line with the size.
    std::string name, method;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const auto value = [&](const char* key) -> std::string {
            const std::size_t k = line.find(key);
            if (k == std::string::npos) return "";
            std::string v = line.substr(k + std::strlen(key));
            // When only spaces follow the key, find_first_not_of returns npos and the erase
            // empties the whole string.
            v.erase(0, v.find_first_not_of(' '));
            return v;
        };
        if (line.find("Filename:") != std::string::npos) name = value("Filename:");
        if (line.find("Compression Method:") != std::string::npos)
            method = value("Compression Method:");
        // The size line completes an entry, so the name and method have to appear before it in the
        // listing. A name seen twice keeps its last values.
        if (line.find("Compressed Size:") != std::string::npos && !name.empty()) {
            out[name] = {method, static_cast<std::size_t>(
                                     std::strtoul(value("Compressed Size:").c_str(), nullptr, 10))};
        }
    }
    return out;
}

// The stored archive supplies the original files and the listings supply the archivers' sizes for
// them; the two are joined by file name. Without the archive it prints a note and returns, so the
// zlib figures stand on their own.
void dos_comparison(const std::string& dir) {
    const std::string plain = read_file(dir + "/PKZ204E0.ZIP");
    if (plain.empty()) {
        std::printf("dos: %s/PKZ204E0.ZIP not found; DOS comparison skipped\n", dir.c_str());
        return;
    }
    const auto files = stored_files(plain);
    struct Row {
        const char* what;
        const char* listing_file;
        // Compared as a prefix of the listing's method text.
        const char* method_word;
        int method;
        zip::detail::ImplodeParams implode;
    };
    const Row rows[] = {
        {"implode", "PKZ110EI.TXT", "Implode", 6, {4, 4}},
        {"implode-28/960", "PKZ110EI.TXT", "Implode", 6, {28, 960}},
        {"shrink", "PKZ110ES.TXT", "Shrunk", 1, {}},
        {"deflate9", "PKZ204EX.TXT", "DeflatX", 8, {}},
    };
    for (const Row& row : rows) {
        const auto theirs = listing(read_file(dir + "/" + row.listing_file));
        std::size_t our_total = 0, their_total = 0, larger = 0, compared = 0;
        for (const auto& [name, data] : files) {
            const auto it = theirs.find(name);
            // Files that the listing lacks, or that the archiver packed by another method, are
            // left out of both totals, so the totals cover the same files. rfind with position 0
            // tests only the start of the text: "Implode" accepts "Imploded".
            if (it == theirs.end() || it->second.first.rfind(row.method_word, 0) != 0) continue;
            std::uint16_t flags = 0;
            // Level 9 affects only the deflate row, and the implode parameters only the two
            // implode rows.
            const std::size_t ours = engine_compress(row.method, data, 9, flags, row.implode);
            const std::size_t theirs_size = it->second.second;
            ++compared;
            our_total += ours;
            their_total += theirs_size;
            if (ours > theirs_size) ++larger;
            std::printf("dos %-14s %-12s %9zu bytes: engine %9zu | DOS archiver %9zu | %+7.2f%%\n",
                        row.what, name.c_str(), data.size(), ours, theirs_size,
                        100.0 * (double(ours) - double(theirs_size)) / double(theirs_size));
        }
        // When no file matched, their total is zero and the percentage prints as 0.00 instead of
        // dividing by it.
        std::printf(
            "dos %-14s total over %zu files: engine %zu | DOS archiver %zu | %+.2f%% | "
            "larger on %zu files\n",
            row.what, compared, our_total, their_total,
            their_total ? 100.0 * (double(our_total) - double(their_total)) / double(their_total)
                        : 0.0,
            larger);
    }
}

std::string default_fixture_dir() {
    std::string here = __FILE__;  // .../bench/deflate.cpp
    // Each pass drops one path component: /p/bench/deflate.cpp becomes /p/bench, then /p.
    for (int i = 0; i < 2; ++i) here = here.substr(0, here.find_last_of('/'));
    return here + "/../shared/fixtures/pkzip-dos";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string fixtures = argc > 1 ? argv[1] : default_fixture_dir();
    const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    // atoi gives 0 for text that is not a number; raising it to 1 keeps at least one timed run in
    // best_time.
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const Bytes text = make_text(megabytes << 20);
    const Bytes binary = make_binary(megabytes << 20);
    deflate_side_by_side("text", text, repeats);
    deflate_side_by_side("binary", binary, repeats);
    dos_comparison(fixtures);
    return 0;
}
