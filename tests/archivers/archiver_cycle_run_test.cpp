// ZIP, ARJ and LHA programs through the real TUVKPRO and the archiver
// adapters, headless, in a scratch drive: the first run packs the tree the
// program ran from, every later run unpacks, runs and repacks, and the
// program finds the tree as it left it. The adapters lie on the DOS PATH
// (drive T: is the build's program directory).

#include "launcher_harness.h"
#include "program_tree.h"

namespace launcher_test {
namespace {

const fs::path kPrograms = fs::path(TUVK_BINARY_DIR) / "runtime";

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int run_quiet(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Kind {
    const char* type;     // CompressionType
    const char* archive;  // in the program directory
    const char* tester;   // the format's own test command
    const char* tool;
};

const Kind kKinds[] = {
    {"ZIP", "DEMO.ZIP", "unzip -tqq", "zip"},
    {"ARJ", "DEMO.ARJ", "arj t", "arj"},
    {"LHA", "DEMO.LZH", "lhasa t", "jlha"},
};

class ArchiverCycle : public ::testing::Test {
  protected:
    std::map<std::string, std::string> env(const ScratchDrive& d) const {
        return {{"TUVK_DRIVES", "C=" + d.c().string() + ";T=" + kPrograms.string()},
                {"TUVK_PATH", "T:\\"}};
    }
    void program(ScratchDrive& d, const Kind& k, std::vector<std::string> extra = {}) const {
        std::vector<std::string> info{"ProgramDrive=C:",
                                      "ProgramDirectory=\\GAMES\\DEMO",
                                      "ProgramName=DEMO.EXE",
                                      "CompressedFileName=DEMO",
                                      std::string("CompressionType=") + k.type,
                                      "TestArchiveIntegrity=YES"};
        info.insert(info.end(), extra.begin(), extra.end());
        d.information(info, false);
    }
    // Files of the program directory other than the archive.
    static std::vector<std::string> loose_files(const ScratchDrive& d, const Kind& k) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(d.program_dir())) {
            if (e.is_regular_file() && e.path().filename() != k.archive)
                out.push_back(fs::relative(e.path(), d.program_dir()).string());
        }
        return out;
    }
};

// A program that copies its tree out as it finds it (before/N) and as it
// leaves it (after/N), and changes it in between: a counter goes up, a file
// is added in a new directory, one is rewritten and one deleted.
void changing_program(ScratchDrive& d) {
    const std::string out = d.root().string();
    d.script(d.program_dir() / "DEMO.EXE",
             "n=$(cat count.txt 2>/dev/null || echo 0); n=$((n+1))\n"
             "mkdir -p " +
                 out + "/before/$n && cp -a . " + out +
                 "/before/$n/\n"
                 "echo $n > count.txt\n"
                 "mkdir -p \"New Dir $n\" && head -c 5000 /dev/urandom > \"New Dir $n/blob.bin\"\n"
                 "echo changed $n >> DATA/changing.txt\n"
                 "rm -f \"doomed $n.txt\"\n"
                 "mkdir -p " +
                 out + "/after/$n && cp -a . " + out + "/after/$n/\n");
}

TEST_F(ArchiverCycle, EveryRunFindsTheTreeTheLastRunLeft) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.type);
        if (!have(k.tool)) continue;
        ScratchDrive d;
        make_program_tree(d.program_dir(), 120, 11, 20000);
        for (int i = 1; i <= 3; ++i)
            write_file(d.program_dir() / ("doomed " + std::to_string(i) + ".txt"), "x");
        write_file(d.program_dir() / "DATA" / "changing.txt", "start\n");
        changing_program(d);
        program(d, k);
        for (int run = 1; run <= 3; ++run) {
            const RunResult r = d.run({"demo"}, env(d));
            ASSERT_EQ(r.exit_code, 0) << "run " << run << "\n"
                                      << r.errors << screen_words(r.screen);
            const fs::path archive = d.program_dir() / k.archive;
            ASSERT_TRUE(fs::exists(archive)) << run;
            EXPECT_EQ(loose_files(d, k), std::vector<std::string>{}) << run;
            EXPECT_EQ(run_quiet(std::string(k.tester) + " '" + archive.string() + "'"), 0) << run;
            if (run > 1) {
                const TreeSnapshot left = snapshot(d.root() / "after" / std::to_string(run - 1));
                TreeSnapshot found = snapshot(d.root() / "before" / std::to_string(run));
                // A DOS time has two-second steps, and Info-ZIP rounds an odd
                // second up where others round down: a step apart is the same time.
                for (auto& [name, facts] : found) {
                    const auto it = left.find(name);
                    if (it != left.end() && std::llabs(it->second.mtime_2s - facts.mtime_2s) <= 1)
                        facts.mtime_2s = it->second.mtime_2s;
                }
                EXPECT_EQ(left.size(), found.size()) << run;
                EXPECT_EQ(first_difference(left, found), "") << "run " << run;
            }
        }
        EXPECT_EQ(read_file(d.root() / "after" / "3" / "count.txt"), "3\n");
    }
}

}  // namespace
}  // namespace launcher_test
