// The launcher's whole cycle beside the tools a user would pick instead, in
// the same run, on the same tree.
//
// The tree is CMake's share tree (/usr/share/cmake-3.25, about 3,100 files)
// when it is there, a directory given on the command line, or else a
// generated one of about 3,000 files. TUVKPRO packs it once with its internal
// ZIP engine at deflate level 5; then, interleaved round by round:
//
//   full cycle   TUVKPRO unpacks, runs a program that does nothing and packs
//                the tree again; the peer is `unzip`, `zip -r -5` of the
//                unpacked tree and `rm -rf` of it, on Info-ZIP's archive of
//                the same tree; and the same tools made as durable as the
//                cycle (`sync -f` of the unpacked tree before its archive
//                goes, `sync` of the new archive and its folder before the
//                tree goes): on a drive mounted with `discard` a tree that
//                reached the disk costs far more to delete than one that
//                never left the page cache, and only the synced peer pays
//                that as the cycle does;
//   update mode  the same archive with UpdateOption=YES, the program
//                changing one file, against the full cycle; beside it the
//                least any update run can cost, an unpack and a deletion of
//                the tree alone (`unzip` + `rm -rf`, and our engine's
//                extraction by ziptool + `rm -rf`), against the same cycle;
//   NONE         the launcher around a program that is never packed (the
//                tree left unpacked), against the program run alone.
//
// Each figure is CPU time (user + system, the child and everything it
// started), the best of the rounds, so that a busy machine slows both sides
// alike and a slow round does not count; wall time is shown beside the
// cycle's. Then each is run once under `strace -c -f` and its system calls
// counted, a figure that does not move with the machine's load at all
// (skipped when strace is missing).
//
//   bench_cycle [TUVKPRO [TREE [ROUNDS [EARLIER]]]]
//
// EARLIER names another build's TUVKPRO (beside its own command processor
// and message library): the full cycle, update mode and the NONE runs then go
// round by round through both launchers (and the program alone), so that a
// change is measured against the build before it under the same load.
//
// Then what forcing an unpacked tree to the disk costs, the two ways there
// are: one syncfs of its file system, or an fsync of every file and folder;
// each measured (wall time) right after an unpack of its own, alternately.
//
// Needs zip and unzip on the PATH. One line per measurement: ours, theirs
// and ours over theirs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace fs = std::filesystem;

namespace {

// ---- Running a child and measuring it -----------------------------------------------

struct Measure {
    double cpu = 0;  // user + system of the child and its waited-for descendants
    double wall = 0;
    long faults = 0;  // page faults (minor and major) of the same
};

using bench::Command;

std::string g_log;  // the children's standard error

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_cycle: %s (the children's messages are in %s)\n", what.c_str(),
                 g_log.c_str());
    std::exit(1);
}

Measure run(const Command& c) {
    const bench::ChildRun r = bench::run_logged(c, g_log);
    if (r.cpu < 0) fail("failed with status " + std::to_string(r.status) + ": " + c.argv.back());
    return {r.cpu, r.wall, r.faults};
}

// The least CPU time seen, and the wall time of that run.
struct Best {
    Measure best{std::numeric_limits<double>::max(), 0, 0};
    void add(const Measure& m) {
        if (m.cpu < best.cpu) best = m;
    }
};

bool have_strace() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

// The number of system calls the command and everything it starts make.
long count_system_calls(const Command& c, const fs::path& scratch) {
    const fs::path out = scratch / "strace.txt";
    Command traced = c;
    traced.argv.insert(traced.argv.begin(), {"strace", "-f", "-c", "-o", out.string()});
    run(traced);
    std::ifstream in(out);
    std::string line;
    long calls = -1;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.size() >= 5 && w.back() == "total") calls = std::stol(w[3]);
    }
    if (calls < 0) fail("no total in strace's summary");
    return calls;
}

// ---- The tree ----------------------------------------------------------------------------

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// ~3,000 files, ~40 MB: one in five binary noise, the rest text of varying length.
void make_tree(const fs::path& root) {
    std::mt19937 rng(42);
    const char* dirs[] = {"", "DATA", "Data/Levels", "GFX/Sprites", "SOUND", "save/slots"};
    for (int i = 0; i < 3000; ++i) {
        const fs::path path =
            root / dirs[rng() % 6] / ("File_" + std::to_string(i) + (i % 3 ? ".DAT" : ".txt"));
        std::string bytes;
        if (i % 97 == 0) {
            // empty
        } else if (i % 5 == 0) {
            bytes.resize(20000 + rng() % 20000);
            for (char& c : bytes) c = static_cast<char>(rng());
        } else {
            while (bytes.size() < 8000 + rng() % 8000) {
                bytes += "record " + std::to_string(rng() % 1000) + " value " +
                         std::to_string(rng() % 100000) + "\r\n";
            }
        }
        write(path, bytes);
    }
}

void describe_tree(const fs::path& root, const std::string& source) {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            ++files;
            bytes += e.file_size();
        }
    }
    std::printf("tree: %s, %zu files, %.1f MB\n", source.c_str(), files,
                static_cast<double>(bytes) / 1e6);
}

void line(const char* name, double ours, double theirs, const char* unit, const char* peer) {
    std::printf("%-34s %9.3f %s   %-28s %9.3f %s   ratio %.2f\n", name, ours, unit, peer, theirs,
                unit, ours / theirs);
}

void count_line(const char* name, long ours, long theirs, const char* peer) {
    std::printf("%-34s %9ld calls %-28s %9ld calls ratio %.2f\n", name, ours, peer, theirs,
                static_cast<double>(ours) / static_cast<double>(theirs));
}

// The file system the scratch folder lies on and its mount options, from the
// longest mount point that holds it.
void describe_mount(const fs::path& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, type, options, best_type, best_options;
    std::size_t best = 0;
    const std::string path = fs::canonical(folder).string() + "/";
    while (mounts >> device >> point >> type >> options) {
        std::string rest;
        std::getline(mounts, rest);
        const std::string prefix = point == "/" ? "/" : point + "/";
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
            best = prefix.size();
            best_type = type;
            best_options = options;
        }
    }
    std::printf("scratch: %s on %s (%s)\n", folder.c_str(), best_type.c_str(),
                best_options.c_str());
}

// ---- Forcing a tree to the disk --------------------------------------------------

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// syncfs on a descriptor of the tree's root: every dirty page of its file system.
double force_by_file_system(const fs::path& root) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) fail("syncfs failed");
    close(fd);
    return seconds_since(start);
}

// fsync of every file and every folder of the tree, in one walk.
void fsync_below(int folder) {
    DIR* d = fdopendir(dup(folder));
    if (d == nullptr) fail("a folder cannot be read");
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // a link
        struct stat st {};
        fstat(fd, &st);
        if (S_ISDIR(st.st_mode)) fsync_below(fd);
        if (fsync(fd) != 0) fail("fsync failed");
        close(fd);
    }
    closedir(d);
}

double force_file_by_file(const fs::path& root) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("the tree cannot be opened");
    fsync_below(fd);
    if (fsync(fd) != 0) fail("fsync failed");
    close(fd);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path launcher = fs::absolute(argc > 1 ? argv[1] : "runtime/TUVKPRO");
    const fs::path errors = launcher.parent_path().parent_path() / "data" / "ERRORS.OPL";
    fs::path source = argc > 2 ? fs::path(argv[2]) : fs::path("/usr/share/cmake-3.25");
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const fs::path earlier = argc > 4 ? fs::absolute(argv[4]) : fs::path();
    if (!fs::exists(launcher) || !fs::exists(errors)) {
        std::fprintf(stderr, "bench_cycle: %s or %s is missing\n", launcher.c_str(),
                     errors.c_str());
        return 1;
    }
    // TMPDIR picks the drive the cycle runs on: the cost of deleting a tree
    // that reached the disk depends on how that file system is mounted.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmpdir != nullptr && *tmpdir ? tmpdir : "/tmp") + "/tuvk_bench_cycle_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("the scratch folder cannot be made");
    const fs::path root = pattern;
    describe_mount(root);
    g_log = (root / "children.log").string();
    const fs::path c = root / "c";
    fs::create_directories(c / "TUVKPRO");
    fs::copy_file(errors, c / "TUVKPRO" / "ERRORS.OPL");
    write(c / "TUVKPRO" / "TUVKPRO.INI",
          "[OPTIONS]\r\nNetworkMultitasker=NO\r\nPrelogType=NONE\r\n");
    const std::string info =
        "[TVF]\r\nProgramDrive=C:\r\nProgramDirectory=\\PROG\r\n"
        "ProgramName=RUN.EXE\r\nCompressedFileName=PROG\r\n"
        "CompressedFileDirectory=\\\r\nIntZipCompressionMode=DEFLATE\r\n"
        "IntZipDeflateLevel=5\r\n";
    write(c / "TUVKPRO" / "PROG.TVD", info + "CompressionType=INTZIP\r\n");
    write(c / "TUVKPRO" / "UPD.TVD", info + "CompressionType=INTZIP\r\nUpdateOption=YES\r\n");
    write(c / "TUVKPRO" / "NONE.TVD", info + "CompressionType=NONE\r\n");
    if (fs::is_directory(source)) {
        fs::copy(source, c / "PROG", fs::copy_options::recursive);
        describe_tree(c / "PROG", source.string());
    } else {
        make_tree(c / "PROG");
        describe_tree(c / "PROG", "generated");
    }
    // The program appends a line to one file when asked to change it.
    write(c / "PROG" / "RUN.EXE",
          "#!/bin/sh\n[ -n \"$BENCH_CHANGE\" ] && echo changed >> bench-changed.txt\nexit 0\n");

    const std::vector<std::string> env = {"TUVK_DRIVES=C=" + c.string(), "TUVK_UI=headless",
                                          "TUVK_FAST=1", "TUVK_KEYS=/dev/null",
                                          "TUVKPRO=C:\\TUVKPRO"};
    unsetenv("COMSPEC");
    auto launch = [&](const char* name, bool change) {
        Command cmd{{launcher.string(), name}, env, root};
        if (change) cmd.env.push_back("BENCH_CHANGE=1");
        return cmd;
    };
    auto shell = [&](const std::string& text, const fs::path& cwd) {
        return Command{{"/bin/sh", "-c", text}, {}, cwd};
    };

    // The peer's archive of the same tree, then the tree packed by the launcher.
    const fs::path peer = root / "peer";
    fs::create_directories(peer);
    fs::copy(c / "PROG", peer / "tree", fs::copy_options::recursive);
    run(shell("cd tree && zip -q -r -5 ../tree.zip . && cd .. && rm -rf tree", peer));
    const Command peer_cycle = shell(
        "unzip -q tree.zip -d tree && cd tree && rm -f ../tree.zip && "
        "zip -q -r -5 ../tree.zip . && cd .. && rm -rf tree",
        peer);
    // The same tools made as durable as the launcher's cycle: the unpacked
    // tree forced to the disk before the archive goes, the new archive
    // before the tree goes.
    const Command durable_peer_cycle = shell(
        "unzip -q tree.zip -d tree && sync -f tree && cd tree && rm -f ../tree.zip && "
        "zip -q -r -5 ../tree.zip . && sync ../tree.zip .. && cd .. && rm -rf tree",
        peer);
    run(launch("PROG", false));
    // An unpack and a deletion with nothing else: what an update run cannot
    // do without. Ours unpacks the launcher's own archive.
    const Command peer_unpack_delete = shell("unzip -q tree.zip -d tree && rm -rf tree", peer);
    const fs::path ziptool = TUVK_ZIPTOOL;
    const Command ours_unpack_delete =
        shell("'" + ziptool.string() + "' extract '" + (c / "PROG" / "PROG.ZIP").string() +
                  "' tree >/dev/null && rm -rf tree",
              root);
    const bool have_ziptool = fs::exists(ziptool);

    auto earlier_launch = [&](const char* name, bool change) {
        Command cmd = launch(name, change);
        cmd.argv[0] = earlier.string();
        return cmd;
    };
    Best ours_cycle, theirs_cycle, durable_theirs, update, peer_floor, our_floor, earlier_cycle,
        earlier_update;
    for (int i = 0; i < rounds; ++i) {
        ours_cycle.add(run(launch("PROG", false)));
        if (!earlier.empty()) earlier_cycle.add(run(earlier_launch("PROG", false)));
        theirs_cycle.add(run(peer_cycle));
        durable_theirs.add(run(durable_peer_cycle));
        update.add(run(launch("UPD", true)));
        if (!earlier.empty()) earlier_update.add(run(earlier_launch("UPD", true)));
        peer_floor.add(run(peer_unpack_delete));
        if (have_ziptool) our_floor.add(run(ours_unpack_delete));
    }
    std::printf("CPU time, best of %d rounds (user + system):\n", rounds);
    line("full cycle (unpack, run, repack)", ours_cycle.best.cpu, theirs_cycle.best.cpu, "s",
         "unzip + zip -r -5 + rm -rf");
    line("  wall time of those runs", ours_cycle.best.wall, theirs_cycle.best.wall, "s", "");
    line("full cycle, the same", ours_cycle.best.cpu, durable_theirs.best.cpu, "s",
         "the same, synced as ours");
    line("  wall time of those runs", ours_cycle.best.wall, durable_theirs.best.wall, "s", "");
    line("update mode, one changed file", update.best.cpu, ours_cycle.best.cpu, "s",
         "our full cycle");
    line("  unzip + rm -rf alone", peer_floor.best.cpu, ours_cycle.best.cpu, "s", "our full cycle");
    if (have_ziptool) {
        line("  ziptool extract + rm -rf alone", our_floor.best.cpu, ours_cycle.best.cpu, "s",
             "our full cycle");
    }
    if (!earlier.empty()) {
        line("full cycle, this launcher", ours_cycle.best.cpu, earlier_cycle.best.cpu, "s",
             "the earlier launcher");
        line("  wall time of those runs", ours_cycle.best.wall, earlier_cycle.best.wall, "s", "");
        line("update mode, this launcher", update.best.cpu, earlier_update.best.cpu, "s",
             "the earlier launcher");
        line("  wall time of those runs", update.best.wall, earlier_update.best.wall, "s", "");
    }

    if (have_ziptool) {
        // Each way forces a tree its own unpack has just written.
        const fs::path unpacked = root / "forced";
        const Command unpack = shell("'" + ziptool.string() + "' extract '" +
                                         (c / "PROG" / "PROG.ZIP").string() + "' forced >/dev/null",
                                     root);
        double by_file_system = std::numeric_limits<double>::max();
        double file_by_file = std::numeric_limits<double>::max();
        for (int i = 0; i < rounds; ++i) {
            fs::remove_all(unpacked);
            run(unpack);
            by_file_system = std::min(by_file_system, force_by_file_system(unpacked));
            fs::remove_all(unpacked);
            run(unpack);
            file_by_file = std::min(file_by_file, force_file_by_file(unpacked));
        }
        fs::remove_all(unpacked);
        std::printf("forcing an unpacked tree to the disk, wall time, best of %d:\n", rounds);
        line("one syncfs of the file system", by_file_system, file_by_file, "s",
             "fsync of each file and folder");
    }

    // NONE: the tree stays unpacked; the launcher around the program against
    // the program alone.
    run(shell("unzip -q -o PROG.ZIP && rm -f PROG.ZIP", c / "PROG"));
    const Command program{{"/bin/sh", (c / "PROG" / "RUN.EXE").string()}, {}, c / "PROG"};
    Command none_earlier = launch("NONE", false);
    none_earlier.argv[0] = earlier.string();
    Best none, alone, before;
    for (int i = 0; i < 10 * rounds; ++i) {
        none.add(run(launch("NONE", false)));
        if (!earlier.empty()) before.add(run(none_earlier));
        alone.add(run(program));
    }
    std::printf(
        "launcher overhead, CompressionType NONE  %7.1f ms   (launcher and program %.1f ms, "
        "program alone %.1f ms; CPU, best of %d; page faults %ld and %ld)\n",
        (none.best.cpu - alone.best.cpu) * 1000, none.best.cpu * 1000, alone.best.cpu * 1000,
        10 * rounds, none.best.faults, alone.best.faults);
    if (!earlier.empty()) {
        std::printf(
            "  the earlier launcher, same rounds     %7.1f ms   (launcher and program %.1f ms; "
            "page faults %ld)\n",
            (before.best.cpu - alone.best.cpu) * 1000, before.best.cpu * 1000, before.best.faults);
    }

    if (have_strace()) {
        std::printf("system calls (strace -c -f, one run each):\n");
        const long none_calls = count_system_calls(launch("NONE", false), root);
        const long earlier_calls = earlier.empty() ? 0 : count_system_calls(none_earlier, root);
        const long alone_calls = count_system_calls(program, root);
        run(launch("PROG", false));  // packs the unpacked tree again
        const long cycle_calls = count_system_calls(launch("PROG", false), root);
        const long peer_calls = count_system_calls(peer_cycle, root);
        const long update_calls = count_system_calls(launch("UPD", true), root);
        count_line("full cycle", cycle_calls, peer_calls, "unzip + zip -r -5 + rm -rf");
        count_line("update mode, one changed file", update_calls, cycle_calls, "our full cycle");
        count_line("CompressionType NONE", none_calls, alone_calls, "program alone");
        if (!earlier.empty()) {
            count_line("  the same, earlier launcher", earlier_calls, alone_calls, "program alone");
        }
    } else {
        std::printf("system calls: strace not found, not counted\n");
    }
    fs::remove_all(root);
    return 0;
}
