// The installer in a real terminal (a tmux pane of 80x25): the start screen
// with its panels, the path dialog driven by typed keys, the copy and the
// closing box. Skipped where tmux is not installed.

#include <unistd.h>

#include <chrono>
#include <thread>

#include "install_harness.h"

namespace install_test {
namespace {

class InstallTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::tmux_available()) {
            GTEST_SKIP() << "tmux is not installed: the installer is not checked in a terminal";
        }
        m_socket = "tuvk-install-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!m_socket.empty()) tmux("kill-server");
    }
    std::string tmux(const std::string& args) { return test_support::tmux_on(m_socket, args); }
    std::string pane() { return tmux("capture-pane -p -t t"); }
    bool pane_shows(const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string m_socket;
};

TEST_F(InstallTerminal, TypedPathsInstallTheProduct) {
    InstallMachine m;
    m.use_small_source();
    const fs::path script = m.c() / ".." / "term.sh";
    write_file(script, "cd '" + m.source().string() + "' || exit 1\n" +
                           "env -u TUVK_UI -u TUVKPRO TUVK_FAST=1 'TUVK_DRIVES=C=" +
                           m.c().string() + ";D=" + m.d().string() + "' ./install\n" +
                           "echo EXIT=$? > ../../status.txt\necho DONE-MARK\nsleep 60\n");
    tmux("new-session -d -x 80 -y 25 -s t 'sh " + script.string() + "'");
    ASSERT_TRUE(pane_shows("- Installation Utility -")) << pane();
    EXPECT_NE(pane().find("Information"), std::string::npos) << pane();
    EXPECT_NE(pane().find("D:\\SOURCE\\"), std::string::npos) << pane();

    // Leave the source field: the product is detected and its directory proposed.
    tmux("send-keys -t t Tab");
    ASSERT_TRUE(pane_shows("Installing: Tuvik Pro")) << pane();
    ASSERT_TRUE(pane_shows("C:\\TUVKPRO")) << pane();
    // Another destination, typed in lower case, shown in upper case.
    tmux("send-keys -t t C-y 'c:\\apps\\tuvk'");
    ASSERT_TRUE(pane_shows("C:\\APPS\\TUVK")) << pane();
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("Create it?")) << pane();
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("Do you want me to make this change?")) << pane();
    tmux("send-keys -t t Escape");
    ASSERT_TRUE(pane_shows("The installation process is complete.")) << pane();
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(test_support::read_file(m.c() / ".." / "status.txt"), "EXIT=0\n");
    EXPECT_EQ(test_support::read_file(m.c() / "APPS" / "TUVK" / "TUVKPRO"), "new TUVKPRO\r\n");
}

}  // namespace
}  // namespace install_test
