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

}  // namespace zip::detail
