// The swap space: claimed for one child, given back after it.
//
// The order is EMS, then XMS, then a disk swap file, each only when the
// settings allow it, and a medium that cannot take the whole image lets the
// next one try. EMS is passed over when EMS is not the preferred medium and
// the XMS driver already has a free block large enough.
//
// The swap file is created with create-new, hidden and system, private to
// this user: an existing file of that name is never truncated, so a name that
// is taken (by another user's swap file or anything else) only makes this
// child's swap fail. It is never created on a floppy drive, and only when the
// drive's free space exceeds the image.

#include "memory_services.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "runtime_records.h"
#include "swap_state.h"
#include "swapping_exec.h"

namespace runtime {

namespace {

SwapState g_swap;

std::uint16_t kilobytes_for(std::int32_t size) {
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(size) + 1023) / 1024);
}

// XMS is preferred over EMS when EMS has no priority and the XMS driver has
// a free block that holds the whole image. The XMS switch is not asked here.
bool xms_preferred(std::int32_t size) {
    if (run_state().settings_numbers.SwappingPriorityEMS != 0 || !IsXmsDriverPresent()) {
        return false;
    }
    std::uint16_t total = 0, largest = 0;
    return QueryXmsFree(total, largest) == 0 && largest >= kilobytes_for(size);
}

// Free bytes on the drive as DOS answers them; -1 when the drive cannot be read.
std::int64_t disk_free(char drive) {
    platform::DiskFigures f;
    if (platform::get_disk_figures(drive, f) != platform::kDosOk) return -1;
    return std::int64_t{f.free_clusters} * f.sectors_per_cluster * f.bytes_per_sector;
}

bool create_swap_file(const std::string& name) {
    platform::DosFile file;
    const std::uint8_t hidden_system = platform::kAttrHidden | platform::kAttrSystem;
    if (platform::create_new_file(name, file, hidden_system, true) != platform::kDosOk) {
        return false;
    }
    g_swap.file = std::move(file);
    return true;
}

}  // namespace

SwapState& swap_state() {
    return g_swap;
}

void SetSwapMessages(bool on) {
    g_swap.messages_on = on;
}

void SetXmsForExecSwap(bool on) {
    run_state().settings_numbers.UseXMSForExecSwap = on ? 1 : 0;
}

bool swap_messages_on() {
    return g_swap.messages_on;
}

SwapMedium swap_medium() {
    if (g_swap.ems_in_use) return SwapMedium::ems;
    if (g_swap.xms_in_use) return SwapMedium::xms;
    if (g_swap.disk_in_use) return SwapMedium::disk;
    return SwapMedium::none;
}

bool PrepareSwapSpace(const std::string& swap_file_name, std::int32_t size) {
    if (g_swap.ems_in_use || g_swap.xms_in_use || g_swap.disk_in_use) return false;
    if (size <= 0) return false;
    g_swap.size = size;
    const SettingsNumbers& n = run_state().settings_numbers;

    if (n.UseEMSForExecSwap != 0 && IsEmsPresent() && !xms_preferred(size)) {
        g_swap.page_frame = GetEmsPageFrame();
        if (g_swap.page_frame != 0) {
            const auto pages =
                static_cast<std::uint16_t>((static_cast<std::uint32_t>(size) + 16383) / 16384);
            const std::uint16_t handle = AllocateEmsPages(pages);
            if (handle != 0xFFFF) {
                g_swap.handle = handle;
                g_swap.ems_in_use = true;
                SetSwapMessages(false);
                return true;
            }
        }
    }

    if (n.UseXMSForExecSwap != 0 && IsXmsDriverPresent()) {
        std::uint16_t handle = 0;
        if (AllocateXmsBlock(kilobytes_for(size), handle) == 0) {
            g_swap.handle = handle;
            g_swap.xms_in_use = true;
            SetSwapMessages(false);
            return true;
        }
    }

    if (swap_file_name.empty()) return false;
    g_swap.file_name = swap_file_name;
    const char drive = swap_file_name.size() >= 2 && swap_file_name[1] == ':'
                           ? platform::ascii_upper(swap_file_name[0])
                           : platform::current_drive();
    if (IsFloppyDrive(drive)) return false;
    if (disk_free(drive) > size) g_swap.disk_in_use = create_swap_file(swap_file_name);
    return g_swap.disk_in_use;
}

void ReleaseSwapSpace() {
    if (g_swap.ems_in_use) {
        FreeEmsPages(g_swap.handle);
        g_swap.ems_in_use = false;
    } else if (g_swap.xms_in_use) {
        // A block the driver will not take back stays claimed, and no later
        // swap can be prepared.
        if (FreeXmsBlock(g_swap.handle) == 0) g_swap.xms_in_use = false;
    } else if (g_swap.disk_in_use) {
        // Only while the name still stands for this run's own swap file: a
        // file another user put in its place is not this run's to clear or
        // delete.
        if (g_swap.file.is_same_file_as(g_swap.file_name)) {
            // A swap file left behind is a dead run's work file, which a
            // later run's sweep removes.
            (void)platform::set_attributes(g_swap.file_name, 0);
            (void)platform::delete_file(g_swap.file_name);
        }
        (void)g_swap.file.close();
        g_swap.disk_in_use = false;
    }
}

std::uint8_t ClassifyDrive(char letter, char& answered_letter) {
    answered_letter = letter;
    if (letter < 'A' || letter > 'Z') return 10;
    const platform::Probes& p = platform::probes();
    if (!platform::drive_exists(letter)) return 10;
    switch (platform::drive_class(letter)) {
        case platform::DriveClass::floppy:
            // DOS answers a phantom drive with the parameters of the drive
            // that addressed the floppy last.
            if (platform::is_phantom_drive(letter)) {
                answered_letter = letter == 'A' ? 'B' : 'A';
                return 8;
            }
            return 3;
        case platform::DriveClass::ram:
            return 7;
        case platform::DriveClass::fixed:
            return 6;
        case platform::DriveClass::cdrom:
        case platform::DriveClass::network:
            // DOS has no parameter block for a redirected drive: the CD-ROM
            // extensions or NetWare's drive table may know it.
            if (platform::drive_class(letter) == platform::DriveClass::cdrom && p.cdrom) return 12;
            if (p.netware) return 11;
            return 10;
    }
    return 9;
}

bool IsFloppyDrive(char letter) {
    char answered = letter;
    std::uint8_t cls = ClassifyDrive(letter, answered);
    // A drive answered for by another is asked again as that drive (at most
    // once round A: and B:).
    for (int hops = 0; cls == 8 && hops < 2; ++hops) cls = ClassifyDrive(answered, answered);
    return cls <= 4;
}

void InitSwapUnit() {
    g_swap.ems_in_use = g_swap.xms_in_use = g_swap.disk_in_use = false;
    g_swap.size = 0;
    platform::add_exit_procedure([] { ReleaseSwapSpace(); });
}

}  // namespace runtime
