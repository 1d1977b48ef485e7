// The swap decision of each kind of child and the batch wrapper's lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_launch.h"

namespace runtime {
namespace {

// A child is swapped out when free memory is at or below the limit, and the policy picks the
// limit: trip for kSwapAuto, built_in for kSwapDefault. At 1001 free kSwapAuto does not swap
// although 550000 is far higher, so the built-in figure plays no part there. kSwapNo and kSwapYes
// ignore all the figures: 1 free is still not swapped, and 900000 free still is.
TEST(SwapDecision, PolicyTripPointAndFreeMemory) {
    struct Case {
        std::uint8_t policy;
        std::int32_t trip, built_in, free_memory;
        bool swapped;
    } cases[] = {
        {kSwapNo, 0, 0, 1, false},
        {kSwapNo, 900000, 900000, 1, false},
        {kSwapYes, 0, 0, 900000, true},
        {kSwapAuto, 1000, 550000, 1000, true},
        {kSwapAuto, 1000, 550000, 1001, false},
        {kSwapDefault, 1000, 550000, 550000, true},
        {kSwapDefault, 1000, 550000, 550001, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runs_swapped(c.policy, c.trip, c.built_in, c.free_memory), c.swapped)
            << int(c.policy) << " " << c.free_memory;
    }
}

// With kSwapDefault the limit comes from the archiver, and for ARJ and ZIP also from the
// direction: at 350000 free ARJ still swaps when compressing, but when decompressing it stops at
// 225001. With kSwapAuto the two trip points set here are the limits, so decompressing with 21
// free, one above 20, is not swapped.
TEST(SwapDecision, ArchiverBuiltInTripPoints) {
    SettingsNumbers n;
    n.CompressionTripPoint = 10;
    n.DecompressionTripPoint = 20;
    struct Case {
        std::uint8_t policy, direction, type;
        std::int32_t free_memory;
        bool swapped;
    } cases[] = {
        {kSwapDefault, kDirectionDecompression, kTypeArj, 225000, true},
        {kSwapDefault, kDirectionDecompression, kTypeArj, 225001, false},
        {kSwapDefault, kDirectionCompression, kTypeArj, 350000, true},
        {kSwapDefault, kDirectionCompression, kTypeLha, 143000, true},
        {kSwapDefault, kDirectionDecompression, kTypeLha, 143001, false},
        {kSwapDefault, kDirectionCompression, kTypeZip, 233000, true},
        {kSwapDefault, kDirectionDecompression, kTypeZip, 140001, false},
        {kSwapAuto, kDirectionCompression, kTypeZip, 10, true},
        {kSwapAuto, kDirectionDecompression, kTypeZip, 21, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(archiver_runs_swapped(c.policy, c.direction, c.type, n, c.free_memory), c.swapped)
            << int(c.type) << " " << c.free_memory;
    }
}

// Both command lists are filled and switched on, so a test only has to turn off what it does not
// want. The directory ends in .BAT on purpose, to catch an extension being cut from the wrong
// place.
RuntimeInformation program(const std::string& name, const std::string& parameters) {
    RuntimeInformation r;
    r.ProgramDrive = "C:";
    r.ProgramDirectory = "\\GAMES\\DEMO.BAT";
    r.ProgramName = name;
    r.Parameters = parameters;
    r.UseTSRPreCommands = 1;
    r.TSRPreProgramCommand = {"MOUSE", "KEYB GR"};
    r.UseTSRPostCommands = 1;
    r.TSRPostProgramCommand = {"MOUSE OFF"};
    return r;
}

// The program's line stands between the two command lists. A batch file is run with CALL, because
// DOS does not return from a batch started without it and the lines after it would not run.
TEST(BatchWrapper, LinesInOrder) {
    RuntimeInformation r = program("GAME.BAT", "/X");
    EXPECT_EQ(batch_wrapper_lines(r), (std::vector<std::string>{"@ECHO OFF", "MOUSE", "KEYB GR",
                                                                "CALL GAME /X", "MOUSE OFF"}));

    // With the alternate launch directory the program's path comes in full;
    // ".BAT" leaves the name only, not the directory that holds the same letters.
    r.UseAlternateEXELaunchDirectory = 1;
    r.AlternateEXELaunchDrive = "D:";
    r.AlternateEXELaunchDirectory = "\\DATA";
    // The commands before and after run in the program's own directory, so the wrapper goes there
    // first, changes to the launch directory just for the program, and then goes back. Each change
    // takes two lines, since CD does not switch the current drive.
    EXPECT_EQ(batch_wrapper_lines(r),
              (std::vector<std::string>{
                  "@ECHO OFF", "C:", "CD\\GAMES\\DEMO.BAT", "MOUSE", "KEYB GR", "D:", "CD\\DATA",
                  "CALL C:\\GAMES\\DEMO.BAT\\GAME /X", "C:", "CD\\GAMES\\DEMO.BAT", "MOUSE OFF"}));

    // An EXE keeps its extension and gets no CALL, and empty parameters leave no trailing blank.
    RuntimeInformation exe = program("DEMO.EXE", "");
    exe.UseTSRPostCommands = 0;  // switched off: its lines are not written
    EXPECT_EQ(batch_wrapper_lines(exe),
              (std::vector<std::string>{"@ECHO OFF", "MOUSE", "KEYB GR", "DEMO.EXE"}));
    // Index 3 is the program's line, after @ECHO OFF and the two commands. The .BTM goes from the
    // name, while .BAT in the parameters stays.
    RuntimeInformation btm = program("RUN.BTM", "A.BAT");
    EXPECT_EQ(batch_wrapper_lines(btm)[3], "CALL RUN A.BAT");
}

// A list counts only when it is both switched on and not empty. The steps build on each other:
// first the pre list is off and the post list empty, then the post list has a command but is off
// too.
TEST(BatchWrapper, UsedOnlyWithSwitchedOnListedCommands) {
    RuntimeInformation r = program("DEMO.EXE", "");
    EXPECT_TRUE(uses_batch_wrapper(r));
    r.UseTSRPreCommands = 0;
    r.TSRPostProgramCommand.clear();
    EXPECT_FALSE(uses_batch_wrapper(r));
    r.UseTSRPostCommands = 0;
    r.TSRPostProgramCommand = {"X"};
    EXPECT_FALSE(uses_batch_wrapper(r));
}

}  // namespace
}  // namespace runtime
