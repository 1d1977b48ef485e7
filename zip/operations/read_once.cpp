// What the engine tells its caller of the bytes it read, so that the caller
// need not read them again: the stored bytes of the entries an extraction
// decoded, and the identity of each file adding read.
//
// Stored bytes. A rewrite copies every entry it does not replace byte for byte, so a
// caller that has decoded an entry once (extracted it, its size and CRC-32
// checked) meets the very same stored bytes again in the new archive. The
// CRC-32 of the stored bytes tells them again: the same bytes under the same
// method, flags and sizes decode to the same data. The extraction takes that
// CRC-32 of the very bytes it hands to the decoder (buffered_io.cpp), so
// what it vouches for is what was decoded, not a second reading. A copy
// that went wrong anywhere shows as another CRC-32 of the stored bytes, with
// the same odds of slipping through as a damaged entry has of decoding to
// its own CRC-32; such an entry is then decoded after all, as the plain
// entry test does.
//
// The test that accepts an entry unread takes its span as decoding would,
// so entries that overlap are still refused.
//
// Files added. Adding looks at a file's identity (device, inode, size and
// times) before it reads it; a caller that finds the file with that identity
// later knows it still holds the bytes whose CRC-32 the entry carries.

#include <algorithm>

#include "engine_state.h"
#include "entry_spans.h"
#include "extract.h"
#include "records.h"

namespace zip {

namespace {

// The CRC-32 of the entry's compressed bytes, read where its local header
// places them, and where they begin.
std::uint16_t stored_crc(const ZipCentralRecord& entry, std::uint32_t& crc,
                         std::int64_t& data_start) {
    auto& state = detail::zip_state();
    std::uint16_t rc = detail::LocateEntryData(entry.local_header_offset, data_start);
    if (rc != kZipOk) return rc;
    std::uint32_t running = 0xFFFFFFFFu;
    std::int64_t at = data_start;
    for (std::uint32_t left = entry.compressed_size; left > 0;) {
        const std::size_t want = std::min<std::size_t>(left, detail::ArchiveWindow::kSize);
        const std::uint8_t* bytes = nullptr;
        std::size_t got = 0;
        rc = state.Window.view(at, want, bytes, got);
        if (rc != kZipOk) return rc;
        if (got == 0) return kZipReadError;
        detail::UpdateCrc32(running, bytes, got);
        at += static_cast<std::int64_t>(got);
        left -= static_cast<std::uint32_t>(got);
    }
    crc = ~running;
    return kZipOk;
}

}  // namespace

void NoteStoredCrcs(bool on) {
    detail::zip_state().NotingStoredCrc = on;
}

bool LastEntryStoredCrc(std::uint32_t& crc) {
    const auto& state = detail::zip_state();
    if (!state.NotingStoredCrc || state.InputRemaining != 0) return false;
    crc = ~state.StoredCrc;
    return true;
}

void NoteSourceIdentities(bool on) {
    detail::zip_state().NotingSourceIdentity = on;
}

bool LastAddedFileIdentity(platform::FileIdentity& identity) {
    const auto& state = detail::zip_state();
    if (!state.NotingSourceIdentity || !state.SourceIdentityTaken) return false;
    identity = state.SourceIdentity;
    return true;
}

std::uint16_t TestZipEntryUnlessKnown(const ZipCentralRecord& entry, KnownStoredBytesProc known) {
    auto& state = detail::zip_state();
    std::uint32_t crc = 0;
    std::int64_t data_start = 0;
    if (known != nullptr && stored_crc(entry, crc, data_start) == kZipOk && known(entry, crc)) {
        state.ZipError = detail::check_entry_span(state.Spans, entry.local_header_offset,
                                                  data_start, entry.compressed_size, 0);
        return state.ZipError;
    }
    return TestZipEntry(entry);
}

}  // namespace zip
