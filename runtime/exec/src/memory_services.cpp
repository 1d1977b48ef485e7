/*
 * Passes the launcher's XMS and EMS requests to the platform layer. The XMS calls hang on one
 * shared flag: until InitXmsDriver has set it, they answer a hardware error without reaching the
 * driver and leave their output parameters untouched. The EMS calls have no such gate; the queries
 * and the allocation fold a refusal into a reserved return value, while the page-map calls hand
 * back the manager's status.
 */
#include "memory_services.h"

#include "platform/environment.h"

namespace runtime {

namespace {

// Whether the XMS driver's entry point was found at start-up.
bool g_xms_entry = false;

}  // namespace

void InitXmsDriver() {
    // The major version is in the high byte, so 2.11 (020Bh) fails and the driver is not looked
    // for.
    g_xms_entry = platform::dos_version() >= 0x0300 && platform::xms::installed();
}

bool IsXmsDriverPresent() {
    return g_xms_entry;
}

std::uint8_t QueryXmsFree(std::uint16_t& total_kb, std::uint16_t& largest_kb) {
    if (!g_xms_entry) return platform::xms::kHardwareError;
    // The platform call takes the largest block first, the reverse of this function's order; both
    // are 16-bit references, so a mix-up would still compile.
    return platform::xms::query_free(largest_kb, total_kb);
}

std::uint8_t AllocateXmsBlock(std::uint16_t kb, std::uint16_t& handle) {
    if (!g_xms_entry) return platform::xms::kHardwareError;
    return platform::xms::allocate(kb, handle);
}

std::uint8_t FreeXmsBlock(std::uint16_t handle) {
    if (!g_xms_entry) return platform::xms::kHardwareError;
    return platform::xms::free(handle);
}

std::uint8_t MoveXmsBlock(const platform::xms::MoveRecord& record) {
    if (!g_xms_entry) return platform::xms::kHardwareError;
    return platform::xms::move(record);
}

bool IsEmsPresent() {
    return platform::ems::installed();
}

bool IsEmsStatusOk() {
    return platform::ems::status() == platform::ems::kOk;
}

std::uint16_t GetEmsFreePages() {
    std::uint16_t free = 0, total = 0;
    return platform::ems::unallocated_pages(free, total) == platform::ems::kOk ? free : 0xFFFF;
}

std::uint16_t GetEmsPageFrame() {
    std::uint16_t segment = 0;
    return platform::ems::page_frame(segment) == platform::ems::kOk ? segment : 0;
}

std::uint16_t AllocateEmsPages(std::uint16_t pages) {
    std::uint16_t handle = 0;
    return platform::ems::allocate_pages(pages, handle) == platform::ems::kOk ? handle : 0xFFFF;
}

void FreeEmsPages(std::uint16_t handle) {
    platform::ems::deallocate_pages(handle);
}

std::uint8_t SaveEmsPageMap(std::uint16_t handle) {
    return platform::ems::save_page_map(handle);
}

std::uint8_t RestoreEmsPageMap(std::uint16_t handle) {
    return platform::ems::restore_page_map(handle);
}

std::uint8_t MapEmsPage(std::uint16_t logical, std::uint16_t handle) {
    // Each mapping replaces the one before it in physical page 0.
    return platform::ems::map_page(0, logical, handle);
}

std::uint32_t GetLauncherMemorySize() {
    // Widened before the sum, since 2000h paragraphs already make 131072 bytes.
    return (std::uint32_t{platform::program_block_paragraphs()} +
            platform::environment_block_paragraphs() + 1) *
           16;
}

std::uint32_t GetEmsFreeBytes() {
    if (!IsEmsPresent() || !IsEmsStatusOk()) return 0;
    const std::uint16_t pages = GetEmsFreePages();
    // A manager that answers the status call but refuses the free-page call
    // has no free memory to offer.
    return pages == 0xFFFF ? 0 : std::uint32_t{pages} * platform::ems::kPageSize;
}

}  // namespace runtime
