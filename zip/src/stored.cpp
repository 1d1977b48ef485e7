// Method 0: stored entries are copied as they stand, in the reader's block
// size, never past the entry's size.

#include "decoders.h"

#include <memory>
#include <new>

namespace zip::detail {

std::uint16_t copy_stored_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size) {
    constexpr std::size_t kBlock = 32768;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kBlock]);
    if (!buffer) return kZipNoMemory;
    std::uint64_t written = 0;
    for (;;) {
        const std::size_t got = in.read(buffer.get(), kBlock);
        if (got == 0) return 0;
        if (written + got > uncompressed_size) return kZipBadRecord;
        if (!out.write(buffer.get(), got)) return kDecodeSinkAborted;
        written += got;
    }
}

}  // namespace zip::detail
