/*
 * Holds the process's single RunState, built on first use, and resets its settings, information
 * and paths to their defaults.
 */
#include "runtime_records.h"

namespace runtime {

RunState& run_state() {
    static RunState state;
    return state;
}

void InitializeRuntimeRecords() {
    RunState& state = run_state();
    state.settings = RuntimeSettings{};
    state.info = RuntimeInformation{};
    state.paths = LauncherPaths{};
}

bool network_mode(const RunState& state) {
    // The comparison is exact; apply_settings_line stores this value upper-cased, so "yes" counts
    // too.
    return state.settings.NetworkMultitasker == "YES";
}

}  // namespace runtime
