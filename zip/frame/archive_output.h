#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The new archive of a rewrite, written through a buffer. Adding a file
// writes its local header after its data (the header's sizes and CRC are
// known only then), so the writer moves back and forth: room for the
// header, the data, back to the header, on to the end. Done on the file
// itself that is three seeks and two writes per entry, which for small files
// costs more than the compression. Here the bytes gather in memory and reach
// the file in large writes: a seek is only a new position, a write at a
// position inside the pending bytes patches them, and a write past their end
// (the room left for a header) is filled with zeros in memory. Only a
// position outside the pending range (the header of an entry larger than the
// buffer) sends the pending bytes to the file first.
//
// Variables and invariants:
//   m_base      file offset of m_pending[0]
//   m_pending   bytes not yet in the file; they belong at m_base onwards
//   m_pos       the logical position: where the next write goes
//   m_file_end  how far the file itself reaches (what flushes wrote)
//   m_error     0, or the failure of a flush; it sticks: the pending bytes
//               are lost with it, so every later write, seek, commit and
//               close answers it, and the archive is never committed.

#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace zip::detail {

class ArchiveOutput {
  public:
    static constexpr std::size_t kCapacity = 256 * 1024;

    ArchiveOutput() = default;
    ArchiveOutput(ArchiveOutput&&) = default;
    ArchiveOutput& operator=(ArchiveOutput&&) = default;

    // Takes over a new, empty file open for writing.
    void attach(platform::DosFile file);
    bool is_open() const { return m_file.is_open(); }
    // What the file is (its device and inode tell it from every other).
    std::int16_t identity(platform::FileIdentity& identity) const {
        return m_file.identity(identity);
    }

    // The DosFile calls, with the same results.
    std::int16_t write(const void* data, std::size_t size);
    std::int16_t seek(std::int64_t offset);
    std::int64_t position() const { return m_file.is_open() ? m_pos : -1; }
    // Cuts the archive at the position: nothing written beyond it remains.
    std::int16_t truncate_here();
    // Everything written reaches the disk.
    std::int16_t commit();
    // Writes what is pending and closes the file.
    std::int16_t close();
    // Closes the file without writing what is pending (the file is about to
    // be deleted).
    void discard();

  private:
    std::int16_t flush();
    std::int64_t pending_end() const {
        return m_base + static_cast<std::int64_t>(m_pending.size());
    }

    platform::DosFile m_file;
    std::vector<std::uint8_t> m_pending;
    std::int64_t m_base = 0;
    std::int64_t m_pos = 0;
    std::int64_t m_file_end = 0;
    std::int16_t m_error = 0;
};

}  // namespace zip::detail
