// Network and multitasker detection. On this machine the probes answer from
// the platform: Linux counts as a time-slice host, since several sessions can
// always run one program at once, so automatic detection turns
// concurrent-user counting on.

#include "launcher_steps.h"
#include "platform/environment.h"
#include "runtime_records.h"
#include "shared/dos_files.h"
#include "shared/environment.h"

namespace runtime {

bool IsWindowsPresent() {
    return platform::probes().windows != 0;
}
bool IsNetworkPresent() {
    return platform::probes().redirector;
}
namespace {

// Whether an IPX driver answered the probe at start-up.
bool g_ipx_entry = false;

}  // namespace

void InitIpxProbe() {
    g_ipx_entry = platform::probes().ipx;
}

bool IsIpxPresent() {
    return g_ipx_entry;
}

void DetectNetworkMultitasker() {
    RunState& s = run_state();
    std::string& mode = s.settings.NetworkMultitasker;
    if (mode == "AUTO") {
        s.multitasker_flag = shared::DesqviewPresent() || shared::TimeSliceAvailable() ||
                             shared::OS2Present() || IsWindowsPresent();
        s.network_flag = IsIpxPresent() || IsNetworkPresent();
        mode = s.multitasker_flag || s.network_flag ? "YES" : "NO";
    } else if (mode == "YES") {
        s.multitasker_flag = true;
        s.network_flag = true;
    } else if (mode == "NO") {
        s.multitasker_flag = false;
        s.network_flag = false;
    }
}

}  // namespace runtime
