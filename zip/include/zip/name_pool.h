#pragma once
// Many names held in little memory: the steps that keep a name for every
// entry of an archive or every file of a tree (tens of thousands of them)
// keep the names' bytes one after the other in one buffer, rather than one
// std::string each (32 bytes, and a block of the heap for any name longer
// than 15 characters).
//
//   NamePool    names by number, in the order they were added;
//   NameSet     a set of exact names (a pool and an open-addressed table of
//               numbers into it);
//   NameMap<T>  the same with a value beside each name.
//
// A name costs its length and about 12 bytes. Names compare byte for byte:
// a caller that wants case or separators folded keys the set by its own
// folded form. An erased name keeps its bytes until the set is cleared.
//
// One of the engine's own parts (see zip/crc32.h), which the launcher uses
// too.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zip {

class NamePool {
  public:
    // Adds a name and answers its number (0, 1, 2, ...).
    std::uint32_t add(std::string_view name) {
        m_bytes.append(name);
        m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
        return static_cast<std::uint32_t>(m_ends.size() - 1);
    }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
    }
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    void reserve(std::size_t names, std::size_t bytes) {
        m_ends.reserve(names);
        m_bytes.reserve(bytes);
    }
    void clear() {
        m_bytes.clear();
        m_bytes.shrink_to_fit();
        m_ends.clear();
        m_ends.shrink_to_fit();
    }

  private:
    std::string m_bytes;
    std::vector<std::uint32_t> m_ends;  // where each name's bytes end
};

class NameSet {
  public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // True when the name was not in the set (it is now).
    bool insert(std::string_view name) {
        bool added = false;
        slot_for(name, true, added);
        return added;
    }
    bool contains(std::string_view name) const { return find(name) != kNone; }
    // The name's number in names(), or kNone.
    std::uint32_t find(std::string_view name) const {
        if (m_table.empty()) return kNone;
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t at = hash(name) & mask;; at = (at + 1) & mask) {
            const std::uint32_t held = m_table[at];
            if (held == kEmpty) return kNone;
            if (held != kErased && m_names[held] == name) return held;
        }
    }
    // True when the name was in the set.
    bool erase(std::string_view name) {
        if (m_table.empty()) return false;
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t at = hash(name) & mask;; at = (at + 1) & mask) {
            const std::uint32_t held = m_table[at];
            if (held == kEmpty) return false;
            if (held != kErased && m_names[held] == name) {
                m_table[at] = kErased;
                --m_count;
                return true;
            }
        }
    }
    // Inserts the name if needed and answers its number.
    std::uint32_t number_of(std::string_view name, bool& added) {
        return slot_for(name, true, added);
    }
    std::size_t size() const { return m_count; }
    // Every name ever inserted, erased ones too, by number.
    const NamePool& names() const { return m_names; }
    void clear() {
        m_names.clear();
        m_table.clear();
        m_table.shrink_to_fit();
        m_count = 0;
        m_used = 0;
    }

  private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kErased = 0xFFFFFFFEu;

    static std::size_t hash(std::string_view name) {
        // FNV-1a, 64-bit.
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (const char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ull;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    std::uint32_t slot_for(std::string_view name, bool insert, bool& added) {
        added = false;
        const std::uint32_t found = find(name);
        if (found != kNone || !insert) return found;
        // At most half the table in use, erased slots counted.
        if ((m_used + 1) * 2 > m_table.size()) grow();
        const std::size_t mask = m_table.size() - 1;
        std::size_t at = hash(name) & mask;
        while (m_table[at] != kEmpty && m_table[at] != kErased) at = (at + 1) & mask;
        if (m_table[at] == kEmpty) ++m_used;
        const std::uint32_t number = m_names.add(name);
        m_table[at] = number;
        ++m_count;
        added = true;
        return number;
    }

    // Twice the slots (16 at first); erased slots are dropped.
    void grow() {
        std::vector<std::uint32_t> old;
        old.swap(m_table);
        std::size_t slots = 16;
        while (slots < (m_count + 1) * 4) slots *= 2;
        m_table.assign(slots, kEmpty);
        m_used = 0;
        const std::size_t mask = slots - 1;
        for (const std::uint32_t held : old) {
            if (held == kEmpty || held == kErased) continue;
            std::size_t at = hash(m_names[held]) & mask;
            while (m_table[at] != kEmpty) at = (at + 1) & mask;
            m_table[at] = held;
            ++m_used;
        }
    }

    NamePool m_names;
    std::vector<std::uint32_t> m_table;  // numbers into m_names, or kEmpty / kErased
    std::size_t m_count = 0;             // names in the set
    std::size_t m_used = 0;              // slots not empty (erased ones included)
};

template <class T>
class NameMap {
  public:
    // The value of a name, made (default) when the name is new.
    T& operator[](std::string_view name) {
        bool added = false;
        const std::uint32_t number = m_keys.number_of(name, added);
        if (number >= m_values.size()) m_values.resize(number + 1);
        if (added) m_values[number] = T{};
        return m_values[number];
    }
    // The value of a name in the map, or null.
    const T* find(std::string_view name) const {
        const std::uint32_t number = m_keys.find(name);
        return number == NameSet::kNone ? nullptr : &m_values[number];
    }
    T* find(std::string_view name) {
        const std::uint32_t number = m_keys.find(name);
        return number == NameSet::kNone ? nullptr : &m_values[number];
    }
    bool erase(std::string_view name) { return m_keys.erase(name); }
    std::size_t size() const { return m_keys.size(); }
    bool empty() const { return m_keys.size() == 0; }
    void clear() {
        m_keys.clear();
        m_values.clear();
        m_values.shrink_to_fit();
    }

  private:
    NameSet m_keys;
    // By the name's number; in blocks, so that growing never holds twice
    // the values a while (nor room for as many again after it).
    std::deque<T> m_values;
};

}  // namespace zip
