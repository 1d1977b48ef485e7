// The user's settings file across a power cut at every moment of an
// installation that replaces it: the installer's run is recorded with strace
// and replayed by tests/support/crash_replay.h. At every point the user's
// TUVKPRO.INI must be whole on the disk, under its own name or under the
// backup name the installer keeps it as.

#include "crash_replay.h"
#include "install_harness.h"

namespace install_test {
namespace {

TEST(InstallPowerCut, TheUsersSettingsSurviveACutAtEveryPoint) {
    if (!test_support::have("strace")) GTEST_SKIP() << "strace is not installed";
    InstallMachine m;
    m.use_small_source();
    const fs::path home = m.c() / "TUVKPRO";
    write_file(home / "TUVKPRO.INI", "user settings");
    crash_replay::Disk disk(m.c());
    disk.start_in(m.source().string());
    const fs::path log = m.c().parent_path() / "strace.log";
    std::string wrapper = "strace";
    for (const std::string& word : crash_replay::strace_arguments(log))
        wrapper += " '" + word + "'";
    // Start the copy, Yes to replacing the settings file, the closing box.
    const InstallRun r = m.run("Tab Enter Enter Enter", "", wrapper + " --");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    ASSERT_TRUE(r.shows("has been saved as TUVKPRO.OLD."));
    ASSERT_EQ(test_support::read_file(home / "TUVKPRO.INI"), "new TUVKPRO.INI\r\n");

    const crash_replay::Files settings{{"TUVKPRO.INI", "user settings"}};
    const crash_replay::Place place{fs::weakly_canonical(home).string(),
                                    fs::weakly_canonical(home / "TUVKPRO.OLD").string()};
    // The backup holds the settings file as its bytes.
    const crash_replay::Lister backup = [](const std::string& bytes) {
        return std::optional<crash_replay::Files>(crash_replay::Files{{"TUVKPRO.INI", bytes}});
    };
    const crash_replay::Verdict verdict = crash_replay::replay(
        disk, crash_replay::read_log(log), place,
        [&](std::size_t) -> const crash_replay::Files& { return settings; }, backup);
    EXPECT_GT(verdict.points, 10u);
    EXPECT_FALSE(verdict.first.has_value())
        << verdict.first->missing << " lost by a cut after call " << verdict.first->point << ": "
        << verdict.first->call;
}

}  // namespace
}  // namespace install_test
