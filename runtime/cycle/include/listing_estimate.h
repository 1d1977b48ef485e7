#pragma once
// The launcher's readings of an archiver's listing for the disk-space
// estimate (listing_estimate.cpp), and the level-1 estimate that stands in
// when a listing cannot be read. Public beside cycle.h because the archiver
// adapters are held to it: their listings must read as the DOS archivers'.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace runtime {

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
