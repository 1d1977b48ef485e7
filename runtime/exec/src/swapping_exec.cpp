// The swapping exec.
//
// The launcher's memory image is the swapped area: as many bytes as the
// launcher's memory blocks give (GetLauncherMemorySize), holding a fixed
// pattern, the bytes its code and data would be. The pattern is a function of
// the offset, so any part of the image can be made where it is needed and
// checked where it comes back: the image is never held whole in memory except
// for the one XMS move each way, and a disk swap goes through one 32 KB
// buffer (new memory costs a page fault per page; a run swaps its image
// once). Around each child:
//
//   1. claim swap space for the whole image (EMS, XMS or a swap file);
//   2. copy the image out: EMS page by page through physical page 0 of the
//      frame, XMS in one move, the swap file in 32 KB writes; any failure
//      means the child is not started (result 1);
//   3. give the memory to the child: the launcher holds no copy of it;
//   4. run the child, Ctrl-C and Ctrl-\ held off the launcher meanwhile;
//   5. copy the image back from the same medium, each part checked against
//      the pattern it was written with;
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
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "swap_state.h"

namespace runtime {

namespace {

constexpr std::uint32_t kDiskChunk = 32768;

// The image's word number index, its eight bytes in the machine's order the
// image's bytes 8 * index onwards: (index + 1) times an odd constant (a Weyl
// sequence). Odd makes the product a bijection, so no two words of an image
// are alike and a part that comes back from the wrong place never matches;
// and the next word is the last plus the constant, which the loops below
// make in an addition each.
constexpr std::uint64_t kImageStep = 0x9E3779B97F4A7C15ull;

std::uint64_t image_word(std::uint32_t index) {
    return (static_cast<std::uint64_t>(index) + 1) * kImageStep;
}

// The image's bytes at offset onwards. The whole words in the middle go in
// one tight loop, a store each: the image passes through here and through
// image_matches around every swapped child, so this is the swap's own CPU.
void fill_image(std::uint32_t offset, std::uint8_t* out, std::uint32_t n) {
    std::uint32_t done = 0;
    while (done < n) {
        const std::uint32_t at = offset + done;
        const std::uint32_t skip = at % 8;
        if (skip == 0 && n - done >= 8) {
            const std::uint32_t words = (n - done) / 8;
            const std::uint32_t first = at / 8;
            std::uint8_t* to = out + done;
            for (std::uint32_t k = 0; k < words; ++k) {
                const std::uint64_t z = image_word(first + k);
                std::memcpy(to + 8 * k, &z, 8);
            }
            done += 8 * words;
            continue;
        }
        const std::uint64_t z = image_word(at / 8);
        std::uint8_t word[8];
        std::memcpy(word, &z, 8);
        const std::uint32_t take = std::min(8 - skip, n - done);
        std::memcpy(out + done, word + skip, take);
        done += take;
    }
}

// Whether n bytes that came back for offset onwards are the image's: whole
// words are compared as words (their differences gathered, one test at the
// end of the run), the ragged ends through fill_image.
bool image_matches(std::uint32_t offset, const std::uint8_t* in, std::uint32_t n) {
    std::uint32_t done = 0;
    while (done < n) {
        const std::uint32_t at = offset + done;
        if (at % 8 == 0 && n - done >= 8) {
            const std::uint32_t words = (n - done) / 8;
            const std::uint32_t first = at / 8;
            const std::uint8_t* from = in + done;
            std::uint64_t differences = 0;
            for (std::uint32_t k = 0; k < words; ++k) {
                std::uint64_t got;
                std::memcpy(&got, from + 8 * k, 8);
                differences |= got ^ image_word(first + k);
            }
            if (differences != 0) return false;
            done += 8 * words;
            continue;
        }
        std::uint8_t expected[8];
        const std::uint32_t take = std::min(8 - at % 8, n - done);
        fill_image(at, expected, take);
        if (std::memcmp(expected, in + done, take) != 0) return false;
        done += take;
    }
    return true;
}

// Memory the copies go through, kept for the life of the process as the
// launcher's own memory is: the disk chunk, and the whole image for XMS.
std::vector<std::uint8_t>& buffer(std::uint32_t size) {
    static auto* bytes = new std::vector<std::uint8_t>;
    if (bytes->size() < size) bytes->resize(size);
    return *bytes;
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

bool copy_out(SwapState& s) {
    const std::uint32_t size = static_cast<std::uint32_t>(s.size);
    if (s.ems_in_use) {
        if (SaveEmsPageMap(s.handle) != 0) return false;
        std::uint32_t offset = 0;
        for (std::uint16_t page = 0; offset < size; ++page) {
            if (MapEmsPage(page, s.handle) != 0) {
                // The manager frees no handle that still has a saved map.
                RestoreEmsPageMap(s.handle);
                return false;
            }
            const std::uint32_t n = std::min(platform::ems::kPageSize, size - offset);
            fill_image(offset, platform::ems::physical_page(0), n);
            offset += n;
        }
        return true;
    }
    if (s.xms_in_use) {
        // One move of the whole area, its length made even (one spare byte).
        std::vector<std::uint8_t>& area = buffer(size + 1);
        fill_image(0, area.data(), size);
        platform::xms::MoveRecord r;
        r.length = (size + 1) & ~1u;
        r.source_address = area.data();
        r.destination_handle = s.handle;
        const bool moved = MoveXmsBlock(r) == 0;
        // The memory now belongs to the child.
        std::memset(area.data(), 0, size);
        return moved;
    }
    if (s.disk_in_use) {
        if (s.file.seek(0) != platform::kDosOk) return false;
        std::uint8_t* chunk = buffer(kDiskChunk).data();
        for (std::uint32_t offset = 0; offset < size;) {
            const std::uint32_t n = std::min(kDiskChunk, size - offset);
            fill_image(offset, chunk, n);
            if (s.file.write(chunk, n) != platform::kDosOk) return false;
            offset += n;
        }
        return true;
    }
    return false;
}

// Copies the image back and checks it; false when any part does not come
// back as it went out.
bool copy_in(SwapState& s) {
    const std::uint32_t size = static_cast<std::uint32_t>(s.size);
    if (s.ems_in_use) {
        std::uint32_t offset = 0;
        for (std::uint16_t page = 0; offset < size; ++page) {
            if (MapEmsPage(page, s.handle) != 0) return false;
            const std::uint32_t n = std::min(platform::ems::kPageSize, size - offset);
            if (!image_matches(offset, platform::ems::physical_page(0), n)) return false;
            offset += n;
        }
        return RestoreEmsPageMap(s.handle) == 0;
    }
    if (s.xms_in_use) {
        std::vector<std::uint8_t>& area = buffer(size + 1);
        platform::xms::MoveRecord r;
        r.length = (size + 1) & ~1u;
        r.source_handle = s.handle;
        r.destination_address = area.data();
        return MoveXmsBlock(r) == 0 && image_matches(0, area.data(), size);
    }
    if (s.disk_in_use) {
        if (s.file.seek(0) != platform::kDosOk) return false;
        std::uint8_t* chunk = buffer(kDiskChunk).data();
        for (std::uint32_t offset = 0; offset < size;) {
            const std::uint32_t n = std::min(kDiskChunk, size - offset);
            std::size_t got = 0;
            if (s.file.read(chunk, n, got) != platform::kDosOk || got != n) return false;
            if (!image_matches(offset, chunk, n)) return false;
            offset += n;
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
[[nodiscard]] std::int16_t start_child(const std::string& command, bool use_command_processor) {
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
[[nodiscard]] std::int16_t swap_core(const std::string& command, bool use_command_processor) {
    SwapState& s = swap_state();
    std::int16_t result = 1;
    platform::hold_break();
    platform::suspend_screen();
    const bool messages = s.messages_on;
    if (messages) write_notice(Notice::swapping_out);

    if (copy_out(s)) {
        if (messages) write_notice(Notice::erase_out);
        result = start_child(command, use_command_processor);
        const int col = platform::cursor_col();
        const int row = platform::cursor_row();
        if (messages) write_notice(Notice::swapping_in);
        if (!copy_in(s)) memory_lost();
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
