// A power cut at every moment of a run of the real TUVKPRO, for every
// compression type whose tools are here: the run is recorded with strace and
// replayed by tests/support/crash_replay.h, which asks after every system
// call that changed the drive whether each of the program's files would
// still be whole on the disk, in the tree or in an archive whose bytes and
// name are on the disk. Before the program starts that is every file it then
// finds; while it runs, those it leaves alone; once it has ended, every file
// it leaves, its own changes forced to the disk by itself.
//
// The first pack packs a tree that has no archive yet; a repack unpacks the
// archive, runs and packs again; update mode keeps the archive and packs
// into it (ZIP and internal ZIP only: the others refuse update mode).
//
// POWER_CUT_PROGRAMS may name another build's runtime folder (its TUVKPRO
// and adapters), to replay that build's runs against the same table.

#include <functional>

#include "crash_replay.h"
#include "launcher_harness.h"

namespace launcher_test {
namespace {

struct Kind {
    const char* type;     // CompressionType
    const char* archive;  // its name, in the program directory
    const char* tool;     // what the adapters need, empty for none
};

const Kind kKinds[] = {
    {"INTZIP", "DEMO.ZIP", ""},
    {"ZIP", "DEMO.ZIP", "zip"},
    {"ARJ", "DEMO.ARJ", "arj"},
    {"LHA", "DEMO.LZH", "jlha"},
};

enum class Mode { first_pack, repack, update };

const char* mode_name(Mode m) {
    return m == Mode::first_pack ? "first pack" : m == Mode::repack ? "repack" : "update mode";
}

fs::path programs() {
    const char* other = std::getenv("POWER_CUT_PROGRAMS");
    return other != nullptr && *other != '\0' ? fs::path(other)
                                              : fs::path(TUVK_BINARY_DIR) / "runtime";
}

// The program: copies its tree out as it finds it (snap/start), changes one
// file, adds one in a new folder (a new name each run) and deletes one,
// forces its own changes to the disk as a careful program does, and copies
// the tree out again (snap/end).
void careful_program(ScratchDrive& d) {
    const std::string snap = (d.root() / "snap").string();
    d.script(d.program_dir() / "DEMO.EXE",
             "rm -rf " + snap + " && mkdir -p " + snap + "/start " + snap + "/end\n" + "cp -a . " +
                 snap + "/start/\n" +
                 "echo changed >> DATA/changing.txt\n"
                 "new=NEWDIR/NEW$(ls NEWDIR 2>/dev/null | wc -l).TXT\n"
                 "mkdir -p NEWDIR && echo new file > $new\n"
                 "rm -f $(ls DOOMED*.TXT | head -n 1)\n"
                 "sync DATA/changing.txt DATA $new NEWDIR .\n" +
                 "cp -a . " + snap + "/end/\n");
}

void small_tree(ScratchDrive& d) {
    write_file(d.program_dir() / "README.TXT", "Read me first.\r\n");
    write_file(d.program_dir() / "DOOMED1.TXT", "to be deleted\r\n");
    write_file(d.program_dir() / "DOOMED2.TXT", "to be deleted too\r\n");
    write_file(d.program_dir() / "DATA" / "changing.txt", "start\n");
    write_file(d.program_dir() / "DATA" / "LEVEL1.DAT", test_support::garbage_bytes(7, 3000));
    write_file(d.program_dir() / "DATA" / "EMPTY.DAT", "");
}

crash_replay::Files read_tree(const fs::path& root, const std::string& archive) {
    crash_replay::Files files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string name = fs::relative(e.path(), root).string();
        if (name == archive) continue;
        files[name] = read_file(e.path());
    }
    return files;
}

// Every file an archive holds whole, by 7-Zip, which reads all three
// formats; nothing when it finds the archive unsound.
crash_replay::Lister lister(const fs::path& scratch, const std::string& archive) {
    return [scratch, archive](const std::string& bytes) -> std::optional<crash_replay::Files> {
        const fs::path file = scratch / archive;
        const fs::path out = scratch / "listed";
        fs::remove_all(out);
        fs::create_directories(out);
        write_file(file, bytes);
        if (run_quiet("7zz x -y -bd '-o" + out.string() + "' '" + file.string() + "'") != 0) {
            return std::nullopt;
        }
        return read_tree(out, "");
    };
}

struct Outcome {
    int exit_code = -1;
    std::size_t points = 0;
    std::string finding;  // empty when every point kept every file
};

Outcome replay_run(const Kind& k, Mode mode) {
    ScratchDrive d;
    small_tree(d);
    careful_program(d);
    std::vector<std::string> info{"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                                  "ProgramName=DEMO.EXE", "CompressedFileName=DEMO",
                                  std::string("CompressionType=") + k.type};
    if (mode == Mode::update) info.push_back("UpdateOption=YES");
    d.information(info, false);
    const std::map<std::string, std::string> env{
        {"TUVK_DRIVES", "C=" + d.c().string() + ";T=" + programs().string()},
        {"TUVK_PATH", "T:\\"}};
    Outcome outcome;
    if (mode != Mode::first_pack) {
        const RunResult setup = d.run({"demo"}, env);
        EXPECT_EQ(setup.exit_code, 0) << setup.errors << screen_words(setup.screen);
        EXPECT_TRUE(fs::exists(d.program_dir() / k.archive));
    }
    crash_replay::Disk disk(d.c());
    disk.start_in(d.root().string());

    const fs::path log = d.root() / "strace.log";
    std::vector<std::string> args = crash_replay::strace_arguments(log);
    args.push_back("--");
    args.push_back((programs() / "TUVKPRO").string());
    args.push_back("demo");
    const fs::path keys = d.root() / "keys.txt";
    write_file(keys, "");
    outcome.exit_code = test_support::shell_exit_code(
        headless_command(d.root(), d.c(), keys, d.root() / "screen.log", env, "strace", args) +
        " </dev/null >/dev/null 2>'" + (d.root() / "stderr.txt").string() + "'");

    const crash_replay::Files start = read_tree(d.root() / "snap" / "start", k.archive);
    const crash_replay::Files end = read_tree(d.root() / "snap" / "end", k.archive);
    EXPECT_FALSE(start.empty()) << "the program did not run";
    crash_replay::Files untouched;
    for (const auto& [name, bytes] : start) {
        const auto it = end.find(name);
        if (it != end.end() && it->second == bytes) untouched[name] = bytes;
    }
    const std::vector<crash_replay::Call> calls = crash_replay::read_log(log);
    // The program's run: from its start to its end.
    std::size_t program_start = calls.size();
    std::size_t program_end = calls.size();
    long program_pid = 0;
    // The program runs from its own path, or as a script its interpreter is
    // given (when it lacks its execute bit): its path is in the arguments.
    auto runs_program = [](const crash_replay::Call& c) {
        if (c.name != "execve" || c.value != 0 || c.args.size() < 2) return false;
        const std::string& argv = c.args[1];
        for (std::size_t at = 0; (at = argv.find('"', at)) != std::string::npos;) {
            const std::size_t close = argv.find('"', at + 1);
            std::string word;
            crash_replay::unescape(argv.substr(at, close - at + 1), word);
            if (word.size() > 9 && word.compare(word.size() - 9, 9, "/DEMO.EXE") == 0) return true;
            at = close + 1;
        }
        return false;
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const crash_replay::Call& c = calls[i];
        if (program_pid == 0 && runs_program(c)) {
            program_start = i + 1;
            program_pid = c.pid;
        }
        if (c.exited && c.pid == program_pid && program_end == calls.size()) program_end = i + 1;
    }
    EXPECT_LT(program_start, calls.size()) << "the program's start is not in the record";
    const std::function<const crash_replay::Files&(std::size_t)> required =
        [&](std::size_t point) -> const crash_replay::Files& {
        if (point < program_start) return start;
        if (point < program_end) return untouched;
        return end;
    };
    const fs::path scratch = d.root() / "replay";
    fs::create_directories(scratch);
    const crash_replay::Place place{fs::weakly_canonical(d.program_dir()).string(),
                                    fs::weakly_canonical(d.program_dir() / k.archive).string()};
    const crash_replay::Verdict verdict =
        crash_replay::replay(disk, calls, place, required, lister(scratch, k.archive));
    outcome.points = verdict.points;
    if (verdict.first) {
        const crash_replay::Finding& f = *verdict.first;
        const char* phase = f.point < program_start ? "before the program"
                            : f.point < program_end ? "while the program ran"
                                                    : "after the program";
        outcome.finding = f.missing + " lost by a cut after call " + std::to_string(f.point) +
                          " (" + phase + "): " + f.call;
    }
    return outcome;
}

TEST(PowerCut, EveryFileSurvivesACutAtEveryPointOfTheCycle) {
    if (!have("strace")) GTEST_SKIP() << "strace is not installed";
    if (!have("7zz")) GTEST_SKIP() << "7-Zip (7zz) is not installed";
    std::string table = "\ntype    mode          exit  points  first loss\n";
    for (const Kind& k : kKinds) {
        if (*k.tool != '\0' && !have(k.tool)) {
            table += std::string(k.type) + ": " + k.tool + " is not installed, not run\n";
            continue;
        }
        for (const Mode mode : {Mode::first_pack, Mode::repack, Mode::update}) {
            if (mode == Mode::update && std::string(k.type) != "INTZIP" &&
                std::string(k.type) != "ZIP") {
                continue;  // ARJ and LHA refuse update mode
            }
            SCOPED_TRACE(std::string(k.type) + " " + mode_name(mode));
            const Outcome o = replay_run(k, mode);
            char line[96];
            std::snprintf(line, sizeof line, "%-7s %-13s %4d  %6zu  ", k.type, mode_name(mode),
                          o.exit_code, o.points);
            table += line + (o.finding.empty() ? std::string("none") : o.finding) + "\n";
            EXPECT_EQ(o.exit_code, 0);
            EXPECT_GT(o.points, 10u);
            EXPECT_EQ(o.finding, "");
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace launcher_test
