#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The writing side of the engine: the rewrite protocol shared by add,
// freshen and delete (writer.cpp), and the step that turns one file into one
// entry or copies an entry unchanged (add_file.cpp).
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

#include "engine_state.h"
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

// ---- One entry (add_file.cpp) ---------------------------------------------------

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
