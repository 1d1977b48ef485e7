// Multitasker detection from the probe settings.

#include "shared/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/environment.h"

namespace {

using namespace shared;

// Each row sets the probe string, then reads back what the detection makes of it. reload_probes()
// has to follow setenv(), and DetectMultitaskers() has to run before the three flags are read. The
// expected version is major / 10 in the high byte and minor in the low one: 20.10 gives 2 * 256 +
// 10 = 522.
TEST(Environment, Table) {
    struct {
        const char* probes;
        std::uint16_t os2_version;
        bool desqview, time_slice, os2;
        std::uint16_t desqview_version;
    } cases[] = {
        {"dos=6.22", 22, false, true, false, 0},
        {"os2=20.10", 522, false, true, true, 0},
        {"os2=10.30", 286, false, true, true, 0},
        {"desqview=2.26", 22, true, true, false, 0x021A},
        {"dos=6.22,notimeslice", 22, false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probes);
        setenv("TUVK_PROBES", c.probes, 1);
        platform::reload_probes();
        EXPECT_EQ(GetOS2Version(), c.os2_version);
        DetectMultitaskers();
        EXPECT_EQ(DesqviewPresent(), c.desqview);
        EXPECT_EQ(TimeSliceAvailable(), c.time_slice);
        EXPECT_EQ(OS2Present(), c.os2);
        EXPECT_EQ(DetectDesqview(), c.desqview_version);
    }
    unsetenv("TUVK_PROBES");
    platform::reload_probes();
}

}  // namespace
