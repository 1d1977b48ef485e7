// The launcher's whole cycle against the outside tools on the same tree, in
// the same run: a ~40 MB tree of ~3,000 files (text, binary noise, empty
// files, nested directories) is packed by TUVKPRO's internal ZIP engine at
// deflate level 5, then one full cycle (unpack, run a program that does
// nothing, repack) is timed against `unzip` followed by `zip -r -5` on the
// same tree. Then update mode with one changed file, and the launcher's own
// time for a program that is never packed.
//
//   bench_cycle [TUVKPRO]      (default: runtime/TUVKPRO below the current directory)
//
// One line per measurement: name, seconds, and the ratio to the peer.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// ~3,000 files, ~40 MB: one in five binary noise, the rest text of varying length.
void make_tree(const fs::path& root) {
    std::mt19937 rng(42);
    const char* dirs[] = {"", "DATA", "Data/Levels", "GFX/Sprites", "SOUND", "save/slots"};
    std::size_t total = 0;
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
        total += bytes.size();
        write(path, bytes);
    }
    std::printf("tree: 3000 files, %.1f MB\n", static_cast<double>(total) / 1e6);
}

double timed(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system((command + " >/dev/null 2>>/tmp/bench_cycle.err").c_str());
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed (status %d): %s\n", status, command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path launcher = fs::absolute(argc > 1 ? argv[1] : "runtime/TUVKPRO");
    char pattern[] = "/tmp/tuvk_bench_cycle_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path c = root / "c";
    fs::create_directories(c / "TUVKPRO");
    fs::copy_file(launcher.parent_path().parent_path() / "data" / "ERRORS.OPL",
                  c / "TUVKPRO" / "ERRORS.OPL");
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
    make_tree(c / "PROG");
    write(c / "PROG" / "RUN.EXE",
          "#!/bin/sh\n[ -n \"$BENCH_CHANGE\" ] && echo changed >> DATA/changed.txt\nexit 0\n");
    const std::string run = "cd '" + root.string() +
                            "' && env -u COMSPEC TUVK_DRIVES=C=" + c.string() +
                            " TUVK_UI=headless TUVK_FAST=1 TUVK_KEYS=/dev/null " +
                            "'TUVKPRO=C:\\TUVKPRO' '" + launcher.string() + "' ";

    // The peers on a copy of the same tree.
    const fs::path peer = root / "peer";
    fs::create_directories(peer);
    fs::copy(c / "PROG", peer / "tree", fs::copy_options::recursive);
    timed("cd '" + (peer / "tree").string() + "' && zip -q -r -5 ../tree.zip .");
    fs::remove_all(peer / "tree");
    const double peer_cycle = timed("cd '" + peer.string() + "' && unzip -q tree.zip -d tree") +
                              timed("cd '" + (peer / "tree").string() +
                                    "' && rm -f ../tree.zip && zip -q -r -5 ../tree.zip .");

    timed(run + "PROG");  // the first run packs the tree
    const double cycle = timed(run + "PROG");
    std::printf(
        "full cycle (unpack, run, repack)  %.3f s   peer unzip + zip -r -5 %.3f s   "
        "ratio %.2f\n",
        cycle, peer_cycle, cycle / peer_cycle);

    // Update mode on the same archive: the program changes one file.
    std::string update_run = run;
    update_run.replace(update_run.find("-u COMSPEC "), 11, "-u COMSPEC BENCH_CHANGE=1 ");
    const double update_first = timed(update_run + "UPD");
    const double update = timed(update_run + "UPD");
    std::printf(
        "update mode, one changed file     %.3f s   full cycle %.3f s   ratio %.2f "
        "(first update-mode run %.3f s)\n",
        update, cycle, update / cycle, update_first);

    // The launcher's own time around a program that is never packed.
    timed("cd '" + (c / "PROG").string() + "' && unzip -q -o PROG.ZIP");
    const double bare = timed("sh '" + (c / "PROG" / "RUN.EXE").string() + "'");
    double launched = 0;
    for (int i = 0; i < 20; ++i) launched += timed(run + "NONE");
    std::printf("launcher overhead, unpacked program  %.1f ms (program alone %.1f ms)\n",
                (launched / 20 - bare) * 1000, bare * 1000);
    fs::remove_all(root);
    return 0;
}
