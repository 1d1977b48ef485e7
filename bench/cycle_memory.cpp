// The launcher's peak memory over its cycle, beside the tools a user would
// pick instead, in the same run, on trees of small files of two sizes: what
// each side needs per file.
//
// For each size (10,000 and 20,000 files by default, a hundred to a folder,
// 40 to 200 bytes each) a drive is set up as bench_cycle sets one up, the
// tree packed once by TUVKPRO with its internal ZIP engine at deflate level
// 5, and then, round by round:
//
//   cycle        TUVKPRO unpacks, runs a program that does nothing and packs
//                the tree again (INTZIP);
//   update       the same with UpdateOption=YES, the program changing one
//                file;
//   unzip        Info-ZIP's unpack of its own archive of the same tree;
//   zip -r -5    Info-ZIP's pack of the unpacked tree.
//
// Peak memory is the largest resident set of the run's processes (wait4's
// ru_maxrss: the launcher, its command processor and the program, whichever
// was largest), the least of the rounds, so that a page the allocator kept
// by chance in one round does not count. The growth per file is the
// difference between the two sizes' peaks over the difference in files: what
// the fixed cost (the program's code, the engine's tables, the parallel
// pack's bounded buffers) leaves out.
//
//   bench_cycle_memory [TUVKPRO [ROUNDS [SMALL LARGE]]]
//
// Needs zip and unzip on the PATH.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"

namespace fs = std::filesystem;

namespace {

std::string g_log;  // the children's standard error

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_cycle_memory: %s (the children's messages are in %s)\n",
                 what.c_str(), g_log.c_str());
    std::exit(1);
}

using bench::Command;

// Runs the command and answers its peak resident set in KB.
long peak_kb(const Command& c) {
    const bench::ChildRun r = bench::run_logged(c, g_log);
    if (r.cpu < 0) fail("failed with status " + std::to_string(r.status) + ": " + c.argv.back());
    return static_cast<long>(r.peak_mb * 1024.0);
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// files small files, a hundred to a folder, names of ordinary length.
void make_tree(const fs::path& root, int files) {
    std::mt19937 rng(7);
    for (int i = 0; i < files; ++i) {
        std::string bytes;
        const std::size_t size = 40 + rng() % 160;
        while (bytes.size() < size) bytes += "line " + std::to_string(rng() % 100000) + "\r\n";
        write(root / ("DIR" + std::to_string(i / 100)) / ("FILE" + std::to_string(i) + ".DAT"),
              bytes);
    }
}

struct Peaks {
    long cycle = 0, update = 0, unzip = 0, zip = 0;
};

void keep_least(long& best, long got) {
    if (best == 0 || got < best) best = got;
}

Peaks measure(const fs::path& launcher, const fs::path& errors, const fs::path& root, int files,
              int rounds) {
    const fs::path c = root / "c";
    fs::create_directories(c / "TUVKPRO");
    fs::copy_file(errors, c / "TUVKPRO" / "ERRORS.OPL");
    write(c / "TUVKPRO" / "TUVKPRO.INI",
          "[OPTIONS]\r\nNetworkMultitasker=NO\r\nPrelogType=NONE\r\n");
    const std::string info =
        "[TVF]\r\nProgramDrive=C:\r\nProgramDirectory=\\PROG\r\n"
        "ProgramName=RUN.EXE\r\nCompressedFileName=PROG\r\n"
        "CompressedFileDirectory=\\\r\nIntZipCompressionMode=DEFLATE\r\n"
        "IntZipDeflateLevel=5\r\nCompressionType=INTZIP\r\n";
    write(c / "TUVKPRO" / "PROG.TVD", info);
    write(c / "TUVKPRO" / "UPD.TVD", info + "UpdateOption=YES\r\n");
    make_tree(c / "PROG", files);
    write(c / "PROG" / "RUN.EXE",
          "#!/bin/sh\n[ -n \"$BENCH_CHANGE\" ] && echo changed >> bench-changed.txt\nexit 0\n");

    const std::vector<std::string> env = {"TUVK_DRIVES=C=" + c.string(), "TUVK_UI=headless",
                                          "TUVK_FAST=1", "TUVK_KEYS=/dev/null",
                                          "TUVKPRO=C:\\TUVKPRO"};
    auto launch = [&](const char* name, bool change) {
        Command cmd{{launcher.string(), name}, env, root};
        if (change) cmd.env.push_back("BENCH_CHANGE=1");
        return cmd;
    };
    auto shell = [&](const std::string& text, const fs::path& cwd) {
        return Command{{"/bin/sh", "-c", text}, {}, cwd};
    };

    // Info-ZIP's archive of the same tree, then the tree packed by the launcher.
    const fs::path peer = root / "peer";
    fs::create_directories(peer);
    fs::copy(c / "PROG", peer / "tree", fs::copy_options::recursive);
    peak_kb(shell("cd tree && zip -q -r -5 ../tree.zip . && cd .. && rm -rf tree", peer));
    peak_kb(launch("PROG", false));

    Peaks least;
    for (int i = 0; i < rounds; ++i) {
        keep_least(least.cycle, peak_kb(launch("PROG", false)));
        keep_least(least.update, peak_kb(launch("UPD", true)));
        // Each peer measured alone: the largest of its processes is the figure.
        keep_least(least.unzip,
                   peak_kb(Command{{"unzip", "-q", "tree.zip", "-d", "tree"}, {}, peer}));
        keep_least(
            least.zip,
            peak_kb(Command{{"zip", "-q", "-r", "-5", "../again.zip", "."}, {}, peer / "tree"}));
        fs::remove_all(peer / "tree");
        fs::remove(peer / "again.zip");
    }
    fs::remove_all(c);
    fs::remove_all(peer);
    return least;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path launcher = fs::absolute(argc > 1 ? argv[1] : "runtime/TUVKPRO");
    const fs::path errors = launcher.parent_path().parent_path() / "data" / "ERRORS.OPL";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int small = argc > 4 ? std::atoi(argv[3]) : 10000;
    const int large = argc > 4 ? std::atoi(argv[4]) : 20000;
    if (!fs::exists(launcher) || !fs::exists(errors)) {
        std::fprintf(stderr, "bench_cycle_memory: %s or %s is missing\n", launcher.c_str(),
                     errors.c_str());
        return 1;
    }
    if (small <= 0 || large <= small) {
        std::fprintf(stderr, "bench_cycle_memory: SMALL must be below LARGE\n");
        return 1;
    }
    char pattern[] = "/tmp/tuvk_bench_memory_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    g_log = (root / "children.log").string();
    unsetenv("COMSPEC");

    const Peaks a = measure(launcher, errors, root, small, rounds);
    const Peaks b = measure(launcher, errors, root, large, rounds);
    std::printf("peak memory (largest process of the run), least of %d rounds:\n", rounds);
    std::printf("%-28s %10d files %10d files   growth per file\n", "", small, large);
    const double files = static_cast<double>(large - small);
    auto row = [&](const char* name, long at_small, long at_large) {
        const double growth = static_cast<double>(at_large - at_small) / files;
        std::printf("%-28s %13.1f MB %13.1f MB   %6.3f KB\n", name, at_small / 1024.0,
                    at_large / 1024.0, growth);
        return growth;
    };
    const double cycle = row("TUVKPRO full cycle (INTZIP)", a.cycle, b.cycle);
    const double update = row("TUVKPRO update mode", a.update, b.update);
    const double unzip = row("unzip", a.unzip, b.unzip);
    const double zip = row("zip -r -5", a.zip, b.zip);
    const double peer = std::max(unzip, zip);
    std::printf("growth per file over the largest peer's (%s): cycle %.2f, update mode %.2f\n",
                zip >= unzip ? "zip" : "unzip", cycle / peer, update / peer);
    fs::remove_all(root);
    return 0;
}
