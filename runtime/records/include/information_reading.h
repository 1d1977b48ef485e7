#pragma once
// The launcher's reading rules and checks for a program's information file
// (*.TVD): one line at a time into RuntimeInformation, then the derived names
// and the checks in their fixed order. The file reading itself is
// LoadInformationFile (information_file.cpp).
//
// Internal to runtime/.

#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime_records.h"

namespace runtime {

// What the reader remembers while it reads one file.
struct InformationReading {
    // Result of the last add to each list: the line's position from 1, 0 none.
    std::size_t last_exclude = 0, last_extract = 0, last_in = 0, last_out = 0;
    std::size_t last_tsr_pre = 0, last_tsr_post = 0;
    // Whether the Use...Commands key lines were read.
    bool in_key = false, out_key = false, tsr_pre_key = false, tsr_post_key = false;
};

void apply_information_line(RuntimeInformation& info, InformationNumbers& numbers,
                            InformationReading& reading, std::string_view line);

// Answers the bytes per cluster of a drive letter, false when it cannot be read.
using ClusterLookup = std::function<bool(char drive, std::uint32_t& bytes_per_cluster)>;

// After the last line: derives the signal names, the archive path, the cluster
// size and the defaults, and runs the checks in order. Answers 0 when the file
// describes a runnable program, else the message number of the first failing
// check (54, the missing file, is the caller's).
std::uint8_t finish_information(RunState& state, const InformationReading& reading,
                                const ClusterLookup& cluster_lookup);

}  // namespace runtime
