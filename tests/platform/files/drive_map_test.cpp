// The drive map names a drive whose folder is missing: a typo in TUVK_DRIVES
// is said on standard error with the drive and the folder, so the user need
// not guess it from a later message about a DOS path. A floppy's or CD's
// folder may be absent (no medium) and is not named.

#include <gtest/gtest.h>

#include <string>

#include "temp_drive.h"

namespace {

class DriveMapWarnings : public tuvk_test::TempDrives {};

TEST_F(DriveMapWarnings, AMissingFolderIsNamedWithItsDrive) {
    write_host(host('C', "file"), "x");
    struct Case {
        std::string map;
        std::string said;  // in standard error; "" for nothing at all
    };
    const Case cases[] = {
        {"C=" + m_base + "/nonexistent",
         "TUVK_DRIVES: the folder " + m_base + "/nonexistent of drive C: does not exist\n"},
        {"C=" + host('C') + ";R=" + m_base + "/gone/r,ram",
         "TUVK_DRIVES: the folder " + m_base + "/gone/r of drive R: does not exist\n"},
        {"N=" + m_base + "/share,network", "the folder " + m_base + "/share of drive N:"},
        {"D=" + host('C', "file"),
         "the folder " + host('C', "file") + " of drive D: is not a folder"},
        {"C=" + host('C') + ";D=" + host('D'), ""},
        {"C=" + host('C') + ";A=" + m_base + "/floppy,floppy;E=" + m_base + "/cd,cdrom", ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        map_drives(c.map);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << c.map;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << c.map << "\n" << said;
        }
    }
    // The drive is mapped all the same: what a folder created later holds is
    // reached through it.
    map_drives("C=" + m_base + "/later");
    EXPECT_TRUE(platform::drive_exists('C'));
}

}  // namespace
