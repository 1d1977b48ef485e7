#pragma once
// The disk-space check before an unpack: writes the selective extraction and
// exclusion lists PKUNZIP is given, estimates the bytes the unpacked tree
// takes at the level AccurateFileSizeCalculation chooses, and refuses the
// unpack when the program drive has less room.
//
// Internal to runtime/.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace runtime {

// Returns the free bytes of the program drive. Ends the run (message 37)
// when the estimate exceeds them, or (message 11) when they cannot be read.
std::int32_t CheckDiskSpace();
// The estimate of levels 2 to 4 and of the internal engine; runs the
// archiver's listing where the level needs one. A listing without the marker
// lines it is read by gives the level-1 estimate of the archive instead.
std::int32_t EstimateExtractedSize();
// Runs a listing command under the decompression swap policy, to the screen
// (level 2) or into ListingFileName (levels 3 and 4). Results are left in
// LastDosError and LastExitCode.
void RunListing(const std::string& command, std::int32_t built_in_trip_point);

// The readings of a listing (listing_estimate.cpp).
//
// Levels 2 and 3: the figures line after the last totals line (matched after
// trimming) gives the total size plus 70 % of a cluster per file. False when
// no totals line is followed by a line.
bool estimate_from_totals(const std::vector<std::string>& lines, std::int32_t cluster_size,
                          std::int32_t& estimate);
// Level 4: after an archiver's header line, every file line's size in whole
// clusters, up to the totals line; `step` runs before each line (the scan
// indicator). False when no header line was found.
bool estimate_from_file_lines(const std::vector<std::string>& lines, std::int32_t cluster_size,
                              std::int32_t& estimate, const std::function<void()>& step);
// Level 1: 2 x S + S / 2 rounded, for an archive of S bytes.
std::int32_t level1_estimate(std::int32_t archive_size);

}  // namespace runtime
