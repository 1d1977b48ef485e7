#pragma once
// A scratch DOS machine for the installer's own routines: drive C: maps to a
// temporary directory, and the screen is headless with a key script, so the
// message boxes and dialogs the routines show can be answered and read back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "installer.h"
#include "kit_harness.h"
#include "test_helpers.h"

namespace install_test {

namespace fs = std::filesystem;

using test_support::write_file;

class InstallFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk_install_XXXXXX";
        m_root = mkdtemp(pattern.data());
        fs::create_directories(c());
        m_drives = "C=" + c().string();
        m_headless = std::make_unique<kit_test::Headless>("", m_drives);
    }
    void TearDown() override {
        m_headless.reset();
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(m_root, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_root, ec);
    }
    // Starts the key script again with these keys.
    void keys(const std::string& script) {
        m_headless.reset();
        m_headless = std::make_unique<kit_test::Headless>(script, m_drives);
    }
    // Maps the drives anew (TUVK_DRIVES form) and starts an empty key script.
    void map_drives(const std::string& drives) {
        m_drives = drives;
        keys("");
    }
    std::vector<kit_test::Frame> frames() const { return m_headless->frames(); }
    // True when any logged screen shows the text.
    bool shown(const std::string& text) const {
        for (const auto& f : frames()) {
            if (f.contains(text)) return true;
        }
        return kit_test::current_screen().contains(text);
    }

    fs::path c() const { return m_root / "c"; }
    std::string read(const fs::path& p) const { return test_support::read_file(p); }

    fs::path m_root;
    std::string m_drives;
    std::unique_ptr<kit_test::Headless> m_headless;
};

}  // namespace install_test
