#pragma once
// CRC-32 as ZIP uses it (ISO 3309 / ITU-T V.42: reflected, polynomial
// EDB88320h): the check value every entry carries. The engine takes it of
// the data it writes and extracts; the test driver takes it of a file on
// disk to tell whether the file holds an entry's data.
//
// These and the declarations of zip/codecs.h and zip/entry_walk.h are the
// engine's own parts, below the operations of zip/zip.h: the engine's frame
// calls them, and so do its test driver, tests and benchmarks. Of the
// programs, only the CRC-32 is used beyond zip/zip.h: the launcher's update
// mode and the archivers' attribute lists take their check values with it,
// so that one table serves every comparison. The parts keep the engine's
// namespace for them, zip::detail.

#include <cstddef>
#include <cstdint>

namespace zip::detail {

// Runs count bytes of buffer through the register; count 0 changes nothing.
// Callers start the register at FFFFFFFFh and take its complement at the end.
void UpdateCrc32(std::uint32_t& crc, const std::uint8_t* buffer, std::size_t count);

// The CRC-32 of a whole buffer (register started and complemented).
std::uint32_t crc32_of(const std::uint8_t* buffer, std::size_t count);

}  // namespace zip::detail
