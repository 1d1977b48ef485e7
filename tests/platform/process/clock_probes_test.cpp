// The clock, the largest free block and the probe settings.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/environment.h"

namespace {

using namespace platform;

TEST(Clock, FastClockIsVirtual) {
    setenv("TUVK_FAST", "1", 1);
    EXPECT_TRUE(fast_clock());
    std::uint32_t a = bios_ticks();
    std::uint32_t b = bios_ticks();
    EXPECT_NE(a, b);          // a loop waiting for the next tick ends at once
    delay_ms(3600u * 1000u);  // an hour, returned at once
    std::uint32_t c = bios_ticks();
    // The count starts again after 0x1800B0 (1573040) ticks, one day. Adding a day before the
    // subtraction keeps the unsigned result right when midnight falls between the readings: from
    // 1573000 to 65480 gives 65520.
    std::uint32_t moved = (c + 0x1800B0 - b) % 0x1800B0;
    EXPECT_GE(moved, 65500u);  // 18.2 ticks a second for an hour
    EXPECT_LE(moved, 65550u);
    unsetenv("TUVK_FAST");
    EXPECT_FALSE(fast_clock());
    // A value of "0" switches the fast clock off just as an unset variable does.
    setenv("TUVK_FAST", "0", 1);
    EXPECT_FALSE(fast_clock());
    unsetenv("TUVK_FAST");
}

TEST(Clock, RealTicksCountFromMidnight) {
    std::uint32_t t = bios_ticks();
    EXPECT_LT(t, 0x1800B0u);
    delay_ms(120);
    std::uint32_t u = bios_ticks();
    // The readings are compared for being different, not for order, since the count falls back to
    // 0 at midnight.
    EXPECT_NE(t, u);  // 120 ms is more than one 55 ms tick
}

TEST(Memory, LargestFreeBlock) {
    unsetenv("TUVK_FREE_MEMORY");
    EXPECT_EQ(largest_free_block(), 600000u);
    setenv("TUVK_FREE_MEMORY", "400000", 1);
    EXPECT_EQ(largest_free_block(), 400000u);
    // Text that is not a number gives the default of 600000, as if nothing were set.
    setenv("TUVK_FREE_MEMORY", "lots", 1);
    EXPECT_EQ(largest_free_block(), 600000u);
    unsetenv("TUVK_FREE_MEMORY");
}

TEST(Probes, Table) {
    // Versions hold the major number in the high byte and a two-digit minor in the low one: 3.3
    // means 3.30, so 0x031E, and 2.26 gives 0x021A. The os2 setting lands in the DOS version,
    // 20.10 as 0x140A. An unreadable value leaves its field at 0 and an unknown name is passed
    // over, without harm to the settings beside them.
    struct {
        const char* setting;  // nullptr: unset
        std::uint16_t dos, desqview, windows;
        bool time_slice, ipx, redirector, netware, cdrom;
    } cases[] = {
        {nullptr, 0x0616, 0, 0, true, false, false, false, false},
        {"", 0x0616, 0, 0, true, false, false, false, false},
        {"desqview=2.26,os2=20.10,windows=3.1,ipx,redirector", 0x140A, 0x021A, 0x030A, true, true,
         true, false, false},
        {"dos=3.3, netware, cdrom, notimeslice", 0x031E, 0, 0, false, false, false, true, true},
        {"dos=6.2,windows=bogus,unknown", 0x0614, 0, 0, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        if (c.setting) {
            setenv("TUVK_PROBES", c.setting, 1);
        } else {
            unsetenv("TUVK_PROBES");
        }
        // The settings are read from the environment on reload, so this has to come after the
        // variable is changed and before probes() is looked at.
        reload_probes();
        const Probes& p = probes();
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        EXPECT_EQ(p.dos_version, c.dos);
        EXPECT_EQ(dos_version(), c.dos);
        EXPECT_EQ(p.desqview, c.desqview);
        EXPECT_EQ(p.windows, c.windows);
        EXPECT_EQ(p.time_slice, c.time_slice);
        EXPECT_EQ(p.ipx, c.ipx);
        EXPECT_EQ(p.redirector, c.redirector);
        EXPECT_EQ(p.netware, c.netware);
        EXPECT_EQ(p.cdrom, c.cdrom);
    }
    unsetenv("TUVK_PROBES");
    // Without this second reload the last row's settings would still be in force for later tests.
    reload_probes();
}

}  // namespace
