// The extra start-up cost of a swapped child over an unswapped one, for a
// 600,000-byte launcher image swapped to disk, EMS and XMS. The child is the
// same tiny program each time; each figure is the median of many runs, and the
// swapped runs include the swap-out, the read-back and its check.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/memory.h"
#include "runtime/child_starts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 60;
constexpr std::uint32_t kImage = 600000;

// The median of kRuns timed starts, in milliseconds: the machine is shared,
// and the median keeps other work's bursts out of the figure.
template <typename Start>
double median_ms(Start start) {
    start();  // warm up
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        start();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void memory(const char* ems_kb, const char* xms_kb) {
    ems_kb ? setenv("TUVK_EMS", ems_kb, 1) : unsetenv("TUVK_EMS");
    xms_kb ? setenv("TUVK_XMS", xms_kb, 1) : unsetenv("TUVK_XMS");
    platform::reset_memory_drivers();
    runtime::InitXmsDriver();
}

}  // namespace

int main() {
    char pattern[] = "/tmp/tuvk-swap-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "TUVKPRO");
    fs::copy_file("/bin/true", root / "TRUE.COM");
    setenv("TUVK_DRIVES", ("C=" + root.string()).c_str(), 1);
    setenv("TUVK_UI", "headless", 1);
    platform::reset_drive_map();
    // The program block that, with the environment block, makes a 600,000-byte
    // image (the setting is in the environment, at its final length, first).
    setenv("TUVK_LAUNCHER_MEMORY", "600000", 1);
    const std::uint32_t program_paragraphs =
        kImage / 16 - platform::environment_block_paragraphs() - 1;
    setenv("TUVK_LAUNCHER_MEMORY", std::to_string(program_paragraphs * 16).c_str(), 1);
    std::printf("image %u bytes, median of %d runs each\n", runtime::GetLauncherMemorySize(),
                kRuns);

    const std::string command = "C:\\TRUE.COM";
    const std::string swap_name = "C:\\TUVKPRO\\BENCH000.SWF";
    // A child that fails to start would time nothing: its error ends the run.
    const double plain = median_ms([&] {
        const std::int16_t error = runtime::run_unswapped_child(command, false);
        if (error != 0) {
            std::fprintf(stderr, "the child did not start: DOS error %d\n", error);
            std::exit(1);
        }
    });
    std::printf("unswapped child      %7.3f ms\n", plain);

    struct Medium {
        const char* name;
        const char *ems, *xms;
        std::uint8_t use_xms;
    } media[] = {
        {"disk", nullptr, nullptr, 0}, {"EMS", "4096", nullptr, 0}, {"XMS", nullptr, "4096", 1}};
    for (const Medium& m : media) {
        memory(m.ems, m.xms);
        runtime::SetXmsForExecSwap(m.use_xms != 0);
        // The messages would only add terminal output to the figure.
        runtime::SetSwapMessages(false);
        int failures = 0;
        const double swapped = median_ms([&] {
            if (runtime::RunSwappedChild(command, false, nullptr, swap_name) != 0) ++failures;
        });
        std::printf("swapped to %-5s     %7.3f ms  extra %7.3f ms  ratio %.2f%s\n", m.name, swapped,
                    swapped - plain, swapped / plain, failures ? "  (FAILED RUNS)" : "");
    }
    fs::remove_all(root);
    return 0;
}
