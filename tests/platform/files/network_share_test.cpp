// DOS create-new on a network share: two clients of one share (two sshfs
// mounts of one export) race to create the same names. Exactly one of them
// gets each name, and the other is told that it exists, which is what the
// signal files of concurrent users rely on. The share's own refusal of such
// a create can be EPERM rather than EEXIST; the DOS layer must still report
// "file exists", not "access denied".

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "network_share.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNames = 300;

// In a child process: maps C: to the mount, creates every name and writes
// one result code a line.
[[noreturn]] void create_every_name(const fs::path& mount, const fs::path& results) {
    setenv("TUVK_DRIVES", ("C=" + mount.string()).c_str(), 1);
    platform::reset_drive_map();
    std::ofstream out(results);
    for (int i = 0; i < kNames; ++i) {
        platform::DosFile file;
        const std::int16_t error =
            platform::create_new_file("C:\\RACE\\N" + std::to_string(i) + ".SIG", file);
        (void)file.close();  // nothing written: the create's answer is what is kept
        out << error << "\n";
    }
    out.close();
    _exit(0);
}

std::vector<int> read_codes(const fs::path& path) {
    std::vector<int> codes;
    std::ifstream in(path);
    int code = 0;
    while (in >> code) codes.push_back(code);
    return codes;
}

TEST(NetworkShare, CreateNewGivesEachNameToOneClientAndTellsTheOtherItExists) {
    std::string pattern = test_support::temp_dir() + "/tuvk-share-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path work = pattern;
    {
        test_support::NetworkShare share(work / "net");
        if (!share.ready()) {
            fs::remove_all(work);
            GTEST_SKIP() << "no network share for this test: " << share.why_not();
        }
        fs::create_directories(share.export_dir() / "RACE");
        // One share: what one client writes, the other reads.
        std::ofstream(share.mount(0) / "RACE" / "HELLO.TXT") << "hi";
        EXPECT_TRUE(fs::exists(share.mount(1) / "RACE" / "HELLO.TXT"));

        // Several rounds, the names removed between them, so that each name
        // is raced for more than once.
        for (int round = 0; round < 3; ++round) {
            std::vector<pid_t> children;
            for (int which = 0; which < 2; ++which) {
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    create_every_name(share.mount(which), work / ("codes" + std::to_string(which)));
                }
                children.push_back(child);
            }
            for (pid_t child : children) {
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const std::vector<int> first = read_codes(work / "codes0");
            const std::vector<int> second = read_codes(work / "codes1");
            ASSERT_EQ(first.size(), static_cast<std::size_t>(kNames));
            ASSERT_EQ(second.size(), static_cast<std::size_t>(kNames));
            for (int i = 0; i < kNames; ++i) {
                const bool one_won =
                    (first[i] == platform::kDosOk) != (second[i] == platform::kDosOk);
                EXPECT_TRUE(one_won) << "round " << round << " name " << i << ": " << first[i]
                                     << " and " << second[i];
                EXPECT_TRUE(first[i] == platform::kDosOk || first[i] == platform::kDosFileExists)
                    << "round " << round << " name " << i << ": " << first[i];
                EXPECT_TRUE(second[i] == platform::kDosOk || second[i] == platform::kDosFileExists)
                    << "round " << round << " name " << i << ": " << second[i];
            }
            for (int i = 0; i < kNames; ++i) {
                fs::remove(share.export_dir() / "RACE" / ("N" + std::to_string(i) + ".SIG"));
            }
        }
    }
    fs::remove_all(work);
}

}  // namespace
