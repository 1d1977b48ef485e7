#include "archive_output.h"

#include <algorithm>
#include <cstring>

namespace zip::detail {

void ArchiveOutput::attach(platform::DosFile file) {
    discard();
    m_file = std::move(file);
    m_pending.reserve(kCapacity);
}

std::int16_t ArchiveOutput::flush() {
    if (m_error != 0) return m_error;
    if (m_pending.empty()) return platform::kDosOk;
    std::int16_t rc = m_file.seek(m_base);
    if (rc == platform::kDosOk) rc = m_file.write(m_pending.data(), m_pending.size());
    if (rc != platform::kDosOk) {
        m_error = rc;
        m_pending.clear();
        return rc;
    }
    m_file_end = std::max(m_file_end, pending_end());
    m_base = pending_end();
    m_pending.clear();
    return platform::kDosOk;
}

std::int16_t ArchiveOutput::write(const void* data, std::size_t size) {
    if (!m_file.is_open()) return platform::kDosInvalidHandle;
    if (m_error != 0) return m_error;
    if (size == 0) return platform::kDosOk;
    const auto length = static_cast<std::int64_t>(size);
    const auto capacity = static_cast<std::int64_t>(kCapacity);
    // With nothing pending the bytes gather from the file's end when they
    // go beyond it (room left there is then pending too), else from their
    // own position.
    const std::int64_t fresh_base = m_pos >= m_file_end ? m_file_end : m_pos;
    if (m_pending.empty()) m_base = fresh_base;
    // The bytes join the pending ones when they land inside them or after
    // them and the whole stays within capacity. A gap after them is filled
    // with zeros, so it must lie beyond what the file holds: zeros must
    // never replace bytes written earlier.
    const bool gap = m_pos > pending_end();
    const bool joins = m_pos >= m_base && m_pos + length - m_base <= capacity &&
                       (!gap || pending_end() >= m_file_end);
    if (!joins) {
        const std::int16_t rc = flush();
        if (rc != platform::kDosOk) return rc;
        m_base = m_pos >= m_file_end ? m_file_end : m_pos;
        if (m_pos + length - m_base > capacity) {
            // Too large to gather: straight to the file.
            std::int16_t direct = m_file.seek(m_pos);
            if (direct == platform::kDosOk) direct = m_file.write(data, size);
            if (direct != platform::kDosOk) {
                m_error = direct;
                return direct;
            }
            m_pos += length;
            m_file_end = std::max(m_file_end, m_pos);
            m_base = m_pos;
            return platform::kDosOk;
        }
    }
    const auto offset = static_cast<std::size_t>(m_pos - m_base);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Zeros fill only the gap; bytes over pending ones patch them, the rest
    // is appended.
    if (offset > m_pending.size()) m_pending.resize(offset);
    const std::size_t over = std::min(size, m_pending.size() - offset);
    if (over != 0) std::memcpy(m_pending.data() + offset, bytes, over);
    m_pending.insert(m_pending.end(), bytes + over, bytes + size);
    m_pos += length;
    return platform::kDosOk;
}

std::int16_t ArchiveOutput::seek(std::int64_t offset) {
    if (!m_file.is_open()) return platform::kDosInvalidHandle;
    if (offset < 0) return platform::kDosInvalidFunction;
    if (m_error != 0) return m_error;
    m_pos = offset;
    return platform::kDosOk;
}

std::int16_t ArchiveOutput::truncate_here() {
    if (!m_file.is_open()) return platform::kDosInvalidHandle;
    if (m_error != 0) return m_error;
    if (m_pos < m_base) {
        m_pending.clear();
        m_base = m_pos;
    } else if (m_pos < pending_end()) {
        m_pending.resize(static_cast<std::size_t>(m_pos - m_base));
    }
    if (m_file_end > m_pos) {
        // Bytes beyond the cut already reached the file.
        std::int16_t rc = m_file.seek(m_pos);
        if (rc == platform::kDosOk) rc = m_file.truncate_here();
        if (rc != platform::kDosOk) {
            m_error = rc;
            m_pending.clear();
            return rc;
        }
        m_file_end = m_pos;
    }
    return platform::kDosOk;
}

std::int16_t ArchiveOutput::commit() {
    if (!m_file.is_open()) return platform::kDosInvalidHandle;
    const std::int16_t rc = flush();
    if (rc != platform::kDosOk) return rc;
    return m_file.commit();
}

std::int16_t ArchiveOutput::close() {
    if (!m_file.is_open()) return platform::kDosOk;
    const std::int16_t rc = flush();
    const std::int16_t close_rc = m_file.close();
    discard();
    return rc != platform::kDosOk ? rc : close_rc;
}

void ArchiveOutput::discard() {
    // What is discarded is dropped: its close has nothing to report (close()
    // takes the file's own close result before it comes here).
    (void)m_file.close();
    m_pending = {};
    m_base = 0;
    m_pos = 0;
    m_file_end = 0;
    m_error = 0;
}

}  // namespace zip::detail
