#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The central directory walked header by header, read from the archive in
// pieces as the walk goes, for the engine's operations that need each entry
// only once (extraction, and the test driver's listing and test): they walk
// the directory, as often as they need, rather than hold a ZipDirectory of
// every entry or the directory's bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zip/zip.h"

namespace zip::detail {

// Finds and reads the end record (the archive comment goes to its hook),
// refuses a ZIP64 archive and a directory said to start past the end
// record, and starts a new pass of entry spans. Sets ZipError.
void LocateZipDirectory();

// What a walk hands on for each entry the specs select: its record, name,
// comment and extra field (as the options keep them). Answers false to end
// the walk there.
using DirectoryVisitor = std::function<bool(const ZipCentralRecord& record, std::string& name,
                                            std::vector<std::uint8_t>& comment,
                                            std::vector<std::uint8_t>& extra)>;

// Walks the located directory as ReadZipDirectory reads it, with the same
// checks and errors (a damaged header, sizes beyond the engine, more than
// 65535 entries selected, a ZIP64 record, no entry selected), and hands each
// selected entry to visit. Sets ZipError for what it finds; what visit does
// with it is left as visit leaves it.
// A read error of the archive ends the walk with that error.
void WalkZipDirectory(const FileSpecList& specs, const DirectoryVisitor& visit);

}  // namespace zip::detail
