// What the engine costs per file, beside Info-ZIP, in the same run.
//
// Five trees: CMake's share tree (/usr/share/cmake-*, about 3,000 files of
// text, when it exists), 70 and 200 folders filled a file per folder in
// turn, one folder of 5,000 small files and one folder of 50,000. For each, an Info-ZIP archive
// (zip -6) is unpacked by ziptool and by unzip, and tested by both (unzip -t); the first tree is
// also packed by both at store, level 1, 6 and 9 (zip -0, -1, -6, -9).
//
// Each run is a child process; its CPU time (user + system) and peak
// memory come from wait4. Ours and the peer's runs take turns, and each
// figure is the best of the repeats, so a busy machine slows both alike.
// The line ends with our figure over the peer's (below 1: we use less).
// When strace is on the PATH, one more run of each is made under
// `strace -c -f` and the system calls counted, a figure that does not move
// with the machine's load, also given per file. The extraction lines also
// give our CPU time per file, which should stay flat as the trees grow and
// whatever the order of the entries.
//
// The adds also give the best wall time of each side: ours compresses on
// every processor the machine has; one more line at level 6 sets that beside
// our own add on one processor (taskset -c 0), CPU and wall.
//
// Usage: bench_per_file [REPEATS] [LARGEST] (default 5 and 50000 files).
// With TUVK_BASELINE_ZIPTOOL naming another build's ziptool, each
// extraction is also measured against that build, turn about.
// Needs zip and unzip on the PATH.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kZiptool = TUVK_ZIPTOOL;

using Run = bench::ChildRun;

// Runs argv in cwd with its output discarded.
Run run(const std::vector<std::string>& argv, const fs::path& cwd) {
    return bench::run_child(argv, cwd);
}

// The system calls of one run of argv, counted by strace; -1 without strace.
long system_calls(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& work) {
    static const bool have_strace = std::system("strace -V >/dev/null 2>&1") == 0;
    if (!have_strace) return -1;
    const fs::path out = work / "strace.txt";
    std::vector<std::string> traced = {"strace", "-c", "-f", "-o", out.string()};
    traced.insert(traced.end(), argv.begin(), argv.end());
    if (run(traced, cwd).cpu < 0) return -1;
    std::ifstream in(out);
    std::string line;
    long total = -1;
    while (std::getline(in, line)) {
        if (line.find(" total") == std::string::npos) continue;
        // "100.00    0.123456     5     45059      6441 total": the calls
        // are the fourth figure.
        double percent = 0, seconds = 0;
        long per_call = 0, calls = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %ld %ld", &percent, &seconds, &per_call, &calls) ==
            4) {
            total = calls;
        }
    }
    fs::remove(out);
    return total;
}

int g_repeats = 5;

struct Side {
    std::vector<std::string> argv;
    fs::path cwd;
    std::function<void()> prepare;  // clears what the last run left
};

struct Pair {
    Run ours, peer;
};

// Ours and the peer's turn about; the best CPU time and the largest peak of each.
Pair compare(const Side& ours, const Side& peer) {
    Pair best;
    for (int r = 0; r < g_repeats; ++r) {
        for (int side = 0; side < 2; ++side) {
            const Side& s = side == 0 ? ours : peer;
            Run& b = side == 0 ? best.ours : best.peer;
            s.prepare();
            const Run got = run(s.argv, s.cwd);
            if (got.cpu < 0) return Pair{};
            if (b.cpu < 0 || got.cpu < b.cpu) b.cpu = got.cpu;
            if (b.wall < 0 || got.wall < b.wall) b.wall = got.wall;
            b.peak_mb = std::max(b.peak_mb, got.peak_mb);
        }
    }
    return best;
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// call_files, when not 0, is the number of files the system calls are
// shared among: the calls per file are printed too.
void report(const std::string& what, const Pair& p, const char* peer, long calls_ours,
            long calls_peer, std::size_t files, std::size_t call_files = 0) {
    if (p.ours.cpu < 0 || p.peer.cpu < 0) {
        std::printf("%-40s FAILED\n", what.c_str());
        return;
    }
    std::printf("%-40s CPU ours %7.3f s  %-5s %7.3f s  ratio %5.2f", what.c_str(), p.ours.cpu, peer,
                p.peer.cpu, ratio(p.ours.cpu, p.peer.cpu));
    if (files != 0) std::printf("  (%.3f ms per file)", p.ours.cpu * 1000.0 / files);
    std::printf("\n%-40s wall ours %7.3f s  %-5s %7.3f s  ratio %5.2f", "", p.ours.wall, peer,
                p.peer.wall, ratio(p.ours.wall, p.peer.wall));
    std::printf("\n%-40s peak ours %6.1f MB  %-5s %6.1f MB  ratio %5.2f\n", "", p.ours.peak_mb,
                peer, p.peer.peak_mb, ratio(p.ours.peak_mb, p.peer.peak_mb));
    if (calls_ours >= 0 && calls_peer >= 0) {
        std::printf("%-40s system calls ours %8ld  %-5s %8ld  ratio %5.2f", "", calls_ours, peer,
                    calls_peer, ratio(static_cast<double>(calls_ours), calls_peer));
        if (call_files != 0) {
            std::printf("  (per file ours %.1f, %s %.1f)",
                        static_cast<double>(calls_ours) / static_cast<double>(call_files), peer,
                        static_cast<double>(calls_peer) / static_cast<double>(call_files));
        }
        std::printf("\n");
    }
}

std::size_t count_files(const fs::path& root) {
    std::size_t n = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) ++n;
    }
    return n;
}

void unpack_and_test(const std::string& name, const fs::path& work, const fs::path& archive,
                     std::size_t files) {
    const fs::path a = work / "out-ours";
    const fs::path b = work / "out-peer";
    const Side ours{
        {kZiptool, "extract", archive.string(), a.string()}, work, [&] { fs::remove_all(a); }};
    const Side peer{{"unzip", "-q", "-o", archive.string(), "-d", b.string()}, work, [&] {
                        fs::remove_all(b);
                    }};
    const Pair extract = compare(ours, peer);
    ours.prepare();
    peer.prepare();
    const long calls_ours = system_calls(ours.argv, work, work);
    const long calls_peer = system_calls(peer.argv, work, work);
    report("extract " + name, extract, "unzip", calls_ours, calls_peer, files, files);
    fs::remove_all(a);
    fs::remove_all(b);
    // Beside an earlier build of ziptool, when one is named, to see what a
    // change to the extraction costs on the same machine in the same run.
    const char* before = std::getenv("TUVK_BASELINE_ZIPTOOL");
    if (before != nullptr && *before != '\0') {
        const fs::path c = work / "out-before";
        const Side earlier{
            {before, "extract", archive.string(), c.string()}, work, [&] { fs::remove_all(c); }};
        const Pair p = compare(ours, earlier);
        ours.prepare();
        earlier.prepare();
        const long calls_now = system_calls(ours.argv, work, work);
        const long calls_before = system_calls(earlier.argv, work, work);
        report("extract " + name + " (vs before)", p, "before", calls_now, calls_before, files,
               files);
        fs::remove_all(a);
        fs::remove_all(c);
    }

    const Side test_ours{{kZiptool, "test", archive.string()}, work, [] {}};
    const Side test_peer{{"unzip", "-t", "-q", archive.string()}, work, [] {}};
    report("test " + name, compare(test_ours, test_peer), "unzip",
           system_calls(test_ours.argv, work, work), system_calls(test_peer.argv, work, work),
           files);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void pack(const std::string& name, const fs::path& work, const fs::path& src, std::size_t files) {
    const fs::path ours = work / "ours.zip";
    const fs::path peer = work / "peer.zip";
    struct Level {
        const char* what;
        std::vector<std::string> our_options;
        const char* zip_option;
    };
    const Level levels[] = {{"store", {"-m", "store"}, "-0"},
                            {"level 1", {"-m", "deflate", "-l", "1"}, "-1"},
                            {"level 6", {"-m", "deflate", "-l", "6"}, "-6"},
                            {"level 9", {"-m", "deflate", "-l", "9"}, "-9"}};
    for (const Level& level : levels) {
        std::vector<std::string> argv = {kZiptool, "add"};
        argv.insert(argv.end(), level.our_options.begin(), level.our_options.end());
        argv.push_back(ours.string());
        argv.push_back(src.string());
        const Side s_ours{argv, work, [&] { fs::remove(ours); }};
        const Side s_peer{{"zip", "-q", "-r", level.zip_option, peer.string(), "."}, src, [&] {
                              fs::remove(peer);
                          }};
        const Pair p = compare(s_ours, s_peer);
        s_ours.prepare();
        const long calls_ours = system_calls(s_ours.argv, work, work);
        s_peer.prepare();
        const long calls_peer = system_calls(s_peer.argv, src, work);
        report(std::string("add ") + level.what + " " + name + " (zip " + level.zip_option + ")", p,
               "zip", calls_ours, calls_peer, 0, files);
        if (p.ours.cpu >= 0 && p.peer.cpu >= 0) {
            const double a = static_cast<double>(fs::file_size(ours));
            const double b = static_cast<double>(fs::file_size(peer));
            std::printf("%-40s size ours %10.0f B  zip %10.0f B  ratio %5.3f\n", "", a, b, a / b);
        }
        if (std::string(level.zip_option) == "-6" && std::system("taskset -c 0 true") == 0) {
            // The same add on one processor, where nothing is compressed ahead.
            std::vector<std::string> one = {"taskset", "-c", "0"};
            one.insert(one.end(), argv.begin(), argv.end());
            std::vector<std::string> to_peer = std::move(one);
            to_peer[to_peer.size() - 2] = peer.string();
            const Side s_alone{to_peer, work, [&] { fs::remove(peer); }};
            const Pair q = compare(s_ours, s_alone);
            report(std::string("add level 6 ") + name + " (ours on 1 CPU)", q, "1 CPU", -1, -1, 0);
            if (q.ours.cpu >= 0 && read_file(ours) != read_file(peer)) {
                std::printf("%-40s ARCHIVES DIFFER\n", "");
            }
        }
        fs::remove(ours);
        fs::remove(peer);
    }
}

// One folder of `files` small files.
void make_flat(const fs::path& root, int files) {
    fs::create_directories(root);
    for (int i = 0; i < files; ++i) {
        std::ofstream(root / ("file_number_" + std::to_string(i) + ".txt"))
            << "file " << i << " of one folder\n";
    }
}

// Folders filled in turn: the archive's entries go d0/f0, d1/f0, ...
// d(N-1)/f0, d0/f1, ..., so that every file is made in another folder than
// the one before it.
void unpack_in_turn(const fs::path& work, int folders, int files) {
    const fs::path tree = work / "turn";
    const fs::path list = work / "turn.txt";
    std::ofstream names(list);
    for (int d = 0; d < folders; ++d) fs::create_directories(tree / ("d" + std::to_string(d)));
    for (int f = 0; f < files; ++f) {
        for (int d = 0; d < folders; ++d) {
            const std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f);
            std::ofstream(tree / name) << "file " << f << " of folder " << d << "\n";
            names << name << "\n";
        }
    }
    names.close();
    const fs::path archive = work / "turn.zip";
    const std::string command = "cd '" + tree.string() + "' && zip -q -6 '" + archive.string() +
                                "' -@ < '" + list.string() + "'";
    if (std::system(command.c_str()) == 0) {
        fs::remove_all(tree);
        const std::size_t count =
            static_cast<std::size_t>(folders) * static_cast<std::size_t>(files);
        unpack_and_test(
            std::to_string(folders) + " folders filled in turn (" + std::to_string(count) + ")",
            work, archive, count);
    }
    fs::remove_all(tree);
    fs::remove(list);
    fs::remove(archive);
}

}  // namespace

int main(int argc, char** argv) {
    g_repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int largest = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50000;

    char tmpl[] = "/tmp/bench-per-file-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    std::printf("best CPU seconds of %d runs each, ours and the peer's in turn\n", g_repeats);

    const fs::path share = bench::cmake_share();
    if (share.empty()) {
        std::printf("no /usr/share/cmake-* here: CMake's tree not measured\n");
    } else {
        const std::size_t files = count_files(share);
        const std::string name = share.filename().string() + " (" + std::to_string(files) + ")";
        const fs::path archive = work / "share.zip";
        run({"zip", "-q", "-r", "-6", archive.string(), "."}, share);
        unpack_and_test(name, work, archive, files);
        pack(name, work, share, files);
        fs::remove(archive);
    }

    // Folders filled in turn: 70 folders of 936 files (as many as an archive
    // without ZIP64 records may hold), and 200 of 327, more folders than
    // the extraction keeps open at once.
    unpack_in_turn(work, 70, 936);
    unpack_in_turn(work, 200, 327);

    for (const int files : {5000, largest}) {
        const fs::path flat = work / "flat";
        make_flat(flat, files);
        const fs::path archive = work / "flat.zip";
        run({"zip", "-q", "-r", "-6", archive.string(), "."}, flat);
        fs::remove_all(flat);
        unpack_and_test("one folder (" + std::to_string(files) + ")", work, archive,
                        static_cast<std::size_t>(files));
        fs::remove(archive);
        if (files == largest) break;
    }

    fs::remove_all(work);
    return 0;
}
