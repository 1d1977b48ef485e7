#pragma once
// A temporary directory mapped as drive C: with a home directory C:\TUVKPRO\,
// and helpers to put and read host files in it; a variant that records the
// message boxes shown.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/messages.h"
#include "platform/drives.h"
#include "test_helpers.h"

// Makes every later write beyond bytes fail (EFBIG), also for root; for the
// child of a death test.
inline void limit_file_size(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

class DriveFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "TUVKPRO");
        setenv("TUVK_DRIVES", ("C=" + m_root.string()).c_str(), 1);
        unsetenv("TUVKPRO_SCRAMBLE_KEY");
        platform::reset_drive_map();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path host(const std::string& relative) const { return m_root / relative; }

    void put(const std::string& relative, const std::string& bytes) const {
        std::ofstream out(host(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string get(const std::string& relative) const {
        return test_support::read_file(host(relative));
    }
    std::vector<std::string> names_in(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(host(relative))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Lines joined with CR LF after each, as the writers produce them.
    static std::string dos_text(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }

    std::filesystem::path m_root;
    const std::string m_home = "C:\\TUVKPRO\\";
};

// The drive with the files module's message boxes caught: each box shown is
// kept in m_boxes as "title|text".
class BoxRecordingFixture : public DriveFixture {
  protected:
    void SetUp() override {
        DriveFixture::SetUp();
        files::set_message_box_hook([this](const std::string& title, const std::string& text) {
            m_boxes.push_back(title + "|" + text);
        });
    }
    void TearDown() override {
        files::set_message_box_hook(nullptr);
        DriveFixture::TearDown();
    }

    std::vector<std::string> m_boxes;
};
