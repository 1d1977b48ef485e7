#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The central directory read in one piece and walked header by header, for
// the engine's operations that need each entry only once (extraction): they
// walk the bytes rather than hold a ZipDirectory of every entry.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zip/zip.h"

namespace zip::detail {

// Finds and reads the end record (the archive comment goes to its hook),
// refuses a ZIP64 archive, reads the central directory whole into bytes and
// starts a new pass of entry spans. Sets ZipError.
void LoadZipDirectory(std::vector<std::uint8_t>& bytes);

// What a walk hands on for each entry the specs select: its record, name,
// comment and extra field (as the options keep them). Answers false to end
// the walk there.
using DirectoryVisitor = std::function<bool(const ZipCentralRecord& record, std::string& name,
                                            std::vector<std::uint8_t>& comment,
                                            std::vector<std::uint8_t>& extra)>;

// Walks the loaded directory as ReadZipDirectory reads it, with the same
// checks and errors (a damaged header, sizes beyond the engine, more than
// 65535 entries selected, a ZIP64 record, no entry selected), and hands each
// selected entry to visit. Sets ZipError for what it finds; what visit does
// with it is left as visit leaves it.
void WalkZipDirectory(const std::vector<std::uint8_t>& bytes, const FileSpecList& specs,
                      const DirectoryVisitor& visit);

}  // namespace zip::detail
