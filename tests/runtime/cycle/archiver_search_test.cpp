// The archiver search and the temporary names, on a scratch drive: the
// configured directory, then the home directory, then PATH, never the current
// directory (it may lie inside an unpacked tree); temporary list names are
// eight hexadecimal digits, made with create-new as private files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "directories.h"
#include "phase_shared.h"
#include "platform/drives.h"
#include "runtime_records.h"
#include "test_helpers.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

class LauncherFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk_archsearch_XXXXXX";
        m_root = mkdtemp(pattern.data());
        for (const char* dir : {"TUVKPRO", "TOOLS", "CUR", "CONF"}) {
            fs::create_directories(m_root / dir);
        }
        setenv("TUVK_DRIVES", ("C=" + m_root.string()).c_str(), 1);
        setenv("TUVK_PATH", "C:\\NOWHERE;C:\\TOOLS", 1);
        platform::reset_drive_map();
        run_state().paths.TUVKPROPath = "C:\\TUVKPRO\\";
        EXPECT_EQ(platform::change_directory("C:\\CUR"), platform::kDosOk);
    }
    void TearDown() override {
        unsetenv("TUVK_PATH");
        fs::remove_all(m_root);
    }
    void put(const char* dir, const char* name) { std::ofstream(m_root / dir / name) << "x"; }

    fs::path m_root;
};

TEST_F(LauncherFiles, ArchiverSearchOrderSkipsTheCurrentDirectory) {
    put("CUR", "PKZIP.EXE");
    put("CUR", "ARJ.EXE");
    put("TOOLS", "PKZIP.EXE");
    put("TUVKPRO", "LHA.EXE");
    put("CONF", "PKUNZIP.EXE");
    put("TOOLS", "PKUNZIP.EXE");

    std::string path = "C:\\CONF\\";
    EXPECT_TRUE(LocateArchiver(4, path));  // the configured directory first
    EXPECT_EQ(path, "C:\\CONF\\");
    path = "C:\\CONF\\";
    EXPECT_TRUE(LocateArchiver(2, path));  // then the home directory
    EXPECT_EQ(path, "C:\\TUVKPRO\\");
    path = "C:\\CONF\\";
    EXPECT_TRUE(LocateArchiver(3, path));  // then PATH, not C:\CUR
    EXPECT_EQ(path, "C:\\TOOLS\\");
    path = "C:\\CONF\\";
    EXPECT_FALSE(LocateArchiver(0, path));  // only in the current directory: not found
    EXPECT_EQ(path, "C:\\CONF\\");
}

TEST_F(LauncherFiles, TemporaryListNamesAreRandomPrivateAndNew) {
    NewExclusionListName();
    const std::string first = run_state().paths.ExclusionListName;
    NewExclusionListName();
    const std::string second = run_state().paths.ExclusionListName;
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        ASSERT_TRUE(std::regex_match(name, std::regex(R"(C:\\TUVKPRO\\[0-9A-F]{8}\.SCF)"))) << name;
        const fs::path host = m_root / "TUVKPRO" / name.substr(11);
        ASSERT_TRUE(fs::exists(host));
        struct stat st {};
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

}  // namespace
}  // namespace runtime
