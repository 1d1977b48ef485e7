#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// CRC-32 as ZIP uses it (ISO 3309 / ITU-T V.42: reflected, polynomial
// EDB88320h). Callers start the register at FFFFFFFFh and take its
// complement at the end.

#include <cstddef>
#include <cstdint>

namespace zip::detail {

// Runs count bytes of buffer through the register; count 0 changes nothing.
void UpdateCrc32(std::uint32_t& crc, const std::uint8_t* buffer, std::size_t count);

// The CRC-32 of a whole buffer (register started and complemented).
std::uint32_t crc32_of(const std::uint8_t* buffer, std::size_t count);

}  // namespace zip::detail
