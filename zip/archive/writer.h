#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The writing side of the engine: the rewrite protocol shared by add,
// freshen and delete (writer.cpp). The step that turns one file into one
// entry or copies an entry unchanged is add_file.h.
//
// A rewrite never edits the archive in place:
//
//   BackUpArchive   refuses a read-only archive (5); keeps the archive open
//                   for reading as ArchiveFile and creates the new archive
//                   under a fresh temporary name in the same directory as
//                   OutputArchive
//   ...             entries written, then WriteCentralDirectory
//   CommitRewrite   new archive forced to the disk, closed and renamed over
//                   the archive in one step, then reopened as ArchiveFile
//   RestoreArchive  (on any error) the temporary file deleted; the archive,
//                   never touched, is closed (an empty one that this run
//                   created is removed)
//
// Every write of the archive goes through WriteArchiveBlock, which refuses
// to pass 2 GiB (kZipTooLarge) rather than let an offset wrap.

#include <cstdint>
#include <string>
#include <string_view>

#include "zip/zip.h"

namespace zip::detail {

struct PreparedEntry;

// ---- Rewrite protocol and archive writer (writer.cpp) -------------------------

// One rewrite of the archive, from BackUpArchive to CommitRewrite or
// RestoreArchive.
struct Rewrite {
    std::string temporary;  // the new archive's name while it is written; empty when none
};

void BackUpArchive(Rewrite& rewrite);
void CommitRewrite(Rewrite& rewrite);
void RestoreArchive(Rewrite& rewrite);

// Writes count bytes at the OutputArchive's position; sets ZipError (101 for
// a failed write) and adds the bytes to EntryWritten. True on success.
bool WriteArchiveBlock(const std::uint8_t* data, std::size_t count);

// Applies options 2048 (leading "..") and 1024 (leading drive).
std::string NormaliseStoredName(std::string_view name);
std::string ToStoredSeparators(std::string_view name);
std::string ToDiskSeparators(std::string_view name);

// The central directory of the new archive and the end record.
void WriteCentralDirectory(ZipDirectory& directory);

// The text test: none of the first 100 bytes above 7Fh (empty data is text).
bool LooksLikeText(const std::uint8_t* data, std::size_t count);


}  // namespace zip::detail
