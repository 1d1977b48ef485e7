// The engine on whole program trees, beside Info-ZIP, in the same run.
//
// A generated tree of about 40 MB in about 3,000 files (text, program-like
// binary and noise; nested folders, long names) is packed by ziptool and by
// Info-ZIP zip at store, level 1 and level 9, and an Info-ZIP archive of it
// is unpacked by both; then one folder of 5,000 small files and a single
// file nested 1,000 folders deep are unpacked by both. Each figure is the
// CPU time (user + system) of the child process, the best of the repeats;
// the line ends with our time over the peer's (below 1: we are faster), and
// for packing our archive's size over the peer's.
//
// Usage: bench_tree [MEGABYTES] [FILES] [REPEATS] (default 40, 3000, 3).
// Needs zip and unzip on the PATH.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kZiptool = TUVK_ZIPTOOL;

// ---- The tree ------------------------------------------------------------------------

const char* kSyllables[] = {"ar",  "chi", "ve",  "en",  "gi",  "ne",  "com", "press", "win",
                            "dow", "lit", "er",  "al",  "dis", "of",  "the", "and",   "to",
                            "in",  "for", "con", "fig", "lib", "mod", "ule", "data"};

std::string word(std::mt19937& rng) {
    std::string w;
    const int parts = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < parts; ++p) w += kSyllables[rng() % 26];
    return w;
}

std::string text_file(std::mt19937& rng, std::size_t size) {
    std::string s;
    s.reserve(size + 80);
    int column = 0;
    while (s.size() < size) {
        const std::string w = rng() % 13 == 0 ? std::to_string(rng() % 5000) : word(rng);
        s += w;
        column += static_cast<int>(w.size()) + 1;
        if (column > 70) {
            s += "\r\n";
            column = 0;
        } else {
            s += ' ';
        }
    }
    s.resize(size);
    return s;
}

std::string binary_file(std::mt19937& rng, std::size_t size) {
    std::string s;
    s.reserve(size + 512);
    std::vector<std::string> fragments;
    for (int i = 0; i < 64; ++i) {
        std::string f(8 + rng() % 40, '\0');
        for (char& c : f) c = static_cast<char>(rng() % 4 == 0 ? rng() : rng() % 32);
        fragments.push_back(f);
    }
    while (s.size() < size) {
        switch (rng() % 4) {
            case 0:
                s += fragments[rng() % fragments.size()];
                break;
            case 1:
                s.append(16 + rng() % 200, '\0');
                break;
            case 2: {
                std::uint32_t v = rng() % 100000;
                for (int i = 0; i < 32; ++i) {
                    v += rng() % 300;
                    s.append(reinterpret_cast<const char*>(&v), 4);
                }
                break;
            }
            default:
                for (std::size_t n = 16 + rng() % 200; n > 0; --n) s += static_cast<char>(rng());
        }
    }
    s.resize(size);
    return s;
}

std::string noise_file(std::mt19937& rng, std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// About `megabytes` MB in `files` files under root: folders up to six deep
// with long names, most files small, a few large; 60% text, 30% program-like
// binary, 10% noise.
void make_tree(const fs::path& root, std::size_t megabytes, int files) {
    std::mt19937 rng(2024);
    std::vector<fs::path> folders = {root};
    for (int i = 0; i < files / 25; ++i) {
        const fs::path& parent = folders[rng() % folders.size()];
        if (std::distance(root.begin(), root.end()) + 6 <
            std::distance(parent.begin(), parent.end())) {
            continue;
        }
        std::string name = word(rng) + "_" + word(rng);
        if (rng() % 3 == 0) name += " " + word(rng) + " component library " + std::to_string(i);
        folders.push_back(parent / name);
    }
    const std::size_t budget = megabytes * 1000000;
    const std::size_t mean = budget / static_cast<std::size_t>(files);
    std::size_t total = 0;
    for (int i = 0; i < files; ++i) {
        // Exponential-like sizes around the mean, a few large ones.
        const double u = std::generate_canonical<double, 32>(rng);
        std::size_t size = static_cast<std::size_t>(-std::log(1.0 - u * 0.999) * mean * 0.8);
        if (rng() % 100 == 0) size = mean * 20;
        if (i == files - 1) size = total < budget ? budget - total : 0;
        std::string name = word(rng);
        if (rng() % 4 == 0) name += "_" + word(rng) + "_" + word(rng) + "_settings";
        const unsigned kind = rng() % 10;
        const char* ext = kind < 6 ? ".txt" : kind < 9 ? ".bin" : ".dat";
        name += "_" + std::to_string(i) + ext;
        const std::string bytes = kind < 6   ? text_file(rng, size)
                                  : kind < 9 ? binary_file(rng, size)
                                             : noise_file(rng, size);
        write_file(folders[rng() % folders.size()] / name, bytes);
        total += size;
    }
}

// ---- Runs ------------------------------------------------------------------------------

// Runs argv in cwd with its output discarded; answers the child's CPU seconds
// (user + system), or -1 when it failed.
double cpu_seconds(const std::vector<std::string>& argv, const fs::path& cwd) {
    return bench::run_child(argv, cwd).cpu;
}

int g_repeats = 3;

// The best of the repeats; before each run `prepare` clears what the last left.
template <typename Prepare>
double best_of(const std::vector<std::string>& argv, const fs::path& cwd, Prepare prepare) {
    double best = -1;
    for (int r = 0; r < g_repeats; ++r) {
        prepare();
        const double t = cpu_seconds(argv, cwd);
        if (t < 0) return -1;
        if (best < 0 || t < best) best = t;
    }
    return best;
}

void line(const char* what, double ours, double peer, const char* peer_name) {
    if (ours < 0 || peer < 0) {
        std::printf("%-34s FAILED (ours %.3f s, %s %.3f s)\n", what, ours, peer_name, peer);
        return;
    }
    std::printf("%-34s ours %7.3f s  %-6s %7.3f s  ratio %5.2f\n", what, ours, peer_name, peer,
                peer > 0 ? ours / peer : 0.0);
}

void pack(const char* what, const fs::path& work, const fs::path& src,
          const std::vector<std::string>& our_options, const std::string& zip_level) {
    const fs::path ours = work / "ours.zip";
    const fs::path peer = work / "peer.zip";
    std::vector<std::string> our_argv = {kZiptool, "add"};
    our_argv.insert(our_argv.end(), our_options.begin(), our_options.end());
    our_argv.push_back(ours.string());
    our_argv.push_back(src.string());
    const double t_ours = best_of(our_argv, work, [&] { fs::remove(ours); });
    const double t_peer =
        best_of({"zip", "-q", "-r", zip_level, peer.string(), "."}, src, [&] { fs::remove(peer); });
    line(what, t_ours, t_peer, "zip");
    if (t_ours >= 0 && t_peer >= 0) {
        const double a = static_cast<double>(fs::file_size(ours));
        const double b = static_cast<double>(fs::file_size(peer));
        std::printf("%-34s ours %9.0f B  zip %9.0f B  size ratio %5.3f\n", "", a, b, a / b);
    }
}

void unpack(const char* what, const fs::path& work, const fs::path& archive) {
    const fs::path a = work / "out-ours";
    const fs::path b = work / "out-peer";
    const double t_ours = best_of({kZiptool, "extract", archive.string(), a.string()}, work,
                                  [&] { fs::remove_all(a); });
    const double t_peer = best_of({"unzip", "-q", "-o", archive.string(), "-d", b.string()}, work,
                                  [&] { fs::remove_all(b); });
    line(what, t_ours, t_peer, "unzip");
    fs::remove_all(a);
    fs::remove_all(b);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 40;
    const int files = argc > 2 ? std::atoi(argv[2]) : 3000;
    g_repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    char tmpl[] = "/tmp/bench-tree-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    const fs::path src = work / "src";
    make_tree(src, megabytes, files);
    std::printf("tree: %zu MB in %d files, %d repeats, CPU seconds of the child\n", megabytes,
                files, g_repeats);

    pack("pack, store (zip -0)", work, src, {"-m", "store"}, "-0");
    pack("pack, level 1 (zip -1)", work, src, {"-m", "deflate", "-l", "1"}, "-1");
    pack("pack, level 9 (zip -9)", work, src, {"-m", "deflate", "-l", "9"}, "-9");

    // The Info-ZIP archive at its default level, unpacked by both.
    const fs::path reference = work / "reference.zip";
    cpu_seconds({"zip", "-q", "-r", reference.string(), "."}, src);
    unpack("unpack tree", work, reference);
    fs::remove_all(src);

    // One folder of 5,000 small files.
    const fs::path flat = work / "flat";
    for (int i = 0; i < 5000; ++i) {
        write_file(flat / ("file_number_" + std::to_string(i) + ".txt"), std::to_string(i));
    }
    const fs::path flat_zip = work / "flat.zip";
    cpu_seconds({"zip", "-q", "-r", flat_zip.string(), "."}, flat);
    fs::remove_all(flat);
    unpack("unpack one folder of 5000 files", work, flat_zip);

    // One file 1,000 folders deep.
    const fs::path deep = work / "deep";
    std::string path = deep.string();
    ::mkdir(path.c_str(), 0777);
    for (int i = 0; i < 1000; ++i) {
        path += "/d";
        ::mkdir(path.c_str(), 0777);
    }
    std::ofstream(path + "/leaf.txt") << "at the bottom\n";
    const fs::path deep_zip = work / "deep.zip";
    cpu_seconds({"zip", "-q", "-r", deep_zip.string(), "."}, deep);
    fs::remove_all(deep);
    unpack("unpack one file 1000 folders deep", work, deep_zip);

    fs::remove_all(work);
    return 0;
}
