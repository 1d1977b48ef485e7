#pragma once
// Test helper: real temporary host directories mapped as DOS drives through
// TUVK_DRIVES, removed again at the end of the test.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drives.h"
#include "test_helpers.h"

namespace tuvk_test {

class TempDrives : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = test_support::temp_dir() + "/tuvk-drives-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_base = tmpl;
        std::filesystem::create_directory(host('C'));
        std::filesystem::create_directory(host('D'));
        map_drives("C=" + host('C') + ";D=" + host('D'));
    }
    void TearDown() override {
        if (chdir("/") != 0) {
        }
        std::error_code ec;
        // Give back write bits so that removal works without root too.
        for (auto& e : std::filesystem::recursive_directory_iterator(m_base, ec)) {
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_base, ec);
        unsetenv("TUVK_DRIVES");
        platform::reset_drive_map();
    }
    void map_drives(const std::string& spec) {
        setenv("TUVK_DRIVES", spec.c_str(), 1);
        platform::reset_drive_map();
    }
    // Host directory standing for a drive's root.
    std::string host(char letter) const { return m_base + "/" + std::string(1, letter); }
    std::string host(char letter, const std::string& rel) const { return host(letter) + "/" + rel; }
    void write_host(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    std::string read_host(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool host_exists(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    std::string m_base;
};

}  // namespace tuvk_test
