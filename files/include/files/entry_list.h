#pragma once
// EntryList: an ordered list of text lines (file masks or command lines) of
// up to 255 characters each, one per repeated key line of an information
// file, kept in file order. It starts with room for 30 lines and grows without
// a fixed limit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace files {

class EntryList {
  public:
    static constexpr std::size_t kMaxLineLength = 255;
    static constexpr std::size_t kInitialLines = 30;

    EntryList();

    // Appends a line (cut to 255 characters). Returns the new line's position
    // counting from 1, or 0 when no memory could be had for it.
    std::int32_t add(std::string_view line);
    std::int32_t count() const { return static_cast<std::int32_t>(m_lines.size()); }
    // The line at position 1..count(); empty for a position outside the list.
    const std::string& line(std::int32_t position) const;
    // Empties the list (it keeps its room).
    void clear() { m_lines.clear(); }

    bool operator==(const EntryList& other) const = default;

  private:
    std::vector<std::string> m_lines;
};

}  // namespace files
