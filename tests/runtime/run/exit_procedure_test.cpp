// The exit procedure on an end that bypasses the exit path (a run-time error,
// a stop for an unusable message library): this run's own in-use and user
// slot files go, so they do not count as users for ever; nothing else does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "exit_path.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "runtime_records.h"
#include "test_helpers.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

class ExitProcedure : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk_exitproc_XXXXXX";
        m_root = mkdtemp(pattern.data());
        fs::create_directories(m_root / "TUVKPRO");
        setenv("TUVK_DRIVES", ("C=" + m_root.string()).c_str(), 1);
        platform::reset_drive_map();
        for (const char* name : {"DEMO.U00", "DEMO.P00", "DEMO.U01", "DEMO.SXT"}) {
            std::ofstream(m_root / "TUVKPRO" / name) << "";
        }
        RunState& s = run_state();
        s.paths.InUseSlotName = "C:\\TUVKPRO\\DEMO.U00";
        s.paths.UserSlotName = "C:\\TUVKPRO\\DEMO.P00";
        s.paths.SelectiveSignalName = "C:\\TUVKPRO\\DEMO.SXT";
        ASSERT_EQ(platform::set_attributes(s.paths.InUseSlotName, platform::kAttrReadOnly),
                  platform::kDosOk);
    }
    void TearDown() override { fs::remove_all(m_root); }
    bool exists(const char* name) const { return fs::exists(m_root / "TUVKPRO" / name); }

    fs::path m_root;
};

TEST_F(ExitProcedure, RemovesThisRunsSlotsWhenTheExitPathWasNotTaken) {
    run_state().exit_path_taken = false;
    ReportRuntimeError();
    EXPECT_FALSE(exists("DEMO.U00"));  // read-only as signal files are
    EXPECT_FALSE(exists("DEMO.P00"));
    EXPECT_TRUE(exists("DEMO.U01"));  // another user's
    EXPECT_TRUE(exists("DEMO.SXT"));
}

TEST_F(ExitProcedure, LeavesFilesToTheExitPathOnceItBegan) {
    run_state().exit_path_taken = true;
    ReportRuntimeError();
    EXPECT_TRUE(exists("DEMO.U00"));
    EXPECT_TRUE(exists("DEMO.P00"));
}

}  // namespace
}  // namespace runtime
