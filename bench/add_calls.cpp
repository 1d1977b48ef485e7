// What one add costs the machine, beside Info-ZIP, in the same run: CPU time
// split into user and system, wall time, and the system calls per file.
//
// The tree is CMake's share tree (/usr/share/cmake-*, about 3,000 files of
// text) or the folder given. Three adds of it at level 5 (or the level
// given) take turns: ours
// on every processor, ours on one (taskset -c 0, where nothing is
// compressed ahead) and zip -r at the same level; with TUVK_BASELINE_ZIPTOOL naming another
// build's ziptool, that build's add on every processor takes its turn too.
// Each figure is the best of the repeats (user, system, their sum and wall
// each on their own), so a busy machine slows every side alike. The sum's
// ratio to our one-processor run is the price of the threads.
//
// When strace is on the PATH, one more run of each is made under
// `strace -c -f`: the calls per file, and the kinds that make most of them.
// Our two archives must be the same bytes; a line says when they are not.
//
// Usage: bench_add_calls [REPEATS] [TREE] [LEVEL] (default 7, CMake's tree, 5).
// Needs zip on the PATH.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kZiptool = TUVK_ZIPTOOL;

struct Side {
    std::string name;
    std::vector<std::string> argv;
    fs::path cwd;
    fs::path archive;
    bench::ChildRun best;
};

void keep_best(bench::ChildRun& best, const bench::ChildRun& got) {
    auto lower = [](double& b, double g) {
        if (b < 0 || g < b) b = g;
    };
    lower(best.cpu, got.cpu);
    lower(best.user, got.user);
    lower(best.sys, got.sys);
    lower(best.wall, got.wall);
}

// The calls of one run of argv by kind, counted by strace; empty without it.
std::map<std::string, long> system_calls(const Side& side, const fs::path& work) {
    std::map<std::string, long> calls;
    static const bool have_strace = std::system("strace -V >/dev/null 2>&1") == 0;
    if (!have_strace) return calls;
    const fs::path out = work / "strace.txt";
    std::vector<std::string> traced = {"strace", "-c", "-f", "-o", out.string()};
    traced.insert(traced.end(), side.argv.begin(), side.argv.end());
    fs::remove(side.archive);
    if (bench::run_child(traced, side.cwd).cpu < 0) return calls;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // "  5.96    1.529941          43     35120         1 newfstatat": the
        // calls are the fourth figure, the name the last word.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() < 5 || w[0].find('.') == std::string::npos) continue;
        const long count = std::strtol(w[3].c_str(), nullptr, 10);
        if (count > 0) calls[w.back()] = count;
    }
    fs::remove(out);
    return calls;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path tree = argc > 2 ? fs::path(argv[2]) : bench::cmake_share();
    const int level = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 9) : 5;
    const std::string level_text = std::to_string(level);
    if (tree.empty() || !fs::is_directory(tree)) {
        std::printf("no tree to add (give one, or install CMake's share tree)\n");
        return 1;
    }
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        if (item.is_regular_file()) ++files;
    }
    char tmpl[] = "/tmp/bench-add-calls-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;

    std::vector<Side> sides;
    auto ours = [&](const std::string& name, const std::string& program, bool one_cpu) {
        Side s;
        s.name = name;
        s.archive = work / (std::to_string(sides.size()) + ".zip");
        if (one_cpu) s.argv = {"taskset", "-c", "0"};
        for (const std::string& a : {program, std::string("add"), std::string("-l"), level_text,
                                     s.archive.string(), tree.string()}) {
            s.argv.push_back(a);
        }
        s.cwd = work;
        sides.push_back(s);
    };
    ours("ours", kZiptool, false);
    const bool have_taskset = std::system("taskset -c 0 true >/dev/null 2>&1") == 0;
    if (have_taskset) ours("ours, 1 CPU", kZiptool, true);
    const char* before = std::getenv("TUVK_BASELINE_ZIPTOOL");
    if (before != nullptr && *before != '\0') ours("before", before, false);
    {
        Side z;
        z.name = "zip -r -" + level_text;
        z.archive = work / "zip.zip";
        z.argv = {"zip", "-q", "-r", "-" + level_text, z.archive.string(), "."};
        z.cwd = tree;
        sides.push_back(z);
    }

    std::printf("add -l %d of %s (%zu files): best of %d runs each, in turn\n", level,
                tree.string().c_str(), files, repeats);
    for (int r = 0; r < repeats; ++r) {
        for (Side& s : sides) {
            fs::remove(s.archive);
            const bench::ChildRun got = bench::run_child(s.argv, s.cwd);
            if (got.cpu < 0) {
                std::printf("%s FAILED\n", s.name.c_str());
                return 1;
            }
            keep_best(s.best, got);
        }
    }
    if (have_taskset && read_file(sides[0].archive) != read_file(sides[1].archive)) {
        std::printf("ARCHIVES DIFFER between ours and ours on 1 CPU\n");
    }
    const Side& alone = sides[have_taskset ? 1 : 0];
    const Side& peer = sides.back();
    std::printf("%-14s %8s %8s %8s %8s %10s %10s %10s\n", "", "user s", "sys s", "CPU s", "wall s",
                "CPU/1 CPU", "CPU/zip", "wall/zip");
    for (const Side& s : sides) {
        std::printf("%-14s %8.3f %8.3f %8.3f %8.3f %10.2f %10.2f %10.2f\n", s.name.c_str(),
                    s.best.user, s.best.sys, s.best.cpu, s.best.wall, s.best.cpu / alone.best.cpu,
                    s.best.cpu / peer.best.cpu, s.best.wall / peer.best.wall);
    }
    for (const Side& s : sides) {
        const std::map<std::string, long> calls = system_calls(s, work);
        if (calls.empty()) continue;
        long total = 0;
        std::vector<std::pair<long, std::string>> kinds;
        for (const auto& [name, count] : calls) {
            if (name == "total") continue;
            total += count;
            kinds.emplace_back(count, name);
        }
        std::sort(kinds.rbegin(), kinds.rend());
        std::printf("%-14s system calls %7ld, %5.2f per file:", s.name.c_str(), total,
                    static_cast<double>(total) / static_cast<double>(files));
        for (std::size_t i = 0; i < kinds.size() && i < 8; ++i) {
            std::printf(" %s %.2f", kinds[i].second.c_str(),
                        static_cast<double>(kinds[i].first) / static_cast<double>(files));
        }
        std::printf("\n");
    }
    fs::remove_all(work);
    return 0;
}
