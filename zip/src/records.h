#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The three ZIP records (PKWARE's application note, version 2.0 level) as
// the engine reads and writes them, all numbers little-endian:
//
//   local header    "PK" 3 4, 26 bytes (ZipLocalHeader), name, extra, data
//   central header  "PK" 1 2, 42 bytes (ZipCentralRecord), name, extra, comment
//   end record      "PK" 5 6, 18 bytes (ZipEndRecord), archive comment
//
// The readers below work on the engine's ArchiveFile at its current
// position and answer a 16-bit error code; a read that gets fewer bytes
// than asked is a read error (100).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "zip/zip.h"

namespace zip::detail {

struct ZipEngineState;

inline constexpr std::array<std::uint8_t, 4> kLocalSignature = {0x50, 0x4B, 0x03, 0x04};
inline constexpr std::array<std::uint8_t, 4> kCentralSignature = {0x50, 0x4B, 0x01, 0x02};
inline constexpr std::array<std::uint8_t, 4> kEndSignature = {0x50, 0x4B, 0x05, 0x06};
// The optional signature of a data descriptor (CRC-32, compressed and
// uncompressed size after the data of an entry with flag bit 3).
inline constexpr std::array<std::uint8_t, 4> kDescriptorSignature = {0x50, 0x4B, 0x07, 0x08};

inline constexpr std::size_t kCentralRecordSize = 42;
inline constexpr std::size_t kLocalHeaderSize = 26;
inline constexpr std::size_t kEndRecordSize = 18;
// Signature plus fixed part of a local header: where its name begins.
inline constexpr std::uint32_t kLocalHeaderFixed = 30;
// Signature plus fixed part of a central header.
inline constexpr std::uint32_t kCentralHeaderFixed = 46;

inline std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 26 bytes of a local header after its signature.
struct ZipLocalHeader {
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint16_t name_length = 0;
    std::uint16_t extra_length = 0;
};

// The 18 bytes of the end-of-central-directory record after its signature.
struct ZipEndRecord {
    std::uint16_t disk_number = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t entries_on_disk = 0;
    std::uint16_t entries_total = 0;
    std::uint32_t directory_size = 0;
    std::uint32_t directory_offset = 0;
    std::uint16_t comment_length = 0;
};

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

// Reads the local header at offset (signature, fixed part and name must be
// there) and answers where the entry's data starts: through the engine's
// window, or through a window of a thread's own.
std::uint16_t LocateEntryData(std::uint32_t local_header_offset, std::int64_t& data_start);
std::uint16_t LocateEntryData(ArchiveWindow& window, std::uint32_t local_header_offset,
                              std::int64_t& data_start);

// ---- Readers on the engine's ArchiveFile -------------------------------------------

// Reads exactly count bytes; a short read is 100.
std::uint16_t read_exact(void* buffer, std::size_t count);
std::uint16_t SeekRelative(std::int32_t distance);
// Reads a name of the given length, whole.
std::uint16_t ReadEntryName(std::uint16_t length, std::string& name);
std::uint16_t ReadHeapBlock(std::vector<std::uint8_t>& block, std::uint16_t length);
std::uint16_t ReadEndRecord(ZipEndRecord& record, std::vector<std::uint8_t>& comment);
// Positions the state's ArchiveFile just after the end signature, found
// once per opening (EndRecordPosition); sets its last error.
void FindEndRecord(ZipEngineState& state);
// The archive file was opened again: its end record is to be found anew and
// nothing read from it before is kept.
void ArchiveReopened(ZipEngineState& state);

}  // namespace zip::detail
