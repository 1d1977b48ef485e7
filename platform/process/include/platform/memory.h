#pragma once
// The memory drivers of the DOS machine: an expanded-memory manager (EMS) and
// an extended-memory driver (XMS), simulated inside the process, and the
// figures of the launcher's own memory blocks.
//
// Both drivers are absent unless TUVK_EMS / TUVK_XMS give their size in KB.
// They hold the bytes given to them for real, so what is copied out can be
// copied back. Each call answers the driver's status byte: 0 for success,
// else the error code the real driver gives in AH (EMS) or BL (XMS).
//
// TUVK_FAULTS (for tests) makes named driver calls fail, a list separated by
// commas: "NAME" fails every such call, "NAME:N" only the Nth (from 1):
//   ems_status ems_frame ems_alloc ems_map ems_save ems_restore ems_free
//   xms_query xms_alloc xms_move xms_free
// An injected failure answers 80h (EMS) or 82h (XMS), the drivers' codes for
// an internal or hardware failure, and changes nothing.

#include <cstddef>
#include <cstdint>

namespace platform {

// Re-reads TUVK_EMS, TUVK_XMS and TUVK_FAULTS and drops every allocation (for
// tests; the drivers load themselves on first use).
void reset_memory_drivers();

namespace ems {

constexpr std::uint32_t kPageSize = 16384;
constexpr int kPhysicalPages = 4;  // the 64 KB page frame

// Status codes the manager answers.
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kInternalError = 0x80;
constexpr std::uint8_t kInvalidHandle = 0x83;
constexpr std::uint8_t kNoMoreHandles = 0x85;
constexpr std::uint8_t kMapContextError = 0x86;  // deallocating a handle with a saved map
constexpr std::uint8_t kTooManyPages = 0x87;     // more than the manager has at all
constexpr std::uint8_t kNotEnoughFreePages = 0x88;
constexpr std::uint8_t kZeroPages = 0x89;
constexpr std::uint8_t kLogicalPageOutOfRange = 0x8A;
constexpr std::uint8_t kPhysicalPageOutOfRange = 0x8B;
constexpr std::uint8_t kMapAlreadySaved = 0x8D;
constexpr std::uint8_t kNoSavedMap = 0x8E;

// Whether the manager is installed: its interrupt vector set and its device
// EMMXXXX0 present.
bool installed();
std::uint8_t status();                                                      // 40h
std::uint8_t page_frame(std::uint16_t& segment);                            // 41h
std::uint8_t unallocated_pages(std::uint16_t& free, std::uint16_t& total);  // 42h
std::uint8_t allocate_pages(std::uint16_t pages, std::uint16_t& handle);    // 43h
// 44h: logical page of handle into physical page of the frame.
std::uint8_t map_page(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle);
std::uint8_t deallocate_pages(std::uint16_t handle);  // 45h
std::uint8_t save_page_map(std::uint16_t handle);     // 47h
std::uint8_t restore_page_map(std::uint16_t handle);  // 48h
// The 16 KB window of a physical page of the frame (0..3), showing the
// logical page mapped there; nullptr outside the frame.
std::uint8_t* physical_page(int physical);

}  // namespace ems

namespace xms {

constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kHardwareError = 0x82;
constexpr std::uint8_t kAllAllocated = 0xA0;
constexpr std::uint8_t kNoMoreHandles = 0xA1;
constexpr std::uint8_t kInvalidHandle = 0xA2;
constexpr std::uint8_t kInvalidSourceHandle = 0xA3;
constexpr std::uint8_t kInvalidSourceOffset = 0xA4;
constexpr std::uint8_t kInvalidDestinationHandle = 0xA5;
constexpr std::uint8_t kInvalidDestinationOffset = 0xA6;
constexpr std::uint8_t kInvalidLength = 0xA7;

// The driver's move record. Handle 0 stands for conventional memory, which
// here is the address given beside the offset.
struct MoveRecord {
    std::uint32_t length = 0;  // even
    std::uint16_t source_handle = 0;
    std::uint32_t source_offset = 0;
    const std::uint8_t* source_address = nullptr;  // when source_handle is 0
    std::uint16_t destination_handle = 0;
    std::uint32_t destination_offset = 0;
    std::uint8_t* destination_address = nullptr;  // when destination_handle is 0
};

// Whether the driver answers the multiplex installation check.
bool installed();
std::uint8_t query_free(std::uint16_t& largest_kb, std::uint16_t& total_kb);  // 08h
std::uint8_t allocate(std::uint16_t kb, std::uint16_t& handle);               // 09h
std::uint8_t free(std::uint16_t handle);                                      // 0Ah
std::uint8_t move(const MoveRecord& record);                                  // 0Bh

}  // namespace xms

// The launcher's memory blocks in paragraphs, as their memory control blocks
// give them: the program block (TUVK_LAUNCHER_MEMORY bytes, default 180000)
// and the environment block (the environment's strings as DOS keeps them, at
// most 32 KB).
std::uint16_t program_block_paragraphs();
std::uint16_t environment_block_paragraphs();

}  // namespace platform
