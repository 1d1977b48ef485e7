// The status screens in a real terminal (a tmux pane of 80x25): the progress
// screen with its percent bar, the plain status box with the scan indicator,
// and a windowed archiver run whose output scrolls inside the output window
// while it runs. The test binary runs itself in the pane (the case
// StatusScreens.InTheTerminal, which does nothing unless the pane's
// environment asks for it). Skipped where tmux is not installed.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "archiver_fixture.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "status_windows.h"
#include "test_helpers.h"
#include "waiting.h"

namespace {

namespace fs = std::filesystem;

// Shown in the pane: each screen waits for a key, so the test reads it first.
TEST(StatusScreens, InTheTerminal) {
    const char* drive = std::getenv("TUVK_STATUS_SHOW");
    if (drive == nullptr) GTEST_SKIP() << "runs only inside the terminal test's pane";
    runtime::InitializeRuntimeRecords();
    runtime::RunState& s = runtime::run_state();
    s.paths.TUVKPROPath = "C:\\TUVKPRO\\";
    s.paths.Banner = "Tuvik Pro";

    runtime::OpenProgressWindow("Decompressing program using Internal ZIP.  Do NOT interrupt!",
                                true);
    platform::console::write("Inflating: GAME.EXE\r\nInflating: README.TXT");
    runtime::progress_counters() = {1, 3, 0};
    runtime::ShowPercentComplete(runtime::kPercentExtraction);
    (void)platform::read_key();

    s.settings.ScanActivityIndicator = runtime::kScanFileCount;
    runtime::ShowStatus("Calculating disk space requirements.  Please wait!");
    runtime::StartScanIndicator();
    for (int i = 0; i < 43; ++i) runtime::AdvanceScanIndicator();
    (void)platform::read_key();

    s.settings.WindowedDecompression = 1;
    runtime::RunArchiver("C:\\BIN\\PKUNZIP.EXE -d C:\\ARC\\DEMO.ZIP", runtime::kSwapNo, true,
                         runtime::kDirectionDecompression, runtime::kTypeZip, true,
                         "Decompressing program using PKUNZIP.  Please wait!",
                         runtime::kCleanupNone, runtime::kExitNormal);
    std::ofstream(std::string(drive) + "/done") << "done";
}

class StatusTerminal : public archiver_test::ArchiverDrive {
  protected:
    void SetUp() override {
        if (!test_support::tmux_available()) {
            GTEST_SKIP() << "tmux is not installed: the status screens are not checked in a "
                            "terminal";
        }
        ArchiverDrive::SetUp();
        m_socket = "tuvk-status-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!m_socket.empty()) tmux("kill-server");
        ArchiverDrive::TearDown();
    }
    std::string tmux(const std::string& args) { return test_support::tmux_on(m_socket, args); }
    std::string pane() { return tmux("capture-pane -p -t t"); }
    bool pane_shows(const std::string& text) {
        return test_support::wait_until([&] { return pane().find(text) != std::string::npos; });
    }
    std::string m_socket;
};

TEST_F(StatusTerminal, ProgressStatusAndWindowedRunInAPane) {
    // PKUNZIP's stand-in prints a numbered listing, then waits until the
    // test has read the pane.
    const fs::path go = m_root / "go";
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "  inflating: FILE" + std::to_string(i) + ".DAT\n";
    stand_in("PKUNZIP.EXE", "0", lines);
    std::string body = test_support::read_file(c() / "BIN" / "PKUNZIP.EXE");
    body.insert(body.rfind("exit 0"),
                "while [ ! -f '" + go.string() + "' ]; do sleep 0.05; done\n");
    std::ofstream(c() / "BIN" / "PKUNZIP.EXE", std::ios::trunc) << body;

    // The binary draws its screens in the pane; its own report goes nowhere.
    const fs::path script = m_root / "pane.sh";
    std::ofstream(script) << "env -u TUVK_UI TUVK_FAST=1 'TUVK_DRIVES=" << drives()
                          << "' TUVK_STATUS_SHOW='" << m_root.string() << "' '"
                          << fs::read_symlink("/proc/self/exe").string()
                          << "' --gtest_filter=StatusScreens.InTheTerminal 2>/dev/null\n"
                          << "sleep 60\n";
    tmux("new-session -d -x 80 -y 25 -s t 'sh " + script.string() + "'");

    // The progress screen: title, the percent line and a third of the bar.
    ASSERT_TRUE(pane_shows("Percent Complete =  33%")) << pane();
    std::string p = pane();
    EXPECT_NE(p.find("Decompressing program using Internal ZIP.  Do NOT interrupt!"),
              std::string::npos);
    EXPECT_NE(p.find("0%"), std::string::npos);
    EXPECT_NE(p.find("100%"), std::string::npos);
    std::string bar;
    for (int i = 0; i < 16; ++i) bar += "\xe2\x96\xa0";  // 254, the full cell
    for (int i = 0; i < 34; ++i) bar += "\xe2\x96\x91";  // 176, the empty cell
    EXPECT_NE(p.find(bar), std::string::npos) << p;
    EXPECT_NE(p.find("Inflating: README.TXT"), std::string::npos) << p;
    tmux("send-keys -t t Enter");

    // The plain status box with the file count in both places.
    ASSERT_TRUE(pane_shows("Calculating disk space requirements.  Please wait!")) << pane();
    p = pane();
    // Both counts on the title row.
    std::istringstream title_rows(p);
    std::string title_row;
    int counts = 0;
    while (std::getline(title_rows, title_row)) {
        if (title_row.find("Calculating") == std::string::npos) continue;
        for (std::size_t at = title_row.find("[     42]"); at != std::string::npos;
             at = title_row.find("[     42]", at + 1)) {
            ++counts;
        }
    }
    EXPECT_EQ(counts, 2) << p;
    tmux("send-keys -t t Enter");

    // The windowed run: the last lines of the listing inside the output
    // window, the title box above it.
    ASSERT_TRUE(pane_shows("FILE30.DAT")) << pane();
    p = pane();
    EXPECT_NE(p.find("Decompressing program using PKUNZIP.  Please wait!"), std::string::npos);
    EXPECT_EQ(p.find("FILE1.DAT"), std::string::npos) << p;  // scrolled out of the window
    std::istringstream rows(p);
    std::string row;
    int number = 0, last_row = 0;
    while (std::getline(rows, row)) {
        ++number;
        if (row.find("FILE30.DAT") != std::string::npos) last_row = number;
    }
    EXPECT_GE(last_row, 8);
    EXPECT_LE(last_row, 22);
    std::ofstream(go) << "go";
    EXPECT_TRUE(test_support::wait_until([&] { return fs::exists(m_root / "done"); }));
}

}  // namespace
