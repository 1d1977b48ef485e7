#pragma once
// The swap state shared by the swap space and the swap core.
//
// Private to the exec room.

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace runtime {

struct SwapState {
    bool ems_in_use = false;
    bool xms_in_use = false;
    bool disk_in_use = false;
    std::uint16_t handle = 0;      // EMS handle or XMS block handle
    std::uint16_t page_frame = 0;  // segment of the EMS page frame
    platform::DosFile file;        // the open swap file
    std::string file_name;
    std::int32_t size = 0;  // bytes in the swapped area
    bool messages_on = true;
};

SwapState& swap_state();

}  // namespace runtime
