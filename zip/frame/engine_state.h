#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The engine's one state. Every engine operation reads and writes this
// record; there is one archive open at a time, as the engine's callers
// expect. Field names are the engine's own names for them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive_output.h"
#include "archive_window.h"
#include "entry_spans.h"
#include "platform/files.h"
#include "record_layouts.h"
#include "zip/codecs.h"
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

using CrcRoutineProc = void (*)(std::uint32_t& crc, const std::uint8_t* buffer, std::size_t count);

struct ZipEngineState {
    platform::DosFile ArchiveFile;  // the open archive, read during a rewrite
    ArchiveOutput OutputArchive;    // the new archive of a rewrite, buffered
    std::string ArchiveName;
    std::int32_t EndRecordPosition = -1;  // just after the end signature; -1 unknown
    ArchiveWindow Window;                 // reads of ArchiveFile at offsets
    EntrySpans Spans;                     // the entries' spans taken since the directory was read
    ZipEndRecord EndRecord;
    std::vector<std::uint8_t> ArchiveComment;  // kept under option 32768
    bool NewArchive = false;
    std::uint8_t CompressionMode = 0;
    std::uint16_t MethodInUse = 0;
    std::uint16_t MethodFlags = 0;
    std::int16_t ImplodeMatchLength = 4;
    std::int16_t ImplodeRepetitions = 4;
    std::uint8_t DeflateLevel = kDefaultDeflateLevel;
    std::uint8_t TextFlag = 0;
    platform::DosFile SourceFile;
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
    // StoreFile's piece of the file, kept from one file to the next.
    std::vector<std::uint8_t> StoreChunk;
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
    // The last percentage ShowZipPercent showed, kept across entries, files
    // and operations; 101 is a value no percentage has, so the first one is
    // always shown.
    std::uint8_t LastPercentShown = 101;
};

// The one engine state, the one zip/zip.h's operations work on.
ZipEngineState& zip_state();

// The frame's operations on a given state; InitZipEngine, SetZipOption,
// ClearZipOption, IsZipOptionSet, SetZipCompressionMode,
// SetImplodeParameters and SetDeflateLevel apply them to zip_state().
void init_engine(ZipEngineState& state);
void set_option(ZipEngineState& state, std::uint16_t bits);
void clear_option(ZipEngineState& state, std::uint16_t bits);
bool option_set(const ZipEngineState& state, std::uint16_t bits);
void set_compression_mode(ZipEngineState& state, std::uint8_t mode);
void set_implode_parameters(ZipEngineState& state, std::int16_t match_length,
                            std::int16_t repetitions);
void set_deflate_level(ZipEngineState& state, std::uint8_t level);

// Resets the compression settings, as opening or creating an archive does.
void reset_compression_settings(ZipEngineState& state);

// Opening and creating an archive in a given state; OpenZipArchive and
// CreateZipArchive apply them to zip_state().
void open_archive(ZipEngineState& state, std::string_view name);
void create_archive(ZipEngineState& state, std::string_view name);
void close_archive(ZipEngineState& state);

// The console hooks (console.cpp) on a given state: its options and the
// method in use; the hooks of zip/zip.h apply them to zip_state().
void show_zip_action(const ZipEngineState& state, std::uint8_t method, std::string_view name);
bool show_zip_percent(ZipEngineState& state, std::int32_t done, std::int32_t total);
bool decide_add_or_update(const ZipEngineState& state, std::string_view file_name,
                          std::string_view entry_name, const ZipCentralRecord& entry);
void show_add_or_update(const ZipEngineState& state, std::string_view file_name, bool updating);

// Turns a DOS file-service result into the engine's error word: a failed or
// short write is the engine's write error (101), everything else passes.
std::uint16_t write_result(std::int16_t dos_result);

}  // namespace zip::detail
