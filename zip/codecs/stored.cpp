// Method 0: stored entries are copied as they stand, in the reader's block
// size, never past the entry's size.

#include "zip/codecs.h"

#include <memory>
#include <new>

namespace zip::detail {

std::uint16_t copy_stored_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size) {
    // Most entries of a tree of small files fit a buffer on the stack; a
    // larger one gets a block from the heap. A buffer one byte longer than
    // the entry still sees data that runs past its size.
    constexpr std::size_t kBlock = 32768;
    constexpr std::size_t kSmall = 4096;
    std::uint8_t small[kSmall];
    std::unique_ptr<std::uint8_t[]> large;
    std::uint8_t* buffer = small;
    std::size_t capacity = kSmall;
    if (uncompressed_size >= kSmall) {
        large.reset(new (std::nothrow) std::uint8_t[kBlock]);
        if (!large) return kZipNoMemory;
        buffer = large.get();
        capacity = kBlock;
    }
    std::uint64_t written = 0;
    for (;;) {
        const std::size_t got = in.read(buffer, capacity);
        if (got == 0) return 0;
        if (written + got > uncompressed_size) return kZipBadRecord;
        if (!out.write(buffer, got)) return kDecodeSinkAborted;
        written += got;
    }
}

}  // namespace zip::detail
