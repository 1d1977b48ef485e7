#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The three ZIP records (PKWARE's application note, version 2.0 level) as
// the engine holds them, all numbers little-endian:
//
//   local header    "PK" 3 4, 26 bytes (ZipLocalHeader), name, extra, data
//   central header  "PK" 1 2, 42 bytes (ZipCentralRecord), name, extra, comment
//   end record      "PK" 5 6, 18 bytes (ZipEndRecord), archive comment
//
// The engine's state keeps the end record of the open archive; the records
// are read and written in records.h.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zip::detail {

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

}  // namespace zip::detail
