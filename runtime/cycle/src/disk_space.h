#pragma once
// The disk-space check before an unpack: writes the selective extraction and
// exclusion lists PKUNZIP is given, estimates the bytes the unpacked tree
// takes at the level AccurateFileSizeCalculation chooses, and refuses the
// unpack when the program drive has less room.
//
// Private to the cycle room.

#include <cstdint>
#include <string>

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

}  // namespace runtime
