#pragma once
// The expanded-memory (EMS) and extended-memory (XMS) services the launcher
// uses, and the memory figures of the prelog screen.
//
// Internal to runtime/.

#include <cstdint>

#include "platform/memory.h"
#include "runtime/child_starts.h"

namespace runtime {

// ---- XMS: results are 0 for success or the driver's error code ----------------

// The driver's look-up, InitXmsDriver, is declared in runtime/child_starts.h.
bool IsXmsDriverPresent();
std::uint8_t QueryXmsFree(std::uint16_t& total_kb, std::uint16_t& largest_kb);
std::uint8_t AllocateXmsBlock(std::uint16_t kb, std::uint16_t& handle);
std::uint8_t FreeXmsBlock(std::uint16_t handle);
std::uint8_t MoveXmsBlock(const platform::xms::MoveRecord& record);

// ---- EMS -----------------------------------------------------------------------

bool IsEmsPresent();
bool IsEmsStatusOk();
std::uint16_t GetEmsFreePages();                      // FFFFh when the manager refuses
std::uint16_t GetEmsPageFrame();                      // 0 when the manager refuses
std::uint16_t AllocateEmsPages(std::uint16_t pages);  // the handle, FFFFh on failure
void FreeEmsPages(std::uint16_t handle);
// The calls only the swap core makes: the manager's status, 0 for success.
std::uint8_t SaveEmsPageMap(std::uint16_t handle);
std::uint8_t RestoreEmsPageMap(std::uint16_t handle);
std::uint8_t MapEmsPage(std::uint16_t logical, std::uint16_t handle);  // into physical page 0

// ---- Figures -------------------------------------------------------------------

// The bytes the launcher holds, GetLauncherMemorySize: runtime/child_starts.h.
// Free expanded memory in bytes; 0 without a working manager.
std::uint32_t GetEmsFreeBytes();

}  // namespace runtime
