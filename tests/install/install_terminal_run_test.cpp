// The installer in a real terminal (a tmux pane of 80x25): the start screen
// with its panels, the path dialog driven by typed keys, the copy and the
// closing box. Skipped where tmux is not installed.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "install_harness.h"
#include "waiting.h"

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
        return test_support::wait_until([&] { return pane().find(text) != std::string::npos; });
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

// The state letter of a process ('T' when stopped), from /proc.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// How many typed bytes wait unread on the terminal a process reads.
int bytes_waiting_for(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int waiting = -1;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
    ::close(fd);
    return waiting;
}

TEST_F(InstallTerminal, KeysTypedWhileBusyNeverAnswerTheSettingsQuestion) {
    InstallMachine m;
    m.use_small_source();
    write_file(m.c() / "TUVKPRO" / "TUVKPRO.INI", "user settings");
    const fs::path pid_file = m.c() / ".." / "pid.txt";
    const fs::path script = m.c() / ".." / "term.sh";
    write_file(script, "cd '" + m.source().string() + "' || exit 1\n" +
                           "env -u TUVK_UI -u TUVKPRO TUVK_FAST=1 'TUVK_DRIVES=C=" +
                           m.c().string() + ";D=" + m.d().string() + "' sh -c 'echo $$ > " +
                           pid_file.string() + "; exec ./install'\n" +
                           "echo EXIT=$? > ../../status.txt\necho DONE-MARK\nsleep 60\n");
    tmux("new-session -d -x 80 -y 25 -s t 'sh " + script.string() + "'");
    ASSERT_TRUE(pane_shows("- Installation Utility -")) << pane();
    tmux("send-keys -t t Tab");
    ASSERT_TRUE(pane_shows("Installing: Tuvik Pro")) << pane();
    const pid_t pid = std::stoi(test_support::read_file(pid_file));

    // The user presses Enter to start the copy and goes on pressing it while
    // the installer is busy: the installer is held still while the keys
    // arrive, so that every key after the first is typed ahead of the copy.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return process_state(pid) == 'T'; }));
    tmux("send-keys -t t Enter Enter Enter Enter Enter Enter");
    test_support::wait_until([&] { return bytes_waiting_for(pid) >= 6; });
    EXPECT_EQ(bytes_waiting_for(pid), 6);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    // The question waits for an answer given after it was shown: No.
    ASSERT_TRUE(pane_shows("Overwrite existing TUVKPRO.INI file?")) << pane();
    tmux("send-keys -t t Escape");
    // The settings file was left out, as the user chose: the box says so.
    ASSERT_TRUE(pane_shows("The installation is not complete:")) << pane();
    tmux("send-keys -t t Enter");
    ASSERT_TRUE(pane_shows("DONE-MARK")) << pane();
    EXPECT_EQ(test_support::read_file(m.c() / ".." / "status.txt"), "EXIT=0\n");
    EXPECT_EQ(test_support::read_file(m.c() / "TUVKPRO" / "TUVKPRO.INI"), "user settings");
    EXPECT_EQ(test_support::read_file(m.c() / "TUVKPRO" / "TUVKPRO"), "new TUVKPRO\r\n");
}

}  // namespace
}  // namespace install_test
