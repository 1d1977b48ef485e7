#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// One entry of a rewrite (add_file.cpp): a file turned into an entry, or an
// entry of the old archive copied unchanged.

#include <cstdint>

#include "engine_state.h"
#include "zip/zip.h"

namespace zip::detail {

struct PreparedEntry;  // compress_ahead.h

// One look at the open SourceFile: what it is and its identity then, used
// by everything that asks until its entry is written.
struct SourceFileLook {
    platform::FileFacts facts;
    platform::FileIdentity identity;
};

// Looks at the open SourceFile once, into look: the look AddOneFile and the
// add's other checks use. 0 or the host's error.
// handed: what a worker made of the file when the SourceFile is the very
// handle it read (compress_ahead.h), whose attribute byte the look takes
// while the file has not changed since the worker began reading.
std::int16_t LookAtSourceFile(SourceFileLook& look, const PreparedEntry* handed = nullptr);
// Compresses SourceFile (open, at any position) into a new entry at the
// OutputArchive's position with MethodInUse; stores it when compression
// does not make it smaller; the entry's external attributes are the file's
// DOS attributes. Sets ZipError. Uses look when the caller took
// one, else looks itself. prepared: what a worker made of the SourceFile
// while the add compresses ahead of the writer (compress_ahead.h), used
// when it is what the compressor would make here; null when nothing.
void AddOneFile(ZipDirectoryEntry& entry, const SourceFileLook* look = nullptr,
                const PreparedEntry* prepared = nullptr);
// Method 0: the file copied unchanged. Sets ZipError.
void StoreFile();
// Copies count bytes of ArchiveFile from offset from on to OutputArchive.
bool CopyArchiveBytes(std::int64_t from, std::uint32_t count);
// Puts an entry of the old archive into the new one without touching its
// data. Sets ZipError.
void CopyEntryUnchanged(ZipDirectoryEntry& entry);

}  // namespace zip::detail
