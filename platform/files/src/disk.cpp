// DOS get-free-disk-space from statvfs.
//
// Sectors are 512 bytes; a cluster is the file system's fragment size (at least
// one sector). Available clusters are those an ordinary user may fill. The
// cluster counts are clamped so that clusters x bytes per cluster fits 32 bits:
// a caller that multiplies them never sees a wrapped figure on a large disk.
// A file system of no reported size counts as one without a limit.

#include <sys/statvfs.h>

#include "files_internal.h"

namespace platform {

std::int16_t get_disk_figures(char drive, DiskFigures& figures) {
    if (!drive_exists(drive)) return kDosInvalidDrive;
    detail::touch_drive(drive);
    struct statvfs vfs;
    if (statvfs(drive_host_root(drive).c_str(), &vfs) != 0) return kDosInvalidDrive;
    std::uint64_t fragment = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    std::uint64_t sectors = fragment / 512;
    if (sectors == 0) sectors = 1;
    if (sectors > 0x8000) sectors = 0x8000;
    const std::uint64_t cluster = sectors * 512;
    std::uint64_t total = static_cast<std::uint64_t>(vfs.f_blocks) * fragment / cluster;
    std::uint64_t avail = static_cast<std::uint64_t>(vfs.f_bavail) * fragment / cluster;
    const std::uint64_t limit = 0xFFFFFFFFull / cluster;
    // A file system that reports no size at all (ramfs, some FUSE shares)
    // has no limit to report: it is as large and as free as the figures go.
    if (vfs.f_blocks == 0) total = avail = limit;
    figures.bytes_per_sector = 512;
    figures.sectors_per_cluster = static_cast<std::uint16_t>(sectors);
    figures.total_clusters = static_cast<std::uint32_t>(total > limit ? limit : total);
    figures.free_clusters = static_cast<std::uint32_t>(avail > limit ? limit : avail);
    return kDosOk;
}

}  // namespace platform
