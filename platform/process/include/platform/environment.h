#pragma once
// The environment the DOS machine runs in: what it reports of its free
// memory, the environment probes (DOS version, DESQview, Windows, the network
// and CD-ROM drivers), and the DOS view of the environment's variables.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---- Memory and probes --------------------------------------------------------

// The largest free conventional memory block in bytes (TUVK_FREE_MEMORY, default 600000).
std::uint32_t largest_free_block();

struct Probes {
    std::uint16_t dos_version = 0x0616;  // major*256 + minor as DOS reports it (6.22)
    std::uint16_t desqview = 0;          // DESQview version word, 0 when absent
    bool time_slice = true;              // Linux always counts as a time-slice host
    std::uint16_t windows = 0;           // Windows version word, 0 when absent
    bool ipx = false;
    bool redirector = false;
    bool netware = false;
    bool cdrom = false;
};
// From TUVK_PROBES, e.g. "desqview=2.26,os2=20.10,windows=3.1,ipx,redirector".
// os2=M.m sets dos_version to M*256+m.
const Probes& probes();
void reload_probes();  // for tests after changing the environment

// ---- Environment ------------------------------------------------------------------

// TUVKPRO, COMSPEC and PATH in DOS form (a host path under a mapped drive
// becomes its DOS path; PATH is TUVK_PATH when set, else the host PATH's
// entries that lie under a mapped drive); other names as the host has them.
// Empty when unset.
std::string get_environment(std::string_view name);
// DOS major*256+minor as the machine reports it (from TUVK_PROBES dos=, default 6.22).
std::uint16_t dos_version();

}  // namespace platform
