// The one clock behind every timed wait.
//
// bios_ticks counts 18.2 ticks per second from local midnight (0x1800B0 ticks a
// day), as the BIOS timer does. With TUVK_FAST=1 the clock is virtual: delays
// return at once and move it on by their length, and each reading moves it on
// by one tick, so a loop that waits for the tick count to change ends at once.

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/lifetime_seams.h"
#include "platform/screen.h"
#include "screen_state.h"

namespace platform {
namespace {

constexpr std::uint64_t kTicksPerDay = 0x1800B0;  // 1573040
constexpr std::uint64_t kMsPerDay = 86400000;

// The fast clock's virtual time, added to the time at the first reading.
struct FastClock {
    std::uint64_t ms = 0;     // virtual time added by delays
    std::uint64_t reads = 0;  // virtual ticks added by readings
};
FastClock g_fast;

std::uint32_t real_ticks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t now = ts.tv_sec;
    struct tm tm;
    localtime_r(&now, &tm);
    std::uint64_t ms =
        (static_cast<std::uint64_t>(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000 +
        static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
    return static_cast<std::uint32_t>(ms * kTicksPerDay / kMsPerDay);
}

}  // namespace

bool fast_clock() {
    const char* f = std::getenv("TUVK_FAST");
    return f && std::strcmp(f, "1") == 0;
}

void delay_ms(unsigned ms) {
    // A timed wait is where fades, countdowns and explosions become visible:
    // show what was drawn so far, but only in a program that uses the screen,
    // so that a delay never takes over a terminal that the program left alone.
    if (detail::screen_state().used) flush_screen();
    if (fast_clock()) {
        g_fast.ms += ms;
        detail::act_on_stop_request();
        return;
    }
    struct timespec left;
    left.tv_sec = ms / 1000;
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        detail::act_on_stop_request();
    }
    detail::act_on_stop_request();
}

std::uint32_t bios_ticks() {
    if (!fast_clock()) return real_ticks();
    static const std::uint32_t start = real_ticks();
    ++g_fast.reads;
    std::uint64_t t = start + g_fast.reads + g_fast.ms * kTicksPerDay / kMsPerDay;
    return static_cast<std::uint32_t>(t % kTicksPerDay);
}

}  // namespace platform
