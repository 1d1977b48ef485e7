// Reads of the archive at offsets for threads other than the engine's own.

#include "offset_reads.h"

#include <algorithm>
#include <cstring>

#include "records.h"
#include "zip/crc32.h"
#include "zip/errors.h"

namespace zip::detail {

namespace {

// A read this large goes straight to the caller's buffer.
constexpr std::size_t kDirect = 64 * 1024;
// The least a read outside the buffer fetches.
constexpr std::size_t kFetch = 16 * 1024;

}  // namespace

// Clearing the size on failure makes the next read miss the buffer and fetch for itself, so the
// error surfaces there.
void ThreadWindow::preload(std::int64_t offset, std::size_t count) {
    if (fill(offset, count) != kZipOk) m_size = 0;
}

std::uint16_t ThreadWindow::read(std::int64_t offset, std::uint8_t* buffer, std::size_t count,
                                 std::size_t& got) {
    // A result of kZipOk with got at 0 means offset lies at or past the end of the archive;
    // SpanSource relies on this.
    got = 0;
    if (offset < 0) return kZipReadError;
    const bool starts_inside = m_size != 0 && offset >= m_start &&
                               offset < m_start + static_cast<std::int64_t>(m_size);
    if (!starts_inside) {
        // A large read bypasses the buffer and leaves what it holds intact for later small reads.
        if (count >= kDirect) {
            return static_cast<std::uint16_t>(m_archive.read_at(offset, buffer, count, got));
        }
        const std::uint16_t rc = fill(offset, std::max(count, kFetch));
        if (rc != kZipOk) return rc;
    }
    const auto at = static_cast<std::size_t>(offset - m_start);
    // With 16384 bytes held from 1000, a read of 100 at 17380 gives 4; the next one, at 17384,
    // falls outside and refills.
    got = std::min(count, m_size - at);
    if (got != 0) std::memcpy(buffer, m_bytes.data() + at, got);
    return kZipOk;
}

// The vector only grows, so m_size, not m_bytes.size(), tells how many bytes are valid.
std::uint16_t ThreadWindow::fill(std::int64_t offset, std::size_t count) {
    m_size = 0;
    if (m_bytes.size() < count) m_bytes.resize(count);
    m_start = offset;
    return static_cast<std::uint16_t>(m_archive.read_at(offset, m_bytes.data(), count, m_size));
}

std::size_t SpanSource::read(std::uint8_t* buf, std::size_t cap) {
    // An error sticks: every later call gives 0 too, and error() tells a failure from the normal
    // end.
    if (m_error != kZipOk || m_left == 0) return 0;
    std::size_t got = 0;
    // Capping at m_left keeps the read out of whatever follows the entry and the subtraction below
    // from wrapping.
    const std::uint16_t rc = m_window.read(m_at, buf, std::min<std::size_t>(cap, m_left), got);
    if (rc != kZipOk) {
        m_error = rc;
        return 0;
    }
    // The archive ends inside the entry's data.
    if (got == 0) {
        m_error = kZipReadError;
        return 0;
    }
    if (m_with_crc) UpdateCrc32(m_crc, buf, got);
    m_at += static_cast<std::int64_t>(got);
    m_left -= static_cast<std::uint32_t>(got);
    return got;
}

std::uint16_t locate_entry_data_at(ThreadWindow& window, std::uint32_t offset,
                                   std::int64_t& data_start) {
    std::uint8_t fixed[kLocalHeaderFixed];
    std::size_t got = 0;
    std::uint16_t rc = window.read(offset, fixed, sizeof fixed, got);
    if (rc != kZipOk) return rc;
    if (got < 4) return kZipReadError;
    // The signature is tested before the full length, so a short tail with other bytes is a bad
    // record, while one with the right signature is a read error.
    if (std::memcmp(fixed, kLocalSignature.data(), 4) != 0) return kZipBadRecord;
    if (got < sizeof fixed) return kZipReadError;
    const ZipLocalHeader header = local_header_from_bytes(fixed + 4);
    // The name must be there whole; the extra field is passed over.
    const std::int64_t name_start = static_cast<std::int64_t>(offset) + kLocalHeaderFixed;
    // Reading just the last byte proves the whole name is there. For offset 1000, name length 8
    // and extra length 4, byte 1037 is read and the data starts at 1042.
    if (header.name_length != 0) {
        std::uint8_t last = 0;
        rc = window.read(name_start + header.name_length - 1, &last, 1, got);
        if (rc != kZipOk) return rc;
        if (got != 1) return kZipReadError;
    }
    data_start = name_start + header.name_length + header.extra_length;
    return kZipOk;
}

}  // namespace zip::detail
