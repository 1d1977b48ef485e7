// The names of one folder, held compactly (folder_names.h).

#include "folder_names.h"

#include <cstring>

#include "platform/dos_text.h"

namespace platform::detail {
namespace {

// FNV-1a, over the bytes as they are or folded to upper case.
std::uint64_t hash(std::string_view name, bool fold) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : name) {
        h = (h ^ static_cast<std::uint8_t>(fold ? ascii_upper(c) : c)) * 0x100000001b3ULL;
    }
    return h;
}

std::uint32_t folded_hash(std::string_view name) {
    const std::uint64_t h = hash(name, true);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

}  // namespace

void FolderNames::clear() {
    m_bytes.clear();
    m_slots.clear();
    m_count = 0;
    m_used = 0;
    m_digest = 0;
}

std::string_view FolderNames::name_at(std::uint32_t start) const {
    return std::string_view(m_bytes.data() + start);
}

bool FolderNames::find_exact(std::string_view name, std::size_t& slot) const {
    if (m_slots.empty()) return false;
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t folded = folded_hash(name);
    for (std::size_t i = folded & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.start == kFree) return false;
        if (s.start != kRemoved && s.folded == folded && name_at(s.start) == name) {
            slot = i;
            return true;
        }
    }
}

void FolderNames::place(std::uint32_t start, std::uint32_t folded) {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = folded & mask;; i = (i + 1) & mask) {
        if (m_slots[i].start == kFree) {
            m_slots[i] = Slot{start, folded};
            ++m_used;
            return;
        }
    }
}

void FolderNames::rebuild(std::size_t capacity) {
    std::vector<Slot> old;
    old.swap(m_slots);
    std::string bytes;
    bytes.swap(m_bytes);
    m_slots.assign(capacity, Slot{});
    m_used = 0;
    m_bytes.reserve(bytes.size());
    // The names still held move to a fresh block, in their old order.
    for (const Slot& s : old) {
        if (s.start == kFree || s.start == kRemoved) continue;
        const std::string_view name(bytes.data() + s.start);
        const auto start = static_cast<std::uint32_t>(m_bytes.size());
        m_bytes.append(name);
        m_bytes.push_back('\0');
        place(start, s.folded);
    }
}

void FolderNames::add(std::string_view name) {
    // A NUL cannot be part of a host name; such a name is never held.
    if (name.find('\0') != std::string_view::npos) return;
    std::size_t slot = 0;
    if (find_exact(name, slot)) return;
    // At most half the slots in use, so that every probe meets a free one.
    if ((m_used + 1) * 2 > m_slots.size()) {
        std::size_t capacity = 64;
        while ((m_count + 1) * 4 > capacity) capacity *= 2;
        rebuild(capacity);
    }
    if (m_bytes.size() + name.size() + 1 >= kRemoved) return;  // beyond what a slot can point at
    const auto start = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes.append(name);
    m_bytes.push_back('\0');
    place(start, folded_hash(name));
    ++m_count;
    m_digest += hash(name, false);
}

void FolderNames::remove(std::string_view name) {
    std::size_t slot = 0;
    if (!find_exact(name, slot)) return;
    m_slots[slot].start = kRemoved;
    --m_count;
    m_digest -= hash(name, false);
}

bool FolderNames::find_preferring_exact(std::string_view want, std::string& found) const {
    return find_folded(want, found, true);
}

bool FolderNames::find(std::string_view want, std::string& found) const {
    return find_folded(want, found, false);
}

// One pass over the names whose folded hash is want's: the first in byte
// order that equals want without regard to case, or want itself at once
// when exact is asked for and it is held.
bool FolderNames::find_folded(std::string_view want, std::string& found, bool exact) const {
    if (m_slots.empty()) return false;
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t folded = folded_hash(want);
    bool any = false;
    std::string_view best;
    for (std::size_t i = folded & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.start == kFree) break;
        if (s.start == kRemoved || s.folded != folded) continue;
        const std::string_view name = name_at(s.start);
        if (exact && name == want) {
            found.assign(name);
            return true;
        }
        if (equal_folded(name, want) && (!any || name < best)) {
            best = name;
            any = true;
        }
    }
    if (any) found.assign(best);
    return any;
}

}  // namespace platform::detail
