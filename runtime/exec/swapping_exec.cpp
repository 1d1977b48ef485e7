// The swapping exec.
//
// The launcher's memory image is the swapped area: a buffer of the size the
// launcher's memory blocks give (GetLauncherMemorySize). Around each child:
//
//   1. claim swap space for the whole image (EMS, XMS or a swap file);
//   2. copy the image out: EMS page by page through physical page 0 of the
//      frame, XMS in one move, the swap file in 32 KB writes; any failure
//      means the child is not started (result 1);
//   3. give the memory to the child: the image no longer holds the launcher;
//   4. run the child, Ctrl-C and Ctrl-\ held off the launcher meanwhile;
//   5. copy the image back from the same medium and check it against the
//      fingerprint taken before the swap-out;
//   6. give the swap space back (the swap file is deleted).
//
// An image that cannot be read back, or does not match, leaves the launcher
// without its memory: it ends at once with exit code 1 and runs no exit
// procedure, after giving back the swap space it still holds (the swap file
// is deleted) and the files by which other users would count it as running:
// this process is still whole, only the DOS launcher's image is lost.
//
// Unless an EMS or XMS swap has happened in this run, "Swapping out..." and
// "Swapping in..." are written to standard error around the child. On a
// terminal they are erased again; the terminal is handed over for the whole
// swap, so they appear where the child's own output does. Anywhere else (a
// log, a pipe) each is one whole line and stays, so no later line shares it.

#include "swapping_exec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "child_exec.h"
#include "exit_path.h"
#include "memory_services.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "swap_state.h"

namespace runtime {

namespace {

constexpr std::uint32_t kDiskChunk = 32768;

// The launcher's swapped area, with one spare byte so that the XMS move's
// even length never reaches past it. It lives as long as the process, as the
// launcher's memory does: it is never given back, so the end of a run spends
// nothing on unmapping it.
std::vector<std::uint8_t>& image() {
    static auto* bytes = new std::vector<std::uint8_t>;
    return *bytes;
}

// Sizes the image and gives a new area its contents (a fixed pattern of
// the bytes a launcher's code and data would be), eight bytes a step.
std::uint8_t* prepare_image(std::uint32_t size) {
    std::vector<std::uint8_t>& bytes = image();
    if (bytes.size() != size + 1u) {
        bytes.assign(size + 1u, 0);
        std::uint64_t x = 0x2545F4914F6CDD1Dull;
        for (std::uint32_t i = 0; i < size; i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(bytes.data() + i, &x, std::min<std::uint32_t>(8, size - i));
        }
    }
    return bytes.data();
}

// FNV-1a over 64-bit words, then the tail bytes.
std::uint64_t fingerprint(const std::uint8_t* p, std::uint32_t size) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    std::uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
    }
    for (; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

void write_message(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

const char kSwappingOut[] = "Swapping out...";
const char kEraseOut[] = "\r               \r";
const char kSwappingIn[] = "\r\nSwapping in...";
const char kEraseIn[] = "\r              \r";

// The notices as a terminal shows them (written, then erased), or as whole lines.
enum class Notice { swapping_out, erase_out, swapping_in, erase_in };

void write_notice(Notice notice) {
    if (!platform::handle_is_console(2)) {
        static const char kLineOut[] = "Swapping out...\n";
        static const char kLineIn[] = "Swapping in...\n";
        if (notice == Notice::swapping_out) write_message(kLineOut, sizeof kLineOut - 1);
        if (notice == Notice::swapping_in) write_message(kLineIn, sizeof kLineIn - 1);
        return;
    }
    switch (notice) {
        case Notice::swapping_out:
            write_message(kSwappingOut, sizeof kSwappingOut - 1);
            break;
        case Notice::erase_out:
            write_message(kEraseOut, sizeof kEraseOut - 1);
            break;
        case Notice::swapping_in:
            write_message(kSwappingIn, sizeof kSwappingIn - 1);
            break;
        case Notice::erase_in:
            write_message(kEraseIn, sizeof kEraseIn - 1);
            break;
    }
}

bool copy_out(SwapState& s, const std::uint8_t* area) {
    std::uint32_t left = static_cast<std::uint32_t>(s.size);
    if (s.ems_in_use) {
        if (SaveEmsPageMap(s.handle) != 0) return false;
        for (std::uint16_t page = 0; left > 0; ++page) {
            if (MapEmsPage(page, s.handle) != 0) {
                // The manager frees no handle that still has a saved map.
                RestoreEmsPageMap(s.handle);
                return false;
            }
            const std::uint32_t n = std::min(platform::ems::kPageSize, left);
            std::memcpy(platform::ems::physical_page(0), area, n);
            area += n;
            left -= n;
        }
        return true;
    }
    if (s.xms_in_use) {
        platform::xms::MoveRecord r;
        r.length = (left + 1) & ~1u;
        r.source_address = area;
        r.destination_handle = s.handle;
        return MoveXmsBlock(r) == 0;
    }
    if (s.disk_in_use) {
        if (s.file.seek(0) != platform::kDosOk) return false;
        while (left > 0) {
            const std::uint32_t n = std::min(kDiskChunk, left);
            if (s.file.write(area, n) != platform::kDosOk) return false;
            area += n;
            left -= n;
        }
        return true;
    }
    return false;
}

bool copy_in(SwapState& s, std::uint8_t* area) {
    std::uint32_t left = static_cast<std::uint32_t>(s.size);
    if (s.ems_in_use) {
        for (std::uint16_t page = 0; left > 0; ++page) {
            if (MapEmsPage(page, s.handle) != 0) return false;
            const std::uint32_t n = std::min(platform::ems::kPageSize, left);
            std::memcpy(area, platform::ems::physical_page(0), n);
            area += n;
            left -= n;
        }
        return RestoreEmsPageMap(s.handle) == 0;
    }
    if (s.xms_in_use) {
        platform::xms::MoveRecord r;
        r.length = (left + 1) & ~1u;
        r.source_handle = s.handle;
        r.destination_address = area;
        return MoveXmsBlock(r) == 0;
    }
    if (s.disk_in_use) {
        if (s.file.seek(0) != platform::kDosOk) return false;
        while (left > 0) {
            const std::uint32_t n = std::min(kDiskChunk, left);
            std::size_t got = 0;
            if (s.file.read(area, n, got) != platform::kDosOk || got != n) return false;
            area += n;
            left -= n;
        }
        return true;
    }
    return false;
}

// The launcher has lost its memory: nothing of it can run any more.
[[noreturn]] void memory_lost() {
    ReleaseSwapSpace();
    release_what_the_run_holds();
    const char text[] = "\r\nThe launcher's memory could not be read back from its swap space.\r\n";
    // Off a terminal the line before it ("Swapping in...") is already ended.
    const std::size_t skip = platform::handle_is_console(2) ? 0 : 2;
    write_message(text + skip, sizeof text - 1 - skip);
    platform::end_at_once(1);
}

// Starts the child as DOS's load-and-execute would: the command processor
// with "/C" and the command, or alone for an empty command; else the program
// with its arguments.
std::int16_t start_child(const std::string& command, bool use_command_processor) {
    platform::ChildResult result;
    if (use_command_processor && command.empty()) {
        const std::string processor = platform::command_processor_host_path();
        if (processor.empty()) {
            result.dos_error = platform::kDosFileNotFound;
        } else {
            result = platform::run_host_program(processor, "");
        }
        set_last_child_return_code(result.dos_error == 0 ? result.return_code : 0);
        return result.dos_error;
    }
    return run_unswapped_child(command, use_command_processor);
}

// The arguments the child receives, as DOS builds its command tail.
std::size_t tail_length(const std::string& command, bool use_command_processor) {
    if (use_command_processor) return command.empty() ? 0 : 3 + command.size();
    const std::size_t blank = command.find(' ');
    return blank == std::string::npos ? 0 : command.size() - blank;
}

// Swaps out, runs the child, swaps back in. The exec result: 0 started, the
// DOS start error, or 1 when the swap-out failed.
std::int16_t swap_core(const std::string& command, bool use_command_processor) {
    SwapState& s = swap_state();
    std::int16_t result = 1;
    platform::hold_break();
    platform::suspend_screen();
    const bool messages = s.messages_on;
    if (messages) write_notice(Notice::swapping_out);

    std::uint8_t* area = image().data();
    const std::uint32_t size = static_cast<std::uint32_t>(s.size);
    const std::uint64_t before = fingerprint(area, size);
    if (copy_out(s, area)) {
        if (messages) write_notice(Notice::erase_out);
        // The memory now belongs to the child.
        std::memset(area, 0, size);
        result = start_child(command, use_command_processor);
        const int col = platform::cursor_col();
        const int row = platform::cursor_row();
        if (messages) write_notice(Notice::swapping_in);
        if (!copy_in(s, area) || fingerprint(area, size) != before) memory_lost();
        if (messages) {
            write_notice(Notice::erase_in);
            platform::set_cursor(col, row);
        }
    } else if (messages) {
        // The swap-out failed part-way: the text is erased and the child is
        // not started.
        write_notice(Notice::erase_out);
    }
    platform::resume_screen();
    platform::release_break();
    return result;
}

}  // namespace

std::int16_t RunSwappedChild(const std::string& command, bool use_command_processor,
                             const shared::ExecStatusProc& status,
                             const std::string& swap_file_name) {
    if (command.empty()) use_command_processor = true;
    const std::size_t tail = tail_length(command, use_command_processor);
    if (tail > kMaxCommandTail) {
        // Cutting the line would run a different command: it is refused, and
        // the caller's message (216) gives the length.
        run_state().RefusedTailLength = static_cast<std::int32_t>(tail);
        return kCommandTooLong;
    }
    const std::uint32_t size = GetLauncherMemorySize();
    prepare_image(size);
    if (!PrepareSwapSpace(swap_file_name, static_cast<std::int32_t>(size))) return kNoSwapSpace;

    if (status) status(0, 0);
    if (command.empty() && status) {
        // Kilobytes left to the command processor: the area's paragraphs
        // less the resident part, worked in 16 bits.
        const auto paragraphs = static_cast<std::uint16_t>(size / 16);
        status(1,
               static_cast<std::uint16_t>(static_cast<std::uint16_t>(paragraphs - 1 - 240) / 64));
    }
    const std::int16_t result = swap_core(command, use_command_processor);
    if (status) {
        if (!command.empty() || result != 0) status(2, 0);
        status(3, 0);
    }
    ReleaseSwapSpace();
    return result;
}

}  // namespace runtime
