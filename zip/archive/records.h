#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The three ZIP records (record_layouts.h) as the engine reads and writes
// them. The readers below work on the engine's ArchiveFile at its current
// position and answer a 16-bit error code; a read that gets fewer bytes
// than asked is a read error (100).

#include <cstdint>
#include <string>
#include <vector>

#include "archive_window.h"
#include "record_layouts.h"
#include "zip/zip.h"

namespace zip::detail {

struct ZipEngineState;

ZipCentralRecord central_record_from_bytes(const std::uint8_t* bytes);
void central_record_to_bytes(const ZipCentralRecord& record, std::uint8_t* bytes);
ZipLocalHeader local_header_from_bytes(const std::uint8_t* bytes);
// Bytes 2 to 27 of a central record are the local header: the writer copies them.
void local_header_bytes_of(const ZipCentralRecord& record, std::uint8_t* bytes);
ZipEndRecord end_record_from_bytes(const std::uint8_t* bytes);
void end_record_to_bytes(const ZipEndRecord& record, std::uint8_t* bytes);

// ---- Untrusted bytes ------------------------------------------------------------------

// A cursor over bytes read from an archive. Every record the engine parses
// from memory is taken through it, and take() is the one bounds check:
// what asks for more bytes than remain gets null, and so does every take
// after it, as a read past the end of the file would fail.
class ByteCursor {
  public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // The next count bytes, or null when fewer remain.
    const std::uint8_t* take(std::size_t count) {
        if (count > m_size - m_pos) {
            m_pos = m_size;
            m_overrun = true;
            return nullptr;
        }
        if (m_overrun) return nullptr;
        const std::uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }
    // Passes over count bytes, as a seek does: passing the end is no error
    // in itself, but every take after it fails.
    void skip(std::size_t count) {
        if (count > m_size - m_pos) {
            m_pos = m_size;
            m_overrun = count != 0;
            return;
        }
        m_pos += count;
    }
    std::size_t offset() const { return m_pos; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_overrun = false;
};

// Takes a central header (after its signature) with its name, and its extra
// field and comment as the options ask (otherwise passed over); 100 when
// the bytes end inside what must be read.
std::uint16_t TakeCentralHeader(ByteCursor& cursor, ZipCentralRecord& record, std::string& name,
                                std::vector<std::uint8_t>& comment,
                                std::vector<std::uint8_t>& extra);

// ---- Reads of the archive at an offset ------------------------------------------------

// Reads the local header at offset (signature, fixed part and name must be
// there) and answers where the entry's data starts: through the engine's
// window, or through a window of a thread's own.
std::uint16_t LocateEntryData(std::uint32_t local_header_offset, std::int64_t& data_start);
std::uint16_t LocateEntryData(ArchiveWindow& window, std::uint32_t local_header_offset,
                              std::int64_t& data_start);

// ---- Readers on the engine's ArchiveFile -------------------------------------------

// Reads exactly count bytes; a short read is 100.
std::uint16_t read_exact(void* buffer, std::size_t count);
std::uint16_t ReadHeapBlock(std::vector<std::uint8_t>& block, std::uint16_t length);
std::uint16_t ReadEndRecord(ZipEndRecord& record, std::vector<std::uint8_t>& comment);
// Positions the state's ArchiveFile just after the end signature, found
// once per opening (EndRecordPosition); sets its last error.
void FindEndRecord(ZipEngineState& state);
// The archive file was opened again: its end record is to be found anew and
// nothing read from it before is kept.
void ArchiveReopened(ZipEngineState& state);

}  // namespace zip::detail
