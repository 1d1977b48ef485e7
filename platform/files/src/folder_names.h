#pragma once
// Internal to platform/files (folder_listings.cpp): the names of one folder,
// found without regard to ASCII case.
//
// A folder may hold tens of thousands of names, and its listing is read
// again while it is being filled, so the names are held compactly: their
// bytes one after the other in one block (each ended by a NUL), and a table
// of open addressing whose slots hold where a name starts and the hash of
// its upper-case form. A removed name leaves a marked slot and its bytes
// behind until the table is built again (when it grows or the folder is
// read again). The table also keeps a digest of the exact names it holds
// (the sum of their hashes, with their count), so that a reading of the
// folder can be compared with what was held without holding both.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

class FolderNames {
  public:
    // Forgets every name.
    void clear();
    // Adds a name that is not held yet (an exact match is not added twice).
    void add(std::string_view name);
    // Removes the name (exact match) when it is held.
    void remove(std::string_view name);
    // The first name in byte order that equals want without regard to
    // ASCII case; false when none does.
    bool find(std::string_view want, std::string& found) const;
    // want itself when it is held exactly, else what find gives; one pass.
    bool find_preferring_exact(std::string_view want, std::string& found) const;

    std::size_t count() const { return m_count; }
    // The memory the names and their table take.
    std::size_t memory() const { return m_bytes.capacity() + m_slots.capacity() * sizeof(Slot); }
    std::uint64_t digest() const { return m_digest; }

  private:
    struct Slot {
        std::uint32_t start = kFree;  // where the name begins in m_bytes
        std::uint32_t folded = 0;     // hash of its upper-case form
    };
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;
    static constexpr std::uint32_t kRemoved = 0xFFFFFFFE;

    std::string_view name_at(std::uint32_t start) const;
    bool find_exact(std::string_view name, std::size_t& slot) const;
    bool find_folded(std::string_view want, std::string& found, bool exact) const;
    void place(std::uint32_t start, std::uint32_t folded);
    void rebuild(std::size_t capacity);

    std::string m_bytes;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    std::size_t m_used = 0;  // slots that are not free (names and removed marks)
    std::uint64_t m_digest = 0;
};

}  // namespace platform::detail
