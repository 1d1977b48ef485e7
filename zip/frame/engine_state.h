#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The engine's one state. Every engine operation reads and writes this
// record; there is one archive open at a time, as the engine's callers
// expect. Field names are the engine's own names for them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive_output.h"
#include "archive_window.h"
#include "platform/files.h"
#include "record_layouts.h"
#include "zip/crc32.h"
#include "zip/zip.h"

namespace zip::detail {

inline constexpr std::size_t kInputBufferSize = 4096;
// Decoded bytes are reported to the progress hook in steps of 8193 bytes and
// written to the file eight steps at a time: a large file then takes few
// write calls while the progress lines stay as fine as before.
inline constexpr std::size_t kOutputStep = 8193;
inline constexpr std::size_t kOutputBufferSize = 8 * kOutputStep;

// Sizes and offsets are held in 32-bit signed fields: anything at or beyond
// 2 GiB is refused where it is read, never wrapped.
inline constexpr std::uint32_t kLargestSize = 0x7FFFFFFF;
inline constexpr std::size_t kMostEntries = 65535;

struct PreparedEntry;

using CrcRoutineProc = void (*)(std::uint32_t& crc, const std::uint8_t* buffer, std::size_t count);

struct ZipEngineState {
    platform::DosFile ArchiveFile;  // the open archive, read during a rewrite
    ArchiveOutput OutputArchive;    // the new archive of a rewrite, buffered
    std::string ArchiveName;
    std::int32_t EndRecordPosition = -1;  // just after the end signature; -1 unknown
    ArchiveWindow Window;                 // reads of ArchiveFile at offsets
    ZipEndRecord EndRecord;
    std::vector<std::uint8_t> ArchiveComment;  // kept under option 32768
    bool NewArchive = false;
    bool FreshenMode = false;
    // While freshening: only entries these specs match are compared with
    // their files; null for every entry.
    const FileSpecList* FreshenOnly = nullptr;
    std::uint8_t CompressionMode = 0;
    std::uint16_t MethodInUse = 0;
    std::uint16_t MethodFlags = 0;
    std::int16_t ImplodeMatchLength = 4;
    std::int16_t ImplodeRepetitions = 4;
    std::uint8_t DeflateLevel = 5;
    std::uint8_t TextFlag = 0;
    platform::DosFile SourceFile;
    std::uint8_t SourceAttributes = 0;  // the SourceFile's DOS attributes, as AddOneFile read them
    std::int32_t SourceSize = 0;
    std::int32_t SourceRead = 0;
    std::int32_t EntryWritten = 0;
    bool ReportProgress = false;
    ZipCentralRecord CurrentEntry;
    platform::DosFile OutputFile;

    // Buffered input and output (buffered_io.h). The buffers belong to the
    // operation that allocates them (EntryBuffers) and are empty otherwise.
    std::unique_ptr<std::uint8_t[]> InputBuffer;
    std::unique_ptr<std::uint8_t[]> OutputBuffer;
    std::uint16_t InputIndex = kInputBufferSize + 1;  // 1-based next byte
    std::uint16_t InputCount = 0;
    std::int32_t InputRemaining = 0;
    std::int64_t InputPosition = 0;  // where the entry's next compressed byte lies
    bool InputExhausted = false;
    std::uint32_t OutputCount = 0;
    std::int32_t OutputTotal = 0;
    std::uint32_t RunningCrc = 0xFFFFFFFF;
    // While NotingStoredCrc: CRC-32 register over the entry's compressed
    // bytes as they are read for decoding (NoteStoredCrcs).
    bool NotingStoredCrc = false;
    std::uint32_t StoredCrc = 0xFFFFFFFF;
    // While NotingSourceIdentity: the SourceFile's identity as AddOneFile
    // found it, older than any byte of it that went into the entry
    // (NoteSourceIdentities).
    bool NotingSourceIdentity = false;
    bool SourceIdentityTaken = false;
    platform::FileIdentity SourceIdentity;
    CrcRoutineProc CrcRoutine = &UpdateCrc32;
    // The one look at the SourceFile (LookAtSourceFile), taken once it is
    // open and used by everything that asks what it is until AddOneFile
    // ends; SourceLooked is false while there is none.
    bool SourceLooked = false;
    platform::FileFacts SourceFacts;
    platform::FileIdentity SourceLook;
    // While an add compresses files ahead of the writer (compress_ahead.h):
    // what a worker made of the SourceFile; null when nothing.
    PreparedEntry* Prepared = nullptr;

    SelectEntryHookProc SelectEntryHook = nullptr;
    ArchiveCommentHookProc ArchiveCommentHook = nullptr;
    ZipActionHookProc ZipActionHook = nullptr;
    AfterExtractHookProc AfterExtractHook = nullptr;
    ZipProgressHookProc ZipProgressHook = nullptr;
    ShouldUpdateHookProc ShouldUpdateHook = nullptr;
    AfterAddHookProc AfterAddHook = nullptr;
    EntryCommentHookProc EntryCommentHook = nullptr;

    std::uint16_t ZipError = 0;
    std::string ErrorName;  // the file or entry ZipError concerns, or empty
    // The last directory reading refused a ZIP64 archive or entry.
    bool Zip64Refused = false;
    std::uint16_t ZipOptions = kZipStripParent;
    std::uint16_t OptionLockMask = 0;
};

// The one engine state.
ZipEngineState& zip_state();

// Resets the compression settings, as opening or creating an archive does.
void reset_compression_settings();

// Turns a DOS file-service result into the engine's error word: a failed or
// short write is the engine's write error (101), everything else passes.
std::uint16_t write_result(std::int16_t dos_result);

}  // namespace zip::detail
