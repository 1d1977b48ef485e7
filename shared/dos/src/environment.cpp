// Multitasker detection on the platform's probes: DESQview and OS/2 answer as
// TUVK_PROBES says; Linux itself counts as a time-slice host unless the probes
// say otherwise.

#include "shared/environment.h"

#include "platform/environment.h"

namespace shared {
namespace {

struct Flags {
    bool desqview = false;
    bool time_slice = false;
    bool os2 = false;
};

Flags& flags() {
    static Flags f;
    return f;
}

}  // namespace

bool DesqviewPresent() {
    return flags().desqview;
}
bool TimeSliceAvailable() {
    return flags().time_slice;
}
bool OS2Present() {
    return flags().os2;
}

std::uint16_t GetOS2Version() {
    const std::uint16_t v = platform::dos_version();
    return static_cast<std::uint16_t>(((v >> 8) / 10) * 256 + (v & 0xFF));
}

std::uint16_t DetectDesqview() {
    const std::uint16_t version = platform::probes().desqview;
    if (version == 0) return 0;
    flags().desqview = true;
    return version;
}

void DetectMultitaskers() {
    flags() = Flags{};
    DetectDesqview();
    flags().time_slice = platform::probes().time_slice;
    flags().os2 = GetOS2Version() >= 256;
}

}  // namespace shared
