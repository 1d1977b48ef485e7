#pragma once
// Pure rules of running a program: the swap decision of each kind of child,
// the program command and the lines of the generated batch wrapper.
//
// Internal to runtime/.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime_records.h"

namespace runtime {

// Built-in trip points of the program's own children (bytes).
constexpr std::int32_t kInCommandTripPoint = 400000;
constexpr std::int32_t kOutCommandTripPoint = 400000;
constexpr std::int32_t kProgramTripPoint = 550000;

// Directions of archiver runs.
enum Direction : std::uint8_t { kDirectionCompression = 1, kDirectionDecompression = 2 };

// True when a child with this policy runs swapped: NO never, YES always, AUTO
// when free memory is at or below the trip point, DEFAULT when it is at or
// below the built-in trip point. Signed 32-bit, strict comparison.
bool runs_swapped(std::uint8_t policy, std::int32_t trip_point, std::int32_t built_in,
                  std::int32_t free_memory);

// The built-in trip point of an archiver by its type (ARJ, LHA, ZIP) and
// direction; 0 for any other type.
std::int32_t archiver_built_in_trip_point(std::uint8_t archiver_type, std::uint8_t direction);
// The swap decision of an archiver run: the run's swap policy with the
// settings' trip point of its direction, or the built-in one.
bool archiver_runs_swapped(std::uint8_t policy, std::uint8_t direction, std::uint8_t archiver_type,
                           const SettingsNumbers& numbers, std::int32_t free_memory);

// The program command: ProgramName (with the alternate launch directory the
// program's full path), then " " and the parameters when there are any.
std::string program_command(const RuntimeInformation& info);

// The batch wrapper's lines (without line ends) for the program, with the
// resident-program commands around it. A ".BAT" or ".BTM" program is CALLed
// with that extension removed from its name only.
std::vector<std::string> batch_wrapper_lines(const RuntimeInformation& info);

// True when the program runs through the wrapper: resident-program commands
// are switched on and listed, before or after it.
bool uses_batch_wrapper(const RuntimeInformation& info);

}  // namespace runtime
