/*
 * Serves reads at absolute file offsets from one 128 KiB buffer that slides over the file. view
 * and read first ask whether the buffer covers the request; if not, fill reloads it so that it
 * starts at the requested offset. m_start and m_size describe the loaded stretch, and an m_size of
 * 0 marks the buffer as holding nothing.
 */
#include "archive_window.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine_state.h"

namespace zip::detail {

const platform::DosFile& ArchiveWindow::file() const {
    return m_file != nullptr ? *m_file : zip_state().ArchiveFile;
}

// Clears m_size before anything can fail, so a failed allocation leaves a window that matches no
// request. The buffer is allocated on the first fill and kept for later ones.
std::uint16_t ArchiveWindow::fill(std::int64_t offset) {
    m_size = 0;
    if (!m_bytes) {
        m_bytes.reset(new (std::nothrow) std::uint8_t[kSize]);
        if (!m_bytes) return kZipNoMemory;
    }
    m_start = offset;
    return static_cast<std::uint16_t>(file().read_at(offset, m_bytes.get(), kSize, m_size));
}

std::uint16_t ArchiveWindow::view(std::int64_t offset, std::size_t count, const std::uint8_t*& data,
                                  std::size_t& got) {
    data = nullptr;
    got = 0;
    if (offset < 0 || count > kSize) return kZipReadError;
    const bool inside =
        m_size != 0 && offset >= m_start &&
        offset + static_cast<std::int64_t>(count) <= m_start + static_cast<std::int64_t>(m_size);
    if (!inside) {
        const std::uint16_t rc = fill(offset);
        if (rc != kZipOk) return rc;
    }
    const auto at = static_cast<std::size_t>(offset - m_start);
    // Points into the window itself: the next fill overwrites these bytes, so use them before
    // another call.
    data = m_bytes.get() + at;
    got = std::min(count, m_size - at);
    return kZipOk;
}

std::uint16_t ArchiveWindow::read(std::int64_t offset, std::uint8_t* buffer, std::size_t count,
                                  std::size_t& got) {
    got = 0;
    if (offset < 0) return kZipReadError;
    const bool starts_inside =
        m_size != 0 && offset >= m_start && offset < m_start + static_cast<std::int64_t>(m_size);
    if (!starts_inside) {
        // A large read goes straight to its buffer.
        if (count >= kSize / 2) {
            return static_cast<std::uint16_t>(file().read_at(offset, buffer, count, got));
        }
        const std::uint16_t rc = fill(offset);
        if (rc != kZipOk) return rc;
    }
    const auto at = static_cast<std::size_t>(offset - m_start);
    got = std::min(count, m_size - at);
    if (got != 0) std::memcpy(buffer, m_bytes.get() + at, got);
    return kZipOk;
}

}  // namespace zip::detail
