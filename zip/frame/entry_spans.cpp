// The spans of the entries' data (entry_spans.h).

#include "entry_spans.h"

#include "zip/errors.h"

namespace zip::detail {

void EntrySpans::reset(std::uint32_t directory_offset) {
    m_taken.clear();
    m_limit = directory_offset;
}

bool EntrySpans::take(std::uint64_t start, std::uint64_t end) {
    if (end > m_limit || end <= start) return false;
    // The first span starting at or after start, and the one before it.
    auto next = m_taken.lower_bound(start);
    if (next != m_taken.end() && next->first < end) return false;
    if (next != m_taken.begin() && std::prev(next)->second > start) return false;
    // Spans that touch are held as one: only overlap is refused, and an
    // archive's entries, one after the other, then cost one span in all.
    if (next != m_taken.end() && next->first == end) {
        end = next->second;
        next = m_taken.erase(next);
    }
    if (next != m_taken.begin() && std::prev(next)->second == start) {
        std::prev(next)->second = end;
        return true;
    }
    m_taken.emplace_hint(next, start, end);
    return true;
}

std::uint16_t check_entry_span(EntrySpans& spans, std::uint32_t local_header_offset,
                               std::int64_t data_start, std::uint32_t compressed_size,
                               std::uint32_t trailing) {
    if (data_start < 0) return kZipReadError;
    const std::uint64_t end = static_cast<std::uint64_t>(data_start) + compressed_size + trailing;
    return spans.take(local_header_offset, end) ? kZipOk : kZipBadRecord;
}

}  // namespace zip::detail
