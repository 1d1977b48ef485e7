// Disk space in bytes against the host's own figures: a disk of 2 GiB or more
// reads as the largest 32-bit figure, never as a wrapped one.

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>

#include "../../platform/temp_drive.h"
#include "shared/dos_files.h"

namespace {

class DiskSpace : public tuvk_test::TempDrives {};

// The figure GetDiskSpace must give for a host byte count: itself below the
// ceiling (to within slack bytes: whole clusters, and free space moves while
// other programs write), else the ceiling.
void expect_clamped(std::int32_t reported, std::uint64_t real, std::uint64_t slack,
                    const char* what) {
    constexpr std::uint64_t kCeiling = 0x7FFFFFFF;
    if (real >= kCeiling + slack) {
        EXPECT_EQ(static_cast<std::uint64_t>(reported), kCeiling) << what << " of " << real;
    } else {
        EXPECT_GE(reported, 0) << what;
        EXPECT_LE(static_cast<std::uint64_t>(reported), std::min(real + slack, kCeiling)) << what;
        EXPECT_GE(static_cast<std::uint64_t>(reported) + slack, std::min(real, kCeiling)) << what;
    }
}

TEST_F(DiskSpace, BytesFollowTheHostAndStopAtTheLargest32BitFigure) {
    std::int32_t cluster = 0, total = 0, free = 0;
    ASSERT_TRUE(shared::GetDiskSpace('C', cluster, total, free));
    struct statvfs vfs;
    ASSERT_EQ(statvfs(host('C').c_str(), &vfs), 0);
    ASSERT_GT(cluster, 0);
    EXPECT_EQ(cluster % 512, 0);
    const std::uint64_t one_cluster = static_cast<std::uint64_t>(cluster);
    expect_clamped(total, std::uint64_t(vfs.f_blocks) * vfs.f_frsize, one_cluster, "total");
    expect_clamped(free, std::uint64_t(vfs.f_bavail) * vfs.f_frsize, 64u << 20, "free");
    EXPECT_LE(free, total);
}

}  // namespace
