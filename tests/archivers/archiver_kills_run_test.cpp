// ARJ and LHA programs killed at each phase of a run, end to end through the
// real TUVKPRO, the adapters and the real tools: while the tool unpacks,
// while the adapter puts the unpacked files in place, while the program
// runs, while the tool packs, while the new archive is tested, and while the
// launcher tests the archive that took the old one's place. The run after
// the kill, left alone (no key answers anything), must go on by itself: it
// ends well, runs the program and packs the tree, and the archive then holds
// every file of the program as it was, and nothing of the runs' own (no work
// folder). On a local drive, on the two mounts of a network share (the
// killed run on one, the next run on the other, as two machines) and, where
// the suite runs as root, on a RAM drive that keeps no extended attributes
// and reports no size.
//
// A phase is reached without any timing: stand-ins for the real tools, first
// on PATH, run the real tool and then tell the test and wait to be killed;
// the adapter is killed while it puts files in place by strace, at its second
// rename.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "launcher_harness.h"
#include "network_share.h"
#include "waiting.h"

namespace launcher_test {
namespace {

// The types killed at each phase, each with its adapter.
struct Kind {
    ArchiveKind kind;
    const char* adapter;
};

const Kind kKinds[] = {
    {archive_kind("ARJ"), "ARJ.EXE"},
    {archive_kind("LHA"), "LHA.EXE"},
};

const char* const kPhases[] = {"unpack", "placing", "program", "pack", "test", "final"};

// Every file below a folder, by relative name (in small letters with
// folded, as lhasa writes DOS names), with its size and a hash of its bytes.
std::map<std::string, std::string> files_of(const fs::path& dir, bool folded = false) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string name = fs::relative(e.path(), dir).string();
        if (folded) {
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::string bytes = read_file(e.path());
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        out[name] = std::to_string(bytes.size()) + ":" + std::to_string(h);
    }
    return out;
}

// The folders of the work folders' form below a folder.
std::vector<std::string> work_folders_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_directory() && e.path().extension() == ".$AD") out.push_back(e.path().string());
    }
    return out;
}

class ArchiverKills : public ::testing::Test {
  protected:
    // The stand-ins for the real tools: a tool run of the phase to kill at
    // runs whole, then says so and waits for the kill.
    void make_stand_ins(const ScratchDrive& d) {
        const fs::path dir = d.root() / "tools";
        fs::create_directories(dir);
        for (const char* tool : {"arj", "lhasa", "jlha"}) {
            std::string real;
            for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
                if (real.empty() && access((std::string(folder) + tool).c_str(), X_OK) == 0)
                    real = std::string(folder) + tool;
            }
            write_file(dir / tool,
                       "#!/bin/sh\n"
                       "real='" +
                           real +
                           "'\n"
                           "case \"$KILL_AT:$1:$*\" in\n"
                           "  unpack:x*) ;;\n"
                           "  pack:a:*) ;;\n"
                           "  test:t*'.$AD'*) ;;\n"
                           "  final:t*'.$AD'*) exec \"$real\" \"$@\" ;;\n"
                           "  final:t*) ;;\n"
                           "  *) exec \"$real\" \"$@\" ;;\n"
                           "esac\n"
                           "\"$real\" \"$@\"\n"
                           "touch \"$REACHED\"\n"
                           "exec sleep 600\n");
            fs::permissions(dir / tool, fs::perms::owner_all);
        }
        // The adapters as the launcher finds them on T:, the unpacking
        // adapter under strace, which kills it at its second rename (one
        // file put in place).
        const fs::path adapters = d.root() / "adapters";
        fs::create_directories(adapters);
        for (const Kind& k : kKinds) {
            const std::string real = (kPrograms / k.adapter).string();
            write_file(adapters / k.adapter,
                       "#!/bin/sh\n"
                       "if [ \"$KILL_AT:$1\" = placing:x ]; then\n"
                       "  exec strace -qq -f -o /dev/null -e trace=renameat2"
                       " -e inject=renameat2:signal=SIGKILL:when=2 '" +
                           real +
                           "' \"$@\"\n"
                           "fi\n"
                           "exec '" +
                           real + "' \"$@\"\n");
            fs::permissions(adapters / k.adapter, fs::perms::owner_all);
        }
    }

    // Starts the launcher for DEMO on drive C: = c in a process group of its
    // own; kill_at empty for a run left alone.
    pid_t start(const ScratchDrive& d, const fs::path& c, const std::string& kill_at) const {
        const fs::path keys = d.root() / "keys";
        write_file(keys, "");
        return start_demo(
            d.root(),
            {
                "TUVK_DRIVES=C=" + c.string() + ";T=" + (d.root() / "adapters").string(),
                "TUVK_PATH=T:\\",
                "TUVK_UI=headless",
                "TUVK_FAST=1",
                "TUVK_KEYS=" + keys.string(),
                "TUVKPRO=C:\\TUVKPRO",
                "PATH=" + (d.root() / "tools").string() + ":/usr/bin:/bin",
                "REACHED=" + (d.root() / "reached").string(),
                "KILL_AT=" + kill_at,
            },
            d.root() / "stderr.txt");
    }

    // The host folders of drive C: for the killed run and its first run, and
    // for the run after the kill; case number n, the scratch drive d.
    using Drive = std::function<std::pair<fs::path, fs::path>(int n, const ScratchDrive& d)>;

    // One program of the kind through a kill at each phase.
    void kill_at_each_phase(const Kind& kind, const Drive& drive) {
        const ArchiveKind& k = kind.kind;
        if (!have(k.tool) || !have(k.unpack[0])) {
            GTEST_SKIP() << k.tool << " or " << k.unpack[0] << " is not installed";
        }
        int number = 0;
        for (const char* phase : kPhases) {
            SCOPED_TRACE(std::string(k.type) + " killed at " + phase);
            ScratchDrive d;
            make_stand_ins(d);
            const fs::path tree = d.program_dir();
            for (int i = 0; i < 12; ++i) {
                write_file(
                    tree / ("DIR" + std::to_string(i % 3)) / ("F" + std::to_string(i) + ".DAT"),
                    test_support::garbage_bytes(static_cast<std::uint32_t>(i), 3000));
            }
            write_file(tree / "README.TXT", "read me\r\n");
            const std::string ran = (d.root() / "ran.log").string();
            d.script(tree / "DEMO.EXE", "echo ran >> '" + ran +
                                            "'\n"
                                            "if [ \"$KILL_AT\" = program ]; then touch "
                                            "\"$REACHED\"; exec sleep 600; fi");
            d.information({"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                           "ProgramName=DEMO.EXE", "CompressedFileName=DEMO",
                           std::string("CompressionType=") + k.type, "TestArchiveIntegrity=YES"},
                          false);
            const fs::path tree_copy = d.root() / "original";
            fs::copy(tree, tree_copy, fs::copy_options::recursive);
            const auto [first_c, next_c] = drive(number++, d);
            if (first_c != d.c()) fs::copy(d.c(), first_c, fs::copy_options::recursive);
            const fs::path program_dir = next_c / "GAMES" / "DEMO";

            ASSERT_EQ(wait_for(start(d, first_c, "")), 0) << read_file(d.root() / "stderr.txt");
            const pid_t killed = start(d, first_c, phase);
            if (std::string(phase) == "placing") {
                EXPECT_EQ(wait_for(killed), 2) << "the adapter was not stopped";
            } else {
                const bool reached =
                    test_support::wait_until([&] { return fs::exists(d.root() / "reached"); });
                ::kill(-killed, SIGKILL);
                wait_for(killed);
                ASSERT_TRUE(reached) << read_file(d.root() / "stderr.txt");
                ASSERT_TRUE(test_support::wait_until([&] { return ::kill(-killed, 0) != 0; }));
            }
            fs::remove(ran);

            // The next run, left alone, goes on by itself.
            const int code = wait_for(start(d, next_c, ""));
            const std::string errors = read_file(d.root() / "stderr.txt");
            EXPECT_EQ(code, 0) << errors;
            EXPECT_EQ(read_file(ran), "ran\n") << errors;
            const fs::path archive = program_dir / k.archive;
            ASSERT_TRUE(fs::exists(archive)) << errors;
            const fs::path out = d.root() / "held";
            ASSERT_EQ(unpack_with_tool(k, archive, out), 0);
            // Every file as it was, and nothing else: no work folder.
            const bool folded = std::string(k.type) == "LHA";
            EXPECT_EQ(files_of(out, folded), files_of(tree_copy, folded));
            EXPECT_EQ(work_folders_in(program_dir), std::vector<std::string>{});
            std::vector<std::string> loose;
            for (const auto& [name, bytes] : files_of(program_dir)) {
                if (name != k.archive) loose.push_back(name);
            }
            EXPECT_EQ(loose, std::vector<std::string>{});
        }
    }
};

// What a run killed while it packed leaves when the archive was kept (an
// earlier unpack's warning was accepted, or update mode keeps it): the tree
// beside its archive, one file newer than the archive's copy. The next run,
// left alone, keeps the newer file without a question, runs the program,
// and the archive then holds the newer file.
TEST_F(ArchiverKills, ANewerFileBesideItsArchiveIsKeptWithoutAQuestion) {
    for (const ArchiveKind& c : archive_kinds()) {
        SCOPED_TRACE(c.type);
        if (!have(c.tool)) continue;
        ScratchDrive d;
        write_file(d.program_dir() / "DATA" / "SAVE.DAT", "the archive's copy\n");
        write_file(d.program_dir() / "README.TXT", "read me\r\n");
        d.program();
        d.information({"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=DEMO.EXE",
                       "CompressedFileName=DEMO", std::string("CompressionType=") + c.type},
                      false);
        const fs::path kept = d.root() / "tree";
        fs::copy(d.program_dir(), kept, fs::copy_options::recursive);
        const std::map<std::string, std::string> env{
            {"TUVK_DRIVES", "C=" + d.c().string() + ";T=" + kPrograms.string()},
            {"TUVK_PATH", "T:\\"}};
        ASSERT_EQ(d.run({"demo"}, env).exit_code, 0);
        fs::copy(kept, d.program_dir(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        write_file(d.program_dir() / "DATA" / "SAVE.DAT", "the newer copy\n");

        const RunResult r = d.run({"demo"}, env);
        EXPECT_EQ(r.exit_code, 0) << r.errors << screen_words(r.screen);
        EXPECT_NE(r.log.find("PROGRAM"), std::string::npos);
        const fs::path out = d.root() / "held";
        ASSERT_EQ(unpack_with_tool(c, d.program_dir() / c.archive, out), 0);
        const bool folded = std::string(c.type) == "LHA";
        EXPECT_EQ(read_file(out / (folded ? "data/save.dat" : "DATA/SAVE.DAT")),
                  "the newer copy\n");
        EXPECT_EQ(read_file(out / (folded ? "readme.txt" : "README.TXT")), "read me\r\n");
    }
}

// Each type's kills are a test of their own, so that they run side by side.
class KillsAtEachPhase : public ArchiverKills, public ::testing::WithParamInterface<Kind> {};

TEST_P(KillsAtEachPhase, OnALocalDrive) {
    if (!have("strace")) GTEST_SKIP() << "strace is not installed";
    kill_at_each_phase(GetParam(),
                       [](int, const ScratchDrive& d) { return std::make_pair(d.c(), d.c()); });
}

TEST_P(KillsAtEachPhase, OnTheTwoMountsOfANetworkShare) {
    if (!have("strace")) GTEST_SKIP() << "strace is not installed";
    std::string pattern = test_support::temp_dir() + "/tuvk_share_XXXXXX";
    const fs::path work = mkdtemp(pattern.data());
    {
        test_support::NetworkShare share(work);
        if (!share.ready()) {
            fs::remove_all(work);
            GTEST_SKIP() << share.why_not();
        }
        kill_at_each_phase(GetParam(), [&](int n, const ScratchDrive&) {
            const std::string name = "c" + std::to_string(n);
            return std::make_pair(share.mount(0) / name, share.mount(1) / name);
        });
    }
    std::error_code ec;
    fs::remove_all(work, ec);
}

// ramfs keeps no user extended attributes and reports 0 blocks: the work
// folders' marks and the free space must do without both.
TEST_P(KillsAtEachPhase, OnARamDrive) {
    if (!have("strace")) GTEST_SKIP() << "strace is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
    std::string pattern = test_support::temp_dir() + "/tuvk_ramfs_XXXXXX";
    const fs::path ram = mkdtemp(pattern.data());
    if (::mount("tuvk-ram", ram.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        fs::remove_all(ram);
        GTEST_SKIP() << "cannot mount a ramfs here (needs mount rights)";
    }
    kill_at_each_phase(GetParam(), [&](int n, const ScratchDrive&) {
        const fs::path c = ram / ("c" + std::to_string(n));
        return std::make_pair(c, c);
    });
    ::umount2(ram.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(ram, ec);
}

INSTANTIATE_TEST_SUITE_P(Types, KillsAtEachPhase, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.kind.type);
                         });

}  // namespace
}  // namespace launcher_test
