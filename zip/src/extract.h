#pragma once
// Internal header of the ZIP engine; not part of its public interface.

#include <cstdint>
#include <string>
#include <string_view>

#include "zip/zip.h"

namespace zip::detail {

// The path under which an entry is written: its file name alone, or under
// option 1 its stored directories made relative (no drive, no leading
// separator, no "." or ".." parts). A name ending in a separator (a
// directory entry) keeps that separator.
std::string MakeTargetPath(std::string_view name);

// Extracts one entry to target; sets ZipError.
void ExtractEntry(const ZipCentralRecord& record, std::string_view target);

// Extracts one entry the walk of the directory selected, with the hooks:
// false when extraction ends there (an error no hook let pass).
bool ExtractListedEntry(const ZipCentralRecord& record, std::string_view name);

// Decodes one entry of the open archive without writing it anywhere and
// checks its size and CRC-32: 0, or the code extraction would give.
// computed_crc receives the CRC-32 of the data decoded.
std::uint16_t test_entry(const ZipCentralRecord& record, std::uint32_t& computed_crc);

}  // namespace zip::detail
