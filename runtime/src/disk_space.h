#pragma once
// The disk-space check before an unpack: writes the selective extraction and
// exclusion lists PKUNZIP is given, estimates the bytes the unpacked tree
// takes at the level AccurateFileSizeCalculation chooses, and refuses the
// unpack when the program drive has less room.
//
// Internal to runtime/.

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Returns the free bytes of the program drive. Ends the run (message 37)
// when the estimate exceeds them, or (message 11) when they cannot be read.
std::int32_t CheckDiskSpace();
// The estimate of levels 2 to 4 and of the internal engine; runs the
// archiver's listing where the level needs one.
std::int32_t EstimateExtractedSize();
// Runs a listing command under the decompression swap policy, to the screen
// (level 2) or into ListingFileName (levels 3 and 4). Results are left in
// LastDosError and LastExitCode.
void RunListing(const std::string& command, std::int32_t built_in_trip_point);

// The estimates, from what a listing run left (exposed for the tests).
// Levels 2 and 3: the totals line's figures, files x cluster x 0.7 added;
// false when no totals line was found.
bool estimate_from_totals(const std::string& totals_line, const std::string& figures_line,
                          std::int32_t cluster_size, std::int32_t& estimate);
// Level 4 over a whole captured listing: every file line's size rounded up to
// whole clusters; false when no header line was found.
bool estimate_from_file_lines(std::string_view listing, std::int32_t cluster_size,
                              std::int32_t& estimate);
// Level 1: 2.5 times the archive's size.
std::int32_t level1_estimate(std::int32_t archive_size);

}  // namespace runtime
