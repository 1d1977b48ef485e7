// The simulated expanded-memory manager and extended-memory driver.
//
// EMS: the manager owns TUVK_EMS KB as 16 KB pages. A handle owns a list of
// logical pages, each a real 16 KB buffer. The page frame is four physical
// pages; mapping a logical page into a physical one makes the window of that
// physical page show the logical page's own bytes (the window is the page,
// as the hardware's bank switch makes it), so a copy into the frame lands in
// the page. An unmapped window shows a scratch page. A handle may save the
// frame's mapping once and restore it later; deallocating a handle that still
// has a saved map is refused, as the manager does.
//
// XMS: the driver owns TUVK_XMS KB. A block is a real buffer of its size in
// KB; free memory is what no block holds, and the largest free block is the
// same figure (the simulated driver does not fragment). A move copies between
// blocks and conventional memory, checking handles, offsets and the even
// length as the driver does.
//
// Handles start at 1: EMS handle 0 belongs to the operating system, XMS
// handle 0 names conventional memory.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"

extern char** environ;

namespace platform {
namespace {

using Page = std::vector<std::uint8_t>;

struct Mapping {
    std::uint16_t handle = 0;  // 0: nothing mapped
    std::uint16_t logical = 0;
};

struct EmsState {
    bool installed = false;
    std::uint32_t total_pages = 0;
    std::uint32_t used_pages = 0;
    std::map<std::uint16_t, std::vector<Page>> handles;
    std::map<std::uint16_t, std::array<Mapping, ems::kPhysicalPages>> saved_maps;
    std::array<Mapping, ems::kPhysicalPages> frame{};
    std::array<Page, ems::kPhysicalPages> scratch;
};

struct XmsState {
    bool installed = false;
    std::uint32_t total_kb = 0;
    std::uint32_t used_kb = 0;
    std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;
};

struct Fault {
    std::string name;
    unsigned only_call = 0;  // 0: every call
    unsigned calls = 0;
};

struct Drivers {
    bool loaded = false;
    EmsState ems;
    XmsState xms;
    std::vector<Fault> faults;
};

Drivers g_drivers;

// A size in KB from the environment; absent (false) when unset or not a number.
bool size_setting(const char* name, std::uint32_t& kb) {
    const char* text = std::getenv(name);
    if (!text || !*text || text[0] == '-') return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*end != '\0') return false;
    kb = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return true;
}

std::vector<Fault> parse_faults(const char* text) {
    std::vector<Fault> faults;
    if (!text) return faults;
    std::string all = text;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t end = all.find(',', pos);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) continue;
        Fault f;
        std::size_t colon = item.find(':');
        f.name = item.substr(0, colon);
        if (colon != std::string::npos)
            f.only_call = std::strtoul(item.c_str() + colon + 1, nullptr, 10);
        faults.push_back(f);
    }
    return faults;
}

Drivers& drivers() {
    if (!g_drivers.loaded) {
        g_drivers = Drivers{};
        g_drivers.loaded = true;
        std::uint32_t kb = 0;
        if (size_setting("TUVK_EMS", kb)) {
            g_drivers.ems.installed = true;
            // The page count is a 16-bit figure: at most 1 GB of 16 KB pages.
            g_drivers.ems.total_pages = std::min<std::uint32_t>(kb / 16, 0xFFFE);
        }
        if (size_setting("TUVK_XMS", kb)) {
            g_drivers.xms.installed = true;
            g_drivers.xms.total_kb = std::min<std::uint32_t>(kb, 0xFFFF);
        }
        g_drivers.faults = parse_faults(std::getenv("TUVK_FAULTS"));
    }
    return g_drivers;
}

// Whether this call of the named driver function is to fail.
bool injected(const char* name) {
    for (Fault& f : drivers().faults) {
        if (f.name != name) continue;
        ++f.calls;
        if (f.only_call == 0 || f.only_call == f.calls) return true;
    }
    return false;
}

template <typename Map>
std::uint16_t free_handle(const Map& map, std::uint16_t limit) {
    for (std::uint16_t h = 1; h <= limit; ++h) {
        if (map.find(h) == map.end()) return h;
    }
    return 0;
}

}  // namespace

void reset_memory_drivers() {
    g_drivers.loaded = false;
    drivers();
}

// ---- EMS -------------------------------------------------------------------------

namespace ems {

bool installed() {
    return drivers().ems.installed;
}

std::uint8_t status() {
    if (!installed()) return kInternalError;
    return injected("ems_status") ? kInternalError : kOk;
}

std::uint8_t page_frame(std::uint16_t& segment) {
    if (!installed() || injected("ems_frame")) return kInternalError;
    segment = 0xE000;
    return kOk;
}

std::uint8_t unallocated_pages(std::uint16_t& free, std::uint16_t& total) {
    EmsState& e = drivers().ems;
    if (!e.installed) return kInternalError;
    free = static_cast<std::uint16_t>(e.total_pages - e.used_pages);
    total = static_cast<std::uint16_t>(e.total_pages);
    return kOk;
}

std::uint8_t allocate_pages(std::uint16_t pages, std::uint16_t& handle) {
    EmsState& e = drivers().ems;
    if (!e.installed || injected("ems_alloc")) return kInternalError;
    if (pages == 0) return kZeroPages;
    if (pages > e.total_pages) return kTooManyPages;
    if (pages > e.total_pages - e.used_pages) return kNotEnoughFreePages;
    const std::uint16_t h = free_handle(e.handles, 254);
    if (h == 0) return kNoMoreHandles;
    e.handles[h].assign(pages, Page(kPageSize, 0));
    e.used_pages += pages;
    handle = h;
    return kOk;
}

std::uint8_t map_page(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle) {
    EmsState& e = drivers().ems;
    if (!e.installed || injected("ems_map")) return kInternalError;
    auto it = e.handles.find(handle);
    if (it == e.handles.end()) return kInvalidHandle;
    if (physical >= kPhysicalPages) return kPhysicalPageOutOfRange;
    // FFFFh unmaps the physical page.
    if (logical == 0xFFFF) {
        e.frame[physical] = Mapping{};
        return kOk;
    }
    if (logical >= it->second.size()) return kLogicalPageOutOfRange;
    e.frame[physical] = Mapping{handle, logical};
    return kOk;
}

std::uint8_t deallocate_pages(std::uint16_t handle) {
    EmsState& e = drivers().ems;
    if (!e.installed || injected("ems_free")) return kInternalError;
    auto it = e.handles.find(handle);
    if (it == e.handles.end()) return kInvalidHandle;
    if (e.saved_maps.count(handle) != 0) return kMapContextError;
    for (Mapping& m : e.frame) {
        if (m.handle == handle) m = Mapping{};
    }
    e.used_pages -= static_cast<std::uint32_t>(it->second.size());
    e.handles.erase(it);
    return kOk;
}

std::uint8_t save_page_map(std::uint16_t handle) {
    EmsState& e = drivers().ems;
    if (!e.installed || injected("ems_save")) return kInternalError;
    if (e.handles.count(handle) == 0) return kInvalidHandle;
    if (e.saved_maps.count(handle) != 0) return kMapAlreadySaved;
    e.saved_maps[handle] = e.frame;
    return kOk;
}

std::uint8_t restore_page_map(std::uint16_t handle) {
    EmsState& e = drivers().ems;
    if (!e.installed || injected("ems_restore")) return kInternalError;
    if (e.handles.count(handle) == 0) return kInvalidHandle;
    auto it = e.saved_maps.find(handle);
    if (it == e.saved_maps.end()) return kNoSavedMap;
    e.frame = it->second;
    e.saved_maps.erase(it);
    return kOk;
}

std::uint8_t* physical_page(int physical) {
    EmsState& e = drivers().ems;
    if (physical < 0 || physical >= kPhysicalPages) return nullptr;
    const Mapping m = e.frame[physical];
    if (m.handle != 0) {
        auto it = e.handles.find(m.handle);
        if (it != e.handles.end() && m.logical < it->second.size()) {
            return it->second[m.logical].data();
        }
    }
    // The scratch page is made on first sight: most runs never look.
    Page& scratch = e.scratch[physical];
    if (scratch.empty()) scratch.assign(ems::kPageSize, 0);
    return scratch.data();
}

}  // namespace ems

// ---- XMS -------------------------------------------------------------------------

namespace xms {

bool installed() {
    return drivers().xms.installed;
}

std::uint8_t query_free(std::uint16_t& largest_kb, std::uint16_t& total_kb) {
    XmsState& x = drivers().xms;
    if (!x.installed || injected("xms_query")) return kHardwareError;
    const std::uint32_t free_kb = x.total_kb - x.used_kb;
    if (free_kb == 0) return kAllAllocated;
    largest_kb = static_cast<std::uint16_t>(free_kb);
    total_kb = static_cast<std::uint16_t>(free_kb);
    return kOk;
}

std::uint8_t allocate(std::uint16_t kb, std::uint16_t& handle) {
    XmsState& x = drivers().xms;
    if (!x.installed || injected("xms_alloc")) return kHardwareError;
    if (kb > x.total_kb - x.used_kb) return kAllAllocated;
    const std::uint16_t h = free_handle(x.blocks, 32);
    if (h == 0) return kNoMoreHandles;
    x.blocks[h].assign(static_cast<std::size_t>(kb) * 1024, 0);
    x.used_kb += kb;
    handle = h;
    return kOk;
}

std::uint8_t free(std::uint16_t handle) {
    XmsState& x = drivers().xms;
    if (!x.installed || injected("xms_free")) return kHardwareError;
    auto it = x.blocks.find(handle);
    if (it == x.blocks.end()) return kInvalidHandle;
    x.used_kb -= static_cast<std::uint32_t>(it->second.size() / 1024);
    x.blocks.erase(it);
    return kOk;
}

std::uint8_t move(const MoveRecord& r) {
    XmsState& x = drivers().xms;
    if (!x.installed || injected("xms_move")) return kHardwareError;
    if (r.length % 2 != 0) return kInvalidLength;
    const std::uint8_t* source = r.source_address;
    if (r.source_handle != 0) {
        auto it = x.blocks.find(r.source_handle);
        if (it == x.blocks.end()) return kInvalidSourceHandle;
        if (r.source_offset > it->second.size()) return kInvalidSourceOffset;
        if (r.length > it->second.size() - r.source_offset) return kInvalidLength;
        source = it->second.data() + r.source_offset;
    } else if (!source) {
        return kInvalidSourceOffset;
    }
    std::uint8_t* destination = r.destination_address;
    if (r.destination_handle != 0) {
        auto it = x.blocks.find(r.destination_handle);
        if (it == x.blocks.end()) return kInvalidDestinationHandle;
        if (r.destination_offset > it->second.size()) return kInvalidDestinationOffset;
        if (r.length > it->second.size() - r.destination_offset) return kInvalidLength;
        destination = it->second.data() + r.destination_offset;
    } else if (!destination) {
        return kInvalidDestinationOffset;
    }
    if (r.length != 0) std::memmove(destination, source, r.length);
    return kOk;
}

}  // namespace xms

// ---- The launcher's blocks ----------------------------------------------------------

std::uint16_t program_block_paragraphs() {
    std::uint32_t bytes = 180000;
    if (const char* t = std::getenv("TUVK_LAUNCHER_MEMORY"); t && *t && t[0] != '-') {
        char* end = nullptr;
        unsigned long long v = std::strtoull(t, &end, 10);
        if (*end == '\0') bytes = v > 655360 ? 655360u : static_cast<std::uint32_t>(v);
    }
    return static_cast<std::uint16_t>((bytes + 15) / 16);
}

std::uint16_t environment_block_paragraphs() {
    // Each NAME=VALUE with its NUL, the closing NUL, the string count word and
    // the program's own path (left out here: a host path says nothing of DOS).
    std::size_t bytes = 1 + 2;
    for (char** e = environ; e && *e; ++e) bytes += std::strlen(*e) + 1;
    if (bytes > 32768) bytes = 32768;
    return static_cast<std::uint16_t>((bytes + 15) / 16);
}

}  // namespace platform
