// Update mode on a share that two machines mount: one export served over
// sshfs, mounted twice (tests/support/network_share.h). User A unpacks and
// runs the program; user B, through the other mount, runs the tree A left
// and rewrites DATA.TXT in place with the same size, keeping the file's
// time (as copy tools and many editors do); A ends last and packs. Through
// a FUSE file system the file's identity (inode, size, times) can look as
// it did after A's unpack although its bytes changed: A's pack must decide
// by the bytes and keep B's change.

#include <thread>

#include "launcher_harness.h"
#include "network_share.h"
#include "waiting.h"

namespace launcher_test {
namespace {

int launch(const ScratchDrive& d, const fs::path& drive, const std::string& user) {
    const fs::path keys = d.root() / ("keys." + user);
    write_file(keys, "");
    const std::string command =
        "cd '" + d.root().string() + "' && env -u COMSPEC 'TUVK_DRIVES=C=" + drive.string() +
        "' TUVK_UI=headless TUVK_FAST=1 'TUVK_KEYS=" + keys.string() +
        "' 'TUVKPRO=C:\\TUVKPRO' 'USER_NAME=" + user + "' '" + std::string(TUVK_BINARY_DIR) +
        "/runtime/TUVKPRO' demo </dev/null >/dev/null 2>>'" + (d.root() / "stderr.all").string() +
        "'";
    return test_support::shell_exit_code(command);
}

TEST(UpdateOnAShare, AnotherClientsSameSizeRewriteReachesTheArchive) {
    ScratchDrive d;
    d.settings({"PrelogType=NONE", "NetworkMultitasker=YES"});
    d.information({"CompressionType=INTZIP", "UpdateOption=YES", "ProgramConcurrentAccess=4"});
    write_file(d.program_dir() / "DATA.TXT", "A-bytes!\n");
    const std::string marks = d.root().string();
    d.script(d.program_dir() / "DEMO.EXE",
             "if [ \"$USER_NAME\" = A ]; then\n"
             "  : > '" +
                 marks +
                 "/a-runs'\n"
                 "  while [ ! -e '" +
                 marks +
                 "/b-done' ]; do sleep 0.05; done\n"
                 "elif [ \"$USER_NAME\" = B ]; then\n"
                 "  t=$(stat -c %Y DATA.TXT)\n"
                 "  printf 'B-bytes!\\n' | dd of=DATA.TXT conv=notrunc 2>/dev/null\n"
                 "  touch -d @$t DATA.TXT\n"
                 "fi\n");
    test_support::NetworkShare share(d.root() / "net");
    if (!share.ready()) GTEST_SKIP() << "no network share for this test: " << share.why_not();
    const fs::path served = share.export_dir() / "c";
    fs::rename(d.c(), served);
    const fs::path archive = served / "GAMES" / "DEMO" / "DEMO.ZIP";

    // A first run packs the tree into the archive that update mode keeps.
    ASSERT_EQ(launch(d, share.mount(0) / "c", "first"), 0) << read_file(d.root() / "stderr.all");
    ASSERT_TRUE(fs::exists(archive));

    int a_code = -1;
    std::thread a([&] { a_code = launch(d, share.mount(0) / "c", "A"); });
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(d.root() / "a-runs"); }));
    const int b_code = launch(d, share.mount(1) / "c", "B");
    write_file(d.root() / "b-done", "");
    a.join();
    ASSERT_EQ(b_code, 0) << read_file(d.root() / "stderr.all");
    ASSERT_EQ(a_code, 0) << read_file(d.root() / "stderr.all");

    EXPECT_FALSE(fs::exists(served / "GAMES" / "DEMO" / "DATA.TXT")) << "packed and removed";
    const fs::path out = d.root() / "check";
    ASSERT_EQ(run_quiet("unzip -qq '" + archive.string() + "' -d '" + out.string() + "'"), 0);
    EXPECT_EQ(read_file(out / "DATA.TXT"), "B-bytes!\n");
}

}  // namespace
}  // namespace launcher_test
