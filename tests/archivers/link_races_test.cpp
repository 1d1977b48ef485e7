// The adapters give unpacked files their DOS attributes back only through
// the files they placed: another user who swaps a placed name with a link
// to a file outside the tree, over and over while the unpack runs, never
// has that file's mode, attributes or bytes changed. Runs as root only (the
// swapping user is made from root); skipped with that reason otherwise.

#include <sys/stat.h>
#include <sys/xattr.h>

#include "adapter_harness.h"
#include "name_swapper.h"

namespace adapter_test {
namespace {

constexpr int kRounds = 40;

class AdapterLinkRaces : public AdapterDrive {};

TEST_F(AdapterLinkRaces, AttributesNeverGoThroughALinkSwappedInForAPlacedFile) {
    if (geteuid() != 0) GTEST_SKIP() << test_support::kNeedsRoot;
    if (!have("zip") || !have("unzip")) GTEST_SKIP() << "Info-ZIP zip and unzip are needed";
    // Many files, so the one that is swapped waits in place for its
    // attributes while the others are placed.
    const std::uint8_t hidden = 0x02;
    for (int i = 0; i < 60; ++i) {
        const fs::path p = program_dir() / ("F" + std::to_string(100 + i) + ".DAT");
        write_file(p, "data " + std::to_string(i));
        ASSERT_EQ(setxattr(p.c_str(), "user.dos.attrib", &hidden, 1, 0), 0);
        chmod(p.c_str(), 0444);
    }
    const Outcome packed = adapter("PKZIP.EXE", {"-m", "-rp", "C:\\GAMES\\DEMO\\DEMO.ZIP", "*.*"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const fs::path kept = m_root / "kept.zip";
    fs::copy_file(program_dir() / "DEMO.ZIP", kept);

    const fs::path victim = m_root / "precious";
    write_file(victim, "precious bytes");
    const std::uint8_t archive_bit = 0x20;
    setxattr(victim.c_str(), "user.dos.attrib", &archive_bit, 1, 0);
    chmod(victim.c_str(), 0600);
    const test_support::FileState before = test_support::file_state(victim);
    chmod(m_root.c_str(), 0755);
    for (const fs::path& p : {c(), c() / "GAMES"}) chmod(p.c_str(), 0755);
    chmod(program_dir().c_str(), 0777);

    long swaps = 0;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(program_dir());
        fs::create_directories(program_dir());
        chmod(program_dir().c_str(), 0777);
        fs::copy_file(kept, program_dir() / "DEMO.ZIP");
        fs::create_symlink(victim, program_dir() / "SWAP");
        test_support::Exchanger exchanger(program_dir().string(), "F100.DAT", "SWAP");
        if (!exchanger.started()) {
            GTEST_SKIP() << "uid 65534 cannot reach " << program_dir()
                         << " (a folder above it is closed to other users)";
        }
        adapter("PKUNZIP.EXE", {"-d", "C:\\GAMES\\DEMO\\DEMO.ZIP"});
        swaps += exchanger.stop();
        ASSERT_TRUE(test_support::file_state(victim) == before) << "round " << round;
    }
    EXPECT_GT(swaps, 0) << "the names were never swapped: the race proved nothing";
}

}  // namespace
}  // namespace adapter_test
