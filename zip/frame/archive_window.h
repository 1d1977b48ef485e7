#pragma once
// Internal header of the ZIP engine; not part of its public interface.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/files.h"

namespace zip::detail {

// Reads of a file at given offsets through one buffer, so that the local
// headers and data of neighbouring entries come in one read of the file;
// the file position is never moved. The engine's own (made without a file)
// reads whatever the ArchiveFile holds and is emptied whenever the archive
// is opened again (forget); a thread that decodes entries beside the engine
// has one of its own on that file.
class ArchiveWindow {
  public:
    static constexpr std::size_t kSize = 128 * 1024;
    ArchiveWindow() = default;
    explicit ArchiveWindow(const platform::DosFile& file) : m_file(&file) {}
    // The bytes [offset, offset + count) (count at most kSize) in memory:
    // data points at them and got says how many the file holds (fewer only
    // at its end).
    std::uint16_t view(std::int64_t offset, std::size_t count, const std::uint8_t*& data,
                       std::size_t& got);
    // Copies up to count bytes at offset to buffer (fewer only at the end).
    std::uint16_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t count,
                       std::size_t& got);
    void forget() { m_size = 0; }

  private:
    std::uint16_t fill(std::int64_t offset);
    const platform::DosFile& file() const;
    const platform::DosFile* m_file = nullptr;  // null: the engine's ArchiveFile
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::int64_t m_start = 0;
    std::size_t m_size = 0;
};

}  // namespace zip::detail
