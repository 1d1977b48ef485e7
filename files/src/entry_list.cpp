/*
 * Stores text lines under positions counted from 1, which leaves 0 free for add to report a line
 * it could not store.
 */
#include "files/entry_list.h"

#include <limits>
#include <new>

namespace files {

namespace {
// Outlives every call, since line returns a reference even for a position out of range.
const std::string kNoLine;
}

EntryList::EntryList() {
    m_lines.reserve(kInitialLines);
}

std::int32_t EntryList::add(std::string_view line) {
    if (m_lines.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    try {
        m_lines.emplace_back(line.substr(0, kMaxLineLength));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return static_cast<std::int32_t>(m_lines.size());
}

const std::string& EntryList::line(std::int32_t position) const {
    if (position < 1 || position > count()) return kNoLine;
    // Position 1 is index 0.
    return m_lines[static_cast<std::size_t>(position - 1)];
}

}  // namespace files
