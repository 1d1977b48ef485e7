// RunArchiver with scripted stand-ins of the outside archivers: how it runs
// them (plain, windowed, swapped) under each swap policy, the command words
// they get, the messages their exit codes map to, and the two warnings the
// user may accept on an unpack.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archiver_fixture.h"
#include "child_launch.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "runtime_records.h"

namespace {

using archiver_test::ArchiverDrive;
using archiver_test::message_text;
using archiver_test::shown;
using runtime::kDirectionCompression;
using runtime::kDirectionDecompression;

class ArchiverRuns : public ArchiverDrive {
  protected:
    void TearDown() override {
        unsetenv("TUVK_FREE_MEMORY");
        ArchiverDrive::TearDown();
    }
    // How the stand-in ran: "pipe" (windowed), "swapped" (the listing file
    // is gone, as after every swapped exec) or "plain".
    std::string how_it_ran(std::uint8_t policy, bool windowed, std::uint8_t direction,
                           std::uint8_t type, std::int32_t trip_points) {
        stand_in("ARC.EXE", "0");
        std::filesystem::remove(log_path());
        const std::filesystem::path listing = c() / "TUVKPRO" / "LISTING.RND";
        std::ofstream(listing) << "x";
        const kit_test::ChildRun r = run("", [&] {
            runtime::RunState& s = runtime::run_state();
            s.paths.ListingFileName = "C:\\TUVKPRO\\LISTING.RND";
            s.settings_numbers.CompressionTripPoint = trip_points;
            s.settings_numbers.DecompressionTripPoint = trip_points;
            return runtime::RunArchiver("C:\\BIN\\ARC.EXE x A.ZIP", policy, windowed, direction,
                                        type, false, "Status", runtime::kCleanupNone,
                                        runtime::kExitNormal)
                       ? 8
                       : 7;
        });
        EXPECT_EQ(r.exit_code, 7) << r.error;
        const std::string l = log();
        if (!std::filesystem::exists(listing)) return "swapped";
        return l.find("[pipe]") != std::string::npos ? "pipe" : "plain";
    }
};

TEST_F(ArchiverRuns, ExecutionFollowsPolicyTripPointsAndDirection) {
    struct Case {
        std::uint8_t policy;
        bool windowed;
        std::uint8_t direction;
        std::uint8_t type;
        const char* free_memory;
        std::int32_t trip_points;  // CompressionTripPoint and DecompressionTripPoint
        const char* how;
    };
    using namespace runtime;
    const Case cases[] = {
        {kSwapNo, false, kDirectionDecompression, kTypeZip, "1000", 0, "plain"},
        {kSwapNo, true, kDirectionDecompression, kTypeZip, "1000", 0, "pipe"},
        {kSwapYes, false, kDirectionCompression, kTypeZip, "900000", 0, "swapped"},
        // A swapped run is never windowed.
        {kSwapYes, true, kDirectionCompression, kTypeZip, "900000", 0, "swapped"},
        // AUTO: unswapped only above the configured trip point.
        {kSwapAuto, false, kDirectionCompression, kTypeArj, "300000", 300000, "swapped"},
        {kSwapAuto, false, kDirectionCompression, kTypeArj, "300001", 300000, "plain"},
        {kSwapAuto, true, kDirectionDecompression, kTypeArj, "300001", 300000, "pipe"},
        // DEFAULT: the built-in trip point of the archiver and direction.
        {kSwapDefault, true, kDirectionDecompression, kTypeArj, "225000", 0, "swapped"},
        {kSwapDefault, true, kDirectionDecompression, kTypeArj, "225001", 0, "pipe"},
        {kSwapDefault, false, kDirectionCompression, kTypeArj, "350000", 0, "swapped"},
        {kSwapDefault, false, kDirectionCompression, kTypeArj, "350001", 0, "plain"},
        {kSwapDefault, false, kDirectionCompression, kTypeLha, "143000", 0, "swapped"},
        {kSwapDefault, false, kDirectionDecompression, kTypeLha, "143001", 0, "plain"},
        {kSwapDefault, false, kDirectionCompression, kTypeZip, "233000", 0, "swapped"},
        {kSwapDefault, false, kDirectionCompression, kTypeZip, "233001", 0, "plain"},
        {kSwapDefault, false, kDirectionDecompression, kTypeZip, "140000", 0, "swapped"},
        {kSwapDefault, false, kDirectionDecompression, kTypeZip, "140001", 0, "plain"},
    };
    for (const Case& c : cases) {
        setenv("TUVK_FREE_MEMORY", c.free_memory, 1);
        EXPECT_EQ(how_it_ran(c.policy, c.windowed, c.direction, c.type, c.trip_points), c.how)
            << "policy " << int(c.policy) << " type " << int(c.type) << " direction "
            << int(c.direction) << " free " << c.free_memory;
    }
}

TEST_F(ArchiverRuns, TheCommandRunsAsGivenWithoutTheCommandProcessor) {
    stand_in("PKUNZIP.EXE", "0");
    const kit_test::ChildRun r = run("", [] {
        return runtime::RunArchiver("C:\\BIN\\PKUNZIP.EXE -d -en C:\\ARC\\DEMO.ZIP @C:\\L.SXF",
                                    runtime::kSwapNo, false, kDirectionDecompression,
                                    runtime::kTypeZip, true, "Unpacking", runtime::kCleanupNone,
                                    runtime::kExitNormal)
                   ? 8
                   : 7;
    });
    EXPECT_EQ(r.exit_code, 7) << r.error;
    EXPECT_EQ(log(), "PKUNZIP.EXE -d -en C:\\ARC\\DEMO.ZIP @C:\\L.SXF [plain]\n");
}

// Exit codes and start errors end the run with their message; none of these
// is a warning the user may accept.
TEST_F(ArchiverRuns, FailuresEndTheRunWithTheMappedMessage) {
    struct Case {
        std::uint8_t type;
        std::uint8_t direction;
        bool confirmable;
        const char* code;
        int message;
    };
    using namespace runtime;
    const Case cases[] = {
        {kTypeArj, kDirectionDecompression, true, "3", 62},
        {kTypeArj, kDirectionCompression, true, "2", 61},     // packing never asks
        {kTypeArj, kDirectionDecompression, false, "2", 61},  // not confirmable
        {kTypeArj, kDirectionDecompression, true, "12", 0},   // outside the table
        {kTypeLha, kDirectionDecompression, true, "2", 70},   // LHA never asks
        {kTypeZip, kDirectionDecompression, true, "3", 73},
        {kTypeZip, kDirectionDecompression, false, "11", 77},  // a listing or a test
        {kTypeZip, kDirectionCompression, true, "1", 81},      // PKZIP
        {kTypeZip, kDirectionCompression, true, "2", 82},
        // Stopped by Ctrl-C: high byte 1, which is no warning and no table code.
        {kTypeZip, kDirectionDecompression, true, "INT", 0},
        {kTypeArj, kDirectionDecompression, true, "INT", 0},
    };
    for (const Case& c : cases) {
        stand_in("ARC.EXE", c.code);
        const kit_test::ChildRun r = run("Enter", [&] {
            runtime::RunArchiver("C:\\BIN\\ARC.EXE x", kSwapNo, false, c.direction, c.type,
                                 c.confirmable, "Status", kCleanupNone, kExitNormal);
            return 7;
        });
        EXPECT_EQ(r.exit_code, 2) << c.code << r.error;
        ASSERT_EQ(r.frames.size(), 2u) << c.code;  // the message, then the screen at exit
        EXPECT_TRUE(shown(r.frames[0], message_text(c.message)))
            << "type " << int(c.type) << " code " << c.code << " wants message " << c.message;
        EXPECT_FALSE(shown(r.frames[0], "Do you want to continue")) << c.code;
    }
    // A program that cannot be started: its DOS error's message.
    const kit_test::ChildRun r = run("Enter", [] {
        runtime::RunArchiver("C:\\BIN\\MISSING.EXE x", runtime::kSwapNo, false,
                             kDirectionDecompression, runtime::kTypeZip, true, "Status",
                             runtime::kCleanupNone, runtime::kExitNormal);
        return 7;
    });
    EXPECT_EQ(r.exit_code, 2);
    ASSERT_FALSE(r.frames.empty());
    EXPECT_TRUE(shown(r.frames[0], message_text(92)));
}

TEST_F(ArchiverRuns, UnpackWarningsAreAskedAndYesGoesOn) {
    struct Case {
        std::uint8_t type;
        const char* code;
        const char* question;
        int message;
    };
    using namespace runtime;
    const Case cases[] = {
        {kTypeZip, "1", "PKUNZIP.EXE has reported an error #1 or an error #11.", 72},
        {kTypeZip, "11", "PKUNZIP.EXE has reported an error #1 or an error #11.", 77},
        {kTypeArj, "2", "ARJ.EXE has reported an error #2 (fatal error).", 61},
    };
    for (const Case& c : cases) {
        stand_in("ARC.EXE", c.code);
        const auto unpack = [&] {
            const bool accepted =
                runtime::RunArchiver("C:\\BIN\\ARC.EXE x", kSwapNo, false, kDirectionDecompression,
                                     c.type, true, "Unpacking", kCleanupNone, kExitNormal);
            return accepted ? 8 : 7;
        };
        // Yes: the run goes on, told that a warning was accepted.
        const kit_test::ChildRun yes = run("Enter", unpack);
        EXPECT_EQ(yes.exit_code, 8) << c.code << yes.error;
        ASSERT_FALSE(yes.frames.empty());
        EXPECT_TRUE(shown(yes.frames[0], c.question)) << c.code;
        EXPECT_TRUE(shown(yes.frames[0], "Do you want to continue program execution now?"));
        EXPECT_TRUE(yes.frames[0].contains(" Error! "));
        // No and Esc: the code's own message ends the run.
        for (const char* keys : {"Tab Enter", "Esc"}) {
            const kit_test::ChildRun no = run(keys, unpack);
            EXPECT_EQ(no.exit_code, 2) << c.code << keys;
            ASSERT_GE(no.frames.size(), 2u);
            // The last frame is the screen at exit; the one before it the message.
            EXPECT_TRUE(shown(no.frames[no.frames.size() - 2], message_text(c.message)))
                << c.code << keys;
        }
    }
}

}  // namespace
