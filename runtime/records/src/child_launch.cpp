/*
 * Chooses whether a child runs swapped and builds the command or batch lines that start it. The
 * swap choice weighs free memory against a trip point: the configured one for the auto policy, the
 * built-in one for a policy that is not yes, no or auto. uses_batch_wrapper tells whether there
 * are commands to run around the program, and batch_wrapper_lines then lays out the whole
 * sequence.
 */
#include "child_launch.h"

#include "shared/strings.h"

namespace runtime {

bool runs_swapped(std::uint8_t policy, std::int32_t trip_point, std::int32_t built_in,
                  std::int32_t free_memory) {
    switch (policy) {
        case kSwapNo:
            return false;
        case kSwapYes:
            return true;
        case kSwapAuto:
            // Memory equal to the trip point still swaps: with a trip point of 233000, 233000 free
            // swaps and 233001 does not.
            return !(free_memory > trip_point);
        default:
            return !(free_memory > built_in);
    }
}

std::int32_t archiver_built_in_trip_point(std::uint8_t type, std::uint8_t direction) {
    const bool packing = direction == kDirectionCompression;
    switch (type) {
        case kTypeArj:
            return packing ? 350000 : 225000;
        case kTypeLha:
            return 143000;
        case kTypeZip:
            return packing ? 233000 : 140000;
        default:
            // With 0 as the trip point, any positive amount of free memory runs the child
            // unswapped.
            return 0;
    }
}

bool archiver_runs_swapped(std::uint8_t policy, std::uint8_t direction, std::uint8_t type,
                           const SettingsNumbers& numbers, std::int32_t free_memory) {
    const std::int32_t trip = direction == kDirectionCompression ? numbers.CompressionTripPoint
                                                                 : numbers.DecompressionTripPoint;
    return runs_swapped(policy, trip, archiver_built_in_trip_point(type, direction), free_memory);
}

namespace {

std::string command_with_name(const RuntimeInformation& info, const std::string& name) {
    std::string command = info.UseAlternateEXELaunchDirectory
                              ? info.ProgramDrive + info.ProgramDirectory + "\\" + name
                              : name;
    if (!info.Parameters.empty()) command += " " + info.Parameters;
    return command;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

std::string program_command(const RuntimeInformation& info) {
    return command_with_name(info, info.ProgramName);
}

bool uses_batch_wrapper(const RuntimeInformation& info) {
    // An enabled flag with an empty list needs no wrapper, and neither does a filled list whose
    // flag is off.
    return (info.UseTSRPreCommands && !info.TSRPreProgramCommand.empty()) ||
           (info.UseTSRPostCommands && !info.TSRPostProgramCommand.empty());
}

std::vector<std::string> batch_wrapper_lines(const RuntimeInformation& info) {
    const bool alternate = info.UseAlternateEXELaunchDirectory != 0;
    std::vector<std::string> lines{"@ECHO OFF"};
    if (alternate) {
        // CD without a drive letter changes the directory of the current drive, so the drive line
        // must come first.
        lines.push_back(info.ProgramDrive);
        lines.push_back("CD" + info.ProgramDirectory);
    }
    if (info.UseTSRPreCommands) {
        lines.insert(lines.end(), info.TSRPreProgramCommand.begin(),
                     info.TSRPreProgramCommand.end());
    }
    if (alternate) {
        // The pre-commands above ran in the program's directory; the program itself starts from
        // the alternate one.
        lines.push_back(info.AlternateEXELaunchDrive);
        lines.push_back("CD" + info.AlternateEXELaunchDirectory);
    }
    // The extension comes off the program's name only, never off a directory
    // or a parameter that happens to hold the same letters.
    if (contains(info.ProgramName, ".BAT")) {
        // CALL lets a batch program return to the wrapper; without it the post-commands below
        // would not run.
        lines.push_back("CALL " +
                        command_with_name(info, shared::RemoveSubstring(info.ProgramName, ".BAT")));
    } else if (contains(info.ProgramName, ".BTM")) {
        lines.push_back("CALL " +
                        command_with_name(info, shared::RemoveSubstring(info.ProgramName, ".BTM")));
    } else {
        lines.push_back(program_command(info));
    }
    if (alternate) {
        lines.push_back(info.ProgramDrive);
        lines.push_back("CD" + info.ProgramDirectory);
    }
    if (info.UseTSRPostCommands) {
        lines.insert(lines.end(), info.TSRPostProgramCommand.begin(),
                     info.TSRPostProgramCommand.end());
    }
    return lines;
}

}  // namespace runtime
