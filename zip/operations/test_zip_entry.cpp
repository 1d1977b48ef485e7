// The public form of the entry test: decode one entry of the open archive
// without writing it anywhere and check its size and CRC-32. Callers that
// must know an archive is whole before they delete what it holds (the
// launcher's pack phase) read it back through this.

#include "engine_state.h"
#include "zip/entry_walk.h"

namespace zip {

std::uint16_t TestZipEntry(const ZipCentralRecord& entry) {
    std::uint32_t crc = 0;
    const std::uint16_t error = detail::test_entry(entry, crc);
    detail::zip_state().ZipError = error;
    return error;
}

}  // namespace zip
