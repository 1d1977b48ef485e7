// The archiver adapters' overhead over their tools, side by side in the same
// run on the same ~40 MB tree of ~3,000 files (text, binary noise, empty
// files, nested directories). For each format the adapter's packing move
// (pack into a work directory, test, rename, delete the packed files) is
// timed against the tool's own packing of the same tree followed by its own
// test, and the adapter's unpack against the tool's unpack:
//
//   ZIP  PKZIP -m -rp       vs  zip -X -r -q -6 -m followed by unzip -tqq
//        PKUNZIP -d         vs  unzip -X -qq
//   ARJ  ARJ m -r           vs  arj m -r followed by arj t
//        ARJ x              vs  arj x
//   LHA  LHA m /r2x1z2      vs  jlha m followed by lhasa t
//        LHA x              vs  lhasa x
//
//   bench_adapters [PROGRAM-DIRECTORY] [zip|arj|lha]...
//       (default: runtime below the current directory; every format whose
//        tool is installed)
//
// One line per measurement: name, seconds for the adapter and the tool, and
// the ratio (the fastest of three rounds each, tool and adapter in turn).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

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

std::uintmax_t tree_bytes(const fs::path& root) {
    std::uintmax_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

double timed(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && ( " + command + " ) >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed (status %d): %s\n", status, line.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Format {
    const char* name;
    const char* tool;
    const char* archive;
    std::string adapter_pack, adapter_unpack;  // the adapter's words after its name
    std::string tool_pack, tool_unpack;        // the tool's commands (ARCHIVE replaced)
    const char* adapter;
    const char* unpacker;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path programs = fs::absolute(argc > 1 ? argv[1] : "runtime");
    std::vector<std::string> wanted;
    for (int i = 2; i < argc; ++i) wanted.push_back(argv[i]);
    const std::vector<Format> formats = {
        {"zip", "zip", "BENCH.ZIP", "-m -rp C:\\\\P\\\\BENCH.ZIP '*.*'", "-d C:\\\\P\\\\BENCH.ZIP",
         "zip -X -r -q -6 -m ARCHIVE . && unzip -tqq ARCHIVE", "unzip -X -qq ARCHIVE", "PKZIP.EXE",
         "PKUNZIP.EXE"},
        {"arj", "arj", "BENCH.ARJ", "m -r -jf C:\\\\P\\\\BENCH.ARJ '*.*'",
         "x -r -jf -jyC C:\\\\P\\\\BENCH.ARJ", "arj m ARCHIVE -r -y '*' && arj t ARCHIVE -y",
         "arj x ARCHIVE -y", "ARJ.EXE", "ARJ.EXE"},
        {"lha", "jlha", "BENCH.LZH", "m /r2x1z2 C:\\\\P\\\\BENCH.LZH '*.*'",
         "x C:\\\\P\\\\BENCH.LZH", "jlha m ARCHIVE * && lhasa tq ARCHIVE", "lhasa xq ARCHIVE",
         "LHA.EXE", "LHA.EXE"},
    };

    char pattern[] = "/tmp/tuvk_bench_adapters_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path source = root / "source";
    make_tree(source);
    std::printf("tree: 3000 files, %.1f MB\n", static_cast<double>(tree_bytes(source)) / 1e6);
    setenv("TUVK_DRIVES", ("C=" + root.string() + "/c").c_str(), 1);

    for (const Format& f : formats) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), f.name) == wanted.end())
            continue;
        if (!have(f.tool)) {
            std::printf("%s: %s is not installed, skipped\n", f.name, f.tool);
            continue;
        }
        // Three rounds, tool and adapter in turn on fresh copies of the tree;
        // the faster round of each counts.
        const fs::path ours = root / "c" / "P";
        const fs::path theirs = root / "tool";
        const fs::path theirs_out = root / "tool-out";
        const std::string their_archive = (root / f.archive).string();
        double pack_tool = 1e9, pack_ours = 1e9, unpack_tool = 1e9, unpack_ours = 1e9;
        for (int round = 0; round < 3; ++round) {
            for (const fs::path& p : {ours, theirs}) {
                fs::remove_all(p);
                fs::create_directories(p.parent_path());
                fs::copy(source, p, fs::copy_options::recursive);
            }
            fs::remove_all(theirs_out);
            fs::create_directories(theirs_out);
            fs::remove(their_archive);
            pack_tool = std::min(pack_tool, timed(theirs, replace_all(f.tool_pack, "ARCHIVE",
                                                                      "'" + their_archive + "'")));
            pack_ours = std::min(pack_ours, timed(ours, "'" + (programs / f.adapter).string() +
                                                            "' " + f.adapter_pack));
            unpack_tool =
                std::min(unpack_tool, timed(theirs_out, replace_all(f.tool_unpack, "ARCHIVE",
                                                                    "'" + their_archive + "'")));
            unpack_ours = std::min(unpack_ours, timed(ours, "'" + (programs / f.unpacker).string() +
                                                                "' " + f.adapter_unpack));
        }
        std::printf("%s pack+test: adapter %.3f s, tool %.3f s, ratio %.3f\n", f.name, pack_ours,
                    pack_tool, pack_ours / pack_tool);
        std::printf("%s unpack: adapter %.3f s, tool %.3f s, ratio %.3f\n", f.name, unpack_ours,
                    unpack_tool, unpack_ours / unpack_tool);
    }
    fs::remove_all(root);
    return 0;
}
