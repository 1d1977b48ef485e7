/*
 * Judges an entry by its central record alone, then picks a decoder by method number and returns
 * that decoder's result unchanged.
 */
#include "entry_decoding.h"

namespace zip::detail {

std::uint16_t check_entry(const ZipCentralRecord& record) {
    // Only the low byte counts: 0x0314 reads as 20 and passes. An encrypted entry failing here
    // reports kZipUnsupported, not kZipEncrypted.
    if ((record.version_needed & 0xFF) > 20 || record.method == 7 || record.method > 8) {
        return kZipUnsupported;
    }
    if (record.flags & 1) return kZipEncrypted;
    return kZipOk;
}

std::uint16_t run_decoder(const ZipCentralRecord& record, ByteSource& source, ByteSink& sink) {
    const std::uint32_t size = record.uncompressed_size;
    switch (record.method) {
        case 0:
            return copy_stored_entry(source, sink, size);
        case 1:
            return unshrink_entry(source, sink, size);
        case 2:
        case 3:
        case 4:
        case 5:
            // Methods 2 to 5 become compression factors 1 to 4.
            return unreduce_entry(source, sink, size, record.method - 1);
        case 6:
            return explode_entry(source, sink, size, record.flags);
        case 8:
            return inflate_entry(source, sink, size);
        default:
            return kZipUnsupported;
    }
}

}  // namespace zip::detail
