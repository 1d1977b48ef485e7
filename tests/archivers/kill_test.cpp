// Killing a packing move at any moment loses nothing: every file of the tree
// is either still on disk as it was, or held by a sound archive at the
// target. The next run, which finds what the killed one left behind, packs
// the whole tree again.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "adapter_harness.h"
#include "work_marks.h"

namespace adapter_test {
namespace {

struct Mover {
    const char* program;
    std::vector<std::string> words;
    const char* archive;
    std::vector<std::string> unpack;  // the real tool, unpacking into the current directory
    std::vector<std::string> test;    // the real tool's test
    const char* tool;
};

class KilledMoves : public AdapterDrive {
  protected:
    // A tree large enough that packing takes a while: many files of mixed data.
    void make_big_tree() {
        for (int i = 0; i < 120; ++i) {
            const std::string dir = "D" + std::to_string(i % 6);
            std::string bytes = test_support::garbage_bytes(static_cast<std::uint32_t>(i), 12000);
            bytes += std::string(20000, static_cast<char>('a' + i % 26));
            write_file(program_dir() / dir / ("F" + std::to_string(i) + ".DAT"), bytes);
        }
    }

    // Every original file is on disk unchanged or in the archive unchanged.
    void expect_nothing_lost(const Mover& m, const std::map<std::string, std::string>& original) {
        const fs::path archive = program_dir() / m.archive;
        std::map<std::string, std::string> held;
        if (fs::exists(archive)) {
            std::vector<std::string> test = m.test;
            test.push_back(archive.string());
            ASSERT_EQ(run_in(program_dir(), test).code, 0)
                << "the archive at the target is not sound";
            const fs::path scratch = m_root / "scratch";
            fs::remove_all(scratch);
            fs::create_directories(scratch);
            std::vector<std::string> unpack = m.unpack;
            unpack.push_back(archive.string());
            run_in(scratch, unpack);
            held = tree_of(scratch);
        }
        const auto on_disk = tree_of(program_dir());
        for (const auto& [name, sized] : original) {
            const auto disk = on_disk.find(name);
            const auto kept = held.find(name);
            const bool safe = (disk != on_disk.end() && disk->second == sized) ||
                              (kept != held.end() && kept->second == sized);
            EXPECT_TRUE(safe) << name << " was lost";
        }
    }
};

TEST_F(KilledMoves, AKillAnywhereLosesNoFile) {
    const std::vector<Mover> movers = {
        {"PKZIP.EXE",
         {"-m", "-rp", "C:\\GAMES\\DEMO\\DEMO.ZIP", "*.*"},
         "DEMO.ZIP",
         {"unzip", "-qq"},
         {"unzip", "-tqq"},
         "zip"},
        {"ARJ.EXE",
         {"m", "-r", "-jf", "C:\\GAMES\\DEMO\\DEMO.ARJ", "*.*"},
         "DEMO.ARJ",
         {"arj", "x", "-y"},
         {"arj", "t", "-y"},
         "arj"},
    };
    for (const Mover& m : movers) {
        SCOPED_TRACE(m.archive);
        if (!have(m.tool)) continue;
        for (int delay_ms : {0, 5, 15, 30, 60, 100, 160, 250, 400}) {
            SCOPED_TRACE(delay_ms);
            fs::remove_all(program_dir());
            make_big_tree();
            const auto original = tree_of(program_dir());
            const pid_t pid = fork();
            if (pid == 0) {
                setpgid(0, 0);
                if (chdir(program_dir().c_str()) != 0) _exit(126);
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 0), dup2(null, 1), dup2(null, 2);
                std::vector<std::string> argv{(kPrograms / m.program).string()};
                argv.insert(argv.end(), m.words.begin(), m.words.end());
                std::vector<char*> args;
                for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
                args.push_back(nullptr);
                execv(args[0], args.data());
                _exit(127);
            }
            setpgid(pid, pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            expect_nothing_lost(m, original);

            // The next run packs what is left into the same archive: it then
            // holds the whole tree. A killed run's work directory, NNNNNNNN.$AD,
            // is never packed, and the next run removes it.
            bool files_left = false;
            for (const auto& [name, sized] : tree_of(program_dir()))
                files_left |= name != m.archive && name.find(".$AD/") == std::string::npos;
            if (files_left) {
                EXPECT_EQ(adapter(m.program, m.words).code, 0);
                expect_nothing_lost(m, original);
                // (ARJ and LHA leave the tree's emptied folders, as the
                // DOS archivers do; no work directory stays.)
                for (const auto& e : fs::directory_iterator(program_dir()))
                    EXPECT_NE(e.path().extension(), ".$AD") << e.path();
            }
            const fs::path scratch = m_root / "whole";
            fs::remove_all(scratch);
            fs::create_directories(scratch);
            std::vector<std::string> unpack = m.unpack;
            unpack.push_back((program_dir() / m.archive).string());
            run_in(scratch, unpack);
            EXPECT_EQ(tree_of(scratch), original);
        }
    }
}

TEST_F(KilledMoves, TheNextPackRemovesAKilledRunsWorkDirectoryAndKeepsALivingRunsOne) {
    const Mover movers[] = {
        {"PKZIP.EXE", {"-m", "-rp", "C:\\GAMES\\DEMO\\DEMO.ZIP", "*.*"}, "DEMO.ZIP", {}, {}, "zip"},
        {"ARJ.EXE",
         {"m", "-r", "-jf", "C:\\GAMES\\DEMO\\DEMO.ARJ", "*.*"},
         "DEMO.ARJ",
         {},
         {},
         "arj"},
    };
    for (const Mover& m : movers) {
        SCOPED_TRACE(m.archive);
        if (!have(m.tool)) continue;
        fs::remove_all(program_dir());
        make_big_tree();
        // Left by a killed run: a fragment of a new archive that nobody holds.
        write_file(program_dir() / "0BADF00D.$AD" / m.archive, "a fragment");
        ASSERT_TRUE(test_support::mark_as_work_directory(program_dir() / "0BADF00D.$AD"));
        // Of the same form, but the program's own folder: packed and kept.
        write_file(program_dir() / "0BADF00E.$AD" / "KEEP.TXT", "the program's");
        // In use by a run that is still packing beside the same archive: its
        // maker holds the directory's lock.
        const fs::path busy = program_dir() / "1234ABCD.$AD";
        fs::create_directories(busy);
        ASSERT_TRUE(test_support::mark_as_work_directory(busy));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            const int fd = open(busy.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "!", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);

        EXPECT_EQ(adapter(m.program, m.words).code, 0);
        EXPECT_FALSE(fs::exists(program_dir() / "0BADF00D.$AD"));
        EXPECT_TRUE(fs::is_directory(busy));
        // Moved into the archive like every other file of the tree.
        EXPECT_FALSE(fs::exists(program_dir() / "0BADF00E.$AD" / "KEEP.TXT"));
        const std::string archive = (program_dir() / m.archive).string();
        const std::string listing = std::string(m.tool) == "zip" ? "unzip -Z1 '" + archive + "'"
                                                                 : "arj l '" + archive + "'";
        EXPECT_EQ(std::system((listing + " | grep -q 'KEEP.TXT'").c_str()), 0) << listing;
        kill(holder, SIGKILL);
        int status = 0;
        waitpid(holder, &status, 0);
    }
}

}  // namespace
}  // namespace adapter_test
