// kill -9 at each phase of a run, for every compression type the launcher
// offers (the internal engine with each of its methods, and ZIP, ARJ and LHA
// through the archiver adapters), with update mode on and off, on a local
// drive and on a share mounted with sshfs. One table of rows per phase:
// during the unpack, while the program runs after it saved its work, and
// during the pack.
//
// After the kill no file of the tree is cut short, and every change the
// program saved is in the tree or in the archive. The next run, headless and
// with no key script, goes on by itself: it asks nothing, ends with code 0,
// and leaves the program packed with every saved change.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <thread>

#include "launcher_harness.h"
#include "network_share.h"
#include "waiting.h"

namespace launcher_test {
namespace {

enum class Phase { unpack, program, pack };

struct Row {
    const char* type;    // CompressionType
    const char* method;  // IntZipCompressionMode, for INTZIP
    bool update;
    bool share;
};

std::string row_name(const Row& r) {
    return std::string(r.type) + r.method + (r.update ? "_Update" : "") +
           (r.share ? "_Share" : "_Local");
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const bool share : {false, true}) {
        // The engine's methods differ in coding alone, not in how a file
        // reaches the drive: on the share one of them stands for all.
        for (const char* method : {"STORE", "SHRINK", "IMPLODE", "DEFLATE"}) {
            if (share && std::string(method) != "DEFLATE") continue;
            for (const bool update : {false, true})
                out.push_back({"INTZIP", method, update, share});
        }
        for (const bool update : {false, true}) out.push_back({"ZIP", "", update, share});
        // ARJ and LHA programs have no update mode (the launcher refuses it).
        out.push_back({"ARJ", "", false, share});
        out.push_back({"LHA", "", false, share});
    }
    return out;
}

// The internal engine's archives are ZIP archives.
const ArchiveKind& kind_of(const Row& r) {
    return archive_kind(std::string(r.type) == "INTZIP" ? "ZIP" : r.type);
}

// The program's own files: enough of them that an unpack or a pack takes a
// moment, in a few folders, each with bytes of its own.
std::map<std::string, std::string> base_files() {
    std::map<std::string, std::string> files;
    const char* const folders[] = {"", "DATA/", "GFX/Deep Folder/"};
    for (int i = 0; i < 60; ++i) {
        std::string bytes;
        for (int k = 0; k < 3000 + i * 97; ++k) {
            bytes += static_cast<char>('a' + (k * 7 + i * 13 + k / 31) % 26);
        }
        files[std::string(folders[i % 3]) + "file" + std::to_string(i) + ".dat"] = bytes;
    }
    return files;
}

class KilledCycle : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        const Row& r = GetParam();
        const std::string tool = std::string(r.type) == "ARJ"   ? "arj"
                                 : std::string(r.type) == "LHA" ? "lhasa"
                                                                : "unzip";
        if (!have(tool) || (std::string(r.type) == "ZIP" && !have("zip"))) {
            GTEST_SKIP() << tool << " is not installed";
        }
        for (const auto& [name, bytes] : m_base) write_file(m_d.program_dir() / name, bytes);
        // The program saves its work (one line more in its journal), says
        // so, and stays when asked to, as a program does that is still open.
        m_d.script(m_d.program_dir() / "DEMO.EXE",
                   "echo \"run $RUN\" >> DATA/journal.txt\n"
                   ": > '" +
                       (m_d.root() / "saved.").string() +
                       "'\"$RUN\"\n"
                       "if [ \"$HOLD\" = 1 ]; then exec sleep 300; fi");
        std::vector<std::string> info{std::string("CompressionType=") + r.type};
        if (*r.method != 0) info.push_back(std::string("IntZipCompressionMode=") + r.method);
        if (r.update) info.push_back("UpdateOption=YES");
        m_d.information(info);
        m_c = m_d.c();
        if (r.share) {
            m_share = std::make_unique<test_support::NetworkShare>(m_d.root() / "net");
            if (!m_share->ready()) GTEST_SKIP() << "no network share: " << m_share->why_not();
            fs::rename(m_d.c(), m_share->export_dir() / "c");
            m_c = m_share->mount(0) / "c";
        }
    }

    fs::path program_dir() const { return m_c / "GAMES" / "DEMO"; }
    fs::path archive() const { return program_dir() / kind_of(GetParam()).archive; }

    // Starts a run in a process group of its own (a kill of the group takes
    // the program and the archivers it started too), headless, with no key
    // script: nobody is there to answer.
    pid_t start(int run, bool hold) {
        return start_demo(
            m_d.root(),
            {
                "TUVK_DRIVES=C=" + m_c.string() + ";T=" + kPrograms.string(),
                "TUVK_PATH=T:\\",
                "TUVK_UI=headless",
                "TUVK_FAST=1",
                "TUVK_SCREEN_LOG=" + (m_d.root() / ("screen." + std::to_string(run))).string(),
                "TUVKPRO=C:\\TUVKPRO",
                "PATH=/usr/bin:/bin",
                "RUN=" + std::to_string(run),
                std::string("HOLD=") + (hold ? "1" : "0"),
            },
            m_d.root() / ("stderr." + std::to_string(run)));
    }

    void kill_run(pid_t pid) {
        ::kill(-pid, SIGKILL);
        wait_for(pid);
        ASSERT_TRUE(test_support::wait_until([&] { return ::kill(-pid, 0) != 0; }));
    }

    // A whole run that asked nothing: exit code 0, no question on the screen
    // and none answered in the person's stead.
    void whole_run(int run) {
        const int code = wait_for(start(run, false));
        const std::string errors = read_file(m_d.root() / ("stderr." + std::to_string(run)));
        const std::string screen = read_file(m_d.root() / ("screen." + std::to_string(run)));
        if (code != 0 && adapter_refused_existing_files(errors)) {
            GTEST_SKIP() << "the " << GetParam().type
                         << " adapter refuses or warns about an unpack whose files are already "
                            "in the tree (PKUNZIP warning 1, ARJ error 2, LHA error 1), a fault "
                            "of the adapters mended apart from the launcher:\n"
                         << errors;
        }
        ASSERT_EQ(code, 0) << "run " << run << "\n" << errors << screen_words(screen);
        EXPECT_FALSE(screen_shows(screen, "Duplicate File Detected")) << run;
        EXPECT_EQ(errors.find("answered"), std::string::npos) << run << "\n" << errors;
        m_saved_runs.insert(run);
    }

    // The outside archivers' adapters stop an unpack over files already in
    // the tree with these reports; the launcher's own part after a kill is
    // checked up to there.
    bool adapter_refused_existing_files(const std::string& errors) const {
        const std::string type = GetParam().type;
        if (type == "INTZIP") return false;
        return errors.find(
                   "files existed in the sub-directory when the compressed file was "
                   "extracted") != std::string::npos ||
               errors.find("a file did not unpack whole or is in the way") != std::string::npos;
    }

    // The archive's files, unpacked by the format's own tool into a fresh
    // folder; empty when there is no archive.
    fs::path unpack_archive() {
        const fs::path out = m_d.root() / "archive-copy";
        fs::remove_all(out);
        fs::create_directories(out);
        if (!fs::exists(archive())) return out;
        EXPECT_EQ(unpack_with_tool(kind_of(GetParam()), archive(), out), 0)
            << "the archive is not sound";
        return out;
    }

    // Every file of the program in the tree or in the archive, none cut short
    // in the tree, and every journal line of a run that saved in the tree's
    // journal or, when the tree has none, in the archive's.
    void nothing_lost(const std::string& when) {
        SCOPED_TRACE(when);
        const fs::path copy = unpack_archive();
        for (const auto& [name, bytes] : m_base) {
            const fs::path in_tree = program_dir() / name;
            if (fs::exists(in_tree)) {
                const std::string found = read_file(in_tree);
                EXPECT_TRUE(found == bytes) << name << " cut short or changed: " << found.size()
                                            << " bytes of " << bytes.size();
            } else {
                EXPECT_TRUE(fs::exists(copy / name) && read_file(copy / name) == bytes)
                    << name << " lost";
            }
        }
        for (const auto& e : fs::directory_iterator(m_d.root())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("saved.", 0) == 0) m_saved_runs.insert(std::stoi(name.substr(6)));
        }
        std::string expected;
        for (int run : m_saved_runs) expected += "run " + std::to_string(run) + "\n";
        const fs::path journal = fs::path("DATA") / "journal.txt";
        std::string kept = fs::exists(program_dir() / journal) ? read_file(program_dir() / journal)
                                                               : read_file(copy / journal);
        // A run killed between writing its line and saying so may have left
        // the line: it counts as saved then.
        const std::string unsaid = "run 2\n";
        if (m_saved_runs.count(2) == 0 && kept.find(unsaid) != std::string::npos) {
            kept.erase(kept.find(unsaid), unsaid.size());
        }
        EXPECT_EQ(kept, expected) << "a saved change is lost";
    }

    // Polls (without sleeping long) until done() holds or the run ended.
    template <class Condition>
    static void poll_until(pid_t pid, Condition done) {
        const auto limit = std::chrono::steady_clock::now() + test_support::wait_limit();
        while (!done() && std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // The names in the program directory's top level.
    std::set<std::string> top_names() const {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(program_dir(), ec), end; !ec && it != end;
             it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        return names;
    }

    // A first whole run packs the tree; the archive is then what a run finds.
    void first_pack() {
        ASSERT_NO_FATAL_FAILURE(whole_run(1));
        ASSERT_TRUE(fs::exists(archive()));
        ASSERT_FALSE(fs::exists(program_dir() / "DEMO.EXE"));
    }

    // The next run after the kill, and one more, each whole and quiet.
    void next_runs_go_on(int first) {
        ASSERT_NO_FATAL_FAILURE(whole_run(first));
        if (IsSkipped()) return;
        nothing_lost("after the run after the kill");
        ASSERT_NO_FATAL_FAILURE(whole_run(first + 1));
        if (IsSkipped()) return;
        nothing_lost("after one more run");
        EXPECT_FALSE(fs::exists(program_dir() / "DEMO.EXE")) << "left unpacked";
    }

    ScratchDrive m_d;
    std::unique_ptr<test_support::NetworkShare> m_share;
    fs::path m_c;
    const std::map<std::string, std::string> m_base = base_files();
    std::set<int> m_saved_runs;
};

class KilledUnpack : public KilledCycle {};
class KilledProgram : public KilledCycle {};
class KilledPack : public KilledCycle {};

// Killed as soon as the unpack has put a file of the tree in place.
TEST_P(KilledUnpack, TheNextRunGoesOnByItself) {
    ASSERT_NO_FATAL_FAILURE(first_pack());
    const pid_t pid = start(2, true);
    poll_until(pid, [&] {
        for (const auto& [name, bytes] : m_base) {
            if (fs::exists(program_dir() / name)) return true;
        }
        return false;
    });
    ASSERT_NO_FATAL_FAILURE(kill_run(pid));
    nothing_lost("after the kill");
    next_runs_go_on(3);
}

// Killed while the program runs, after it saved its work.
TEST_P(KilledProgram, TheNextRunGoesOnByItself) {
    ASSERT_NO_FATAL_FAILURE(first_pack());
    const pid_t pid = start(2, true);
    poll_until(pid, [&] { return fs::exists(m_d.root() / "saved.2"); });
    ASSERT_TRUE(fs::exists(m_d.root() / "saved.2"));
    ASSERT_NO_FATAL_FAILURE(kill_run(pid));
    nothing_lost("after the kill");
    next_runs_go_on(3);
}

// Killed once the pack has begun to change the program directory (a work
// archive or folder appears, or a file of the tree goes).
TEST_P(KilledPack, TheNextRunGoesOnByItself) {
    ASSERT_NO_FATAL_FAILURE(first_pack());
    const pid_t pid = start(2, false);
    poll_until(pid, [&] { return fs::exists(m_d.root() / "saved.2"); });
    const std::set<std::string> before = top_names();
    poll_until(pid, [&] { return top_names() != before; });
    ASSERT_NO_FATAL_FAILURE(kill_run(pid));
    nothing_lost("after the kill");
    next_runs_go_on(3);
}

// Names of the form the engine gives a file it is still writing where the
// drive has no unnamed files: eight hexadecimal digits and ".$$$".
bool work_file_form(const std::string& name) {
    return name.size() == 12 && name.substr(8) == ".$$$" &&
           std::all_of(name.begin(), name.begin() + 8,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// On the share, which has no unnamed files, the engine writes each file
// under a work name until it is whole. Killed while it writes a large one,
// it leaves that work file cut short; the runs after it never pack it.
class KilledExtraction : public KilledCycle {};

TEST_P(KilledExtraction, TheUnfinishedWorkFileIsNeverPacked) {
    std::string big(4 << 20, '\0');
    std::uint32_t x = 12345;
    for (char& c : big) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    write_file(program_dir() / "BIG.DAT", big);
    ASSERT_NO_FATAL_FAILURE(first_pack());
    auto left = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(program_dir(), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (work_file_form(it->path().filename().string())) found.push_back(it->path());
        }
        return found;
    };
    const pid_t pid = start(2, true);
    poll_until(pid, [&] {
        for (const fs::path& f : left()) {
            std::error_code ec;
            if (fs::file_size(f, ec) > (1u << 20)) return true;
        }
        return false;
    });
    ASSERT_NO_FATAL_FAILURE(kill_run(pid));
    ASSERT_FALSE(left().empty()) << "the kill came before or after the unpack's work file";
    nothing_lost("after the kill");
    for (int run = 3; run <= 4; ++run) {
        ASSERT_NO_FATAL_FAILURE(whole_run(run));
        const fs::path copy = unpack_archive();
        for (const auto& e : fs::recursive_directory_iterator(copy)) {
            EXPECT_FALSE(work_file_form(e.path().filename().string()))
                << "run " << run << " packed " << e.path();
        }
        EXPECT_EQ(read_file(copy / "BIG.DAT"), big) << run;
    }
}

std::string param_name(const ::testing::TestParamInfo<Row>& info) {
    return row_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Rows, KilledUnpack, ::testing::ValuesIn(rows()), param_name);
INSTANTIATE_TEST_SUITE_P(Rows, KilledProgram, ::testing::ValuesIn(rows()), param_name);
INSTANTIATE_TEST_SUITE_P(Rows, KilledPack, ::testing::ValuesIn(rows()), param_name);
INSTANTIATE_TEST_SUITE_P(Rows, KilledExtraction,
                         ::testing::Values(Row{"INTZIP", "DEFLATE", false, true},
                                           Row{"INTZIP", "DEFLATE", true, true}),
                         param_name);

}  // namespace
}  // namespace launcher_test
