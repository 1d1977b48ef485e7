#pragma once
// The internal ZIP engine: one engine-wide state and plain operations on it.
//
// Calling order: InitZipEngine once; OpenZipArchive (CreateZipArchive when
// packing and the open fails); the hook setters and, for adding, the
// compression settings (open and create reset them); one operation;
// GetZipError; CloseZipArchive. Every operation reports through the last
// error word (0 = success, an engine code of zip/errors.h, or a DOS or I/O
// code passed through); none throws or stops the program.
//
// Names are DOS path texts resolved by the platform's drive map. Entry names
// are kept whole (up to 255 bytes and beyond) and keep their case; file
// specs match them without regard to case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip/errors.h"

namespace platform {
struct FileIdentity;
}

namespace zip {

// ---- Records --------------------------------------------------------------

// The 42 bytes of a central-directory header after its signature, in file
// order. Bytes 2 to 27 have the layout of a local header.
struct ZipCentralRecord {
    std::uint16_t version_made_by = 0;  // low byte version x 10, high byte host (0 MS-DOS)
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;   // bit 0 encrypted; bits 1-2 method options
    std::uint16_t method = 0;  // 0 stored, 1 shrunk, 2-5 reduced, 6 imploded, 8 deflated
    std::uint16_t time = 0;    // DOS packed time
    std::uint16_t date = 0;    // DOS packed date
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint16_t name_length = 0;
    std::uint16_t extra_length = 0;
    std::uint16_t comment_length = 0;
    std::uint16_t disk_number = 0;
    std::uint16_t internal_attributes = 0;  // bit 0: text
    std::uint32_t external_attributes = 0;  // DOS attribute byte in the low bits
    std::uint32_t local_header_offset = 0;
};

// ---- Options ----------------------------------------------------------------

enum ZipOptionBits : std::uint16_t {
    kZipKeepDirectories = 1,     // extraction keeps stored directories and creates them
    kZipShowArchiveComment = 2,  // the archive comment goes to the ArchiveCommentHook
    kZipReadComments = 4,        // ReadZipDirectory keeps entry comments
    kZipNamesWithoutPath = 8,    // adding stores file names without directories
    kZipUpdateDisplay = 256,     // console hooks report adding and updating
    kZipDeleteDisplay = 512,     // console hooks report deleting
    kZipStripDrive = 1024,       // adding strips a leading drive from stored names
    kZipStripParent = 2048,      // adding strips a leading ".." from stored names
    kZipKeepExtras = 32768,      // ReadZipDirectory keeps extra fields and the archive comment
};

// ---- Hooks ------------------------------------------------------------------

using SelectEntryHookProc = bool (*)(const ZipCentralRecord& entry, std::string_view target_path);
using ArchiveCommentHookProc = void (*)(std::string_view archive_name, const std::uint8_t* comment,
                                        std::uint16_t comment_length);
using ZipActionHookProc = void (*)(std::uint8_t method, std::string_view name);
using AfterExtractHookProc = bool (*)(const ZipCentralRecord& entry, std::string_view name,
                                      std::uint16_t error);
using ZipProgressHookProc = bool (*)(std::int32_t done, std::int32_t total);
using ShouldUpdateHookProc = bool (*)(std::string_view file_name, std::string_view entry_name,
                                      const ZipCentralRecord& entry);
using AfterAddHookProc = bool (*)(const ZipCentralRecord& entry, std::string_view name,
                                  std::uint16_t error);
// Answers true to take `comment` (empty: none) as the new entry's comment.
using EntryCommentHookProc = bool (*)(const ZipCentralRecord& entry, std::string_view name,
                                      std::vector<std::uint8_t>& comment);

// ---- Frame --------------------------------------------------------------------

void InitZipEngine();
[[nodiscard]] std::uint16_t GetZipError();
// The file or entry the last error concerns, as the engine named it (a file
// that cannot be added, an entry's target that cannot be written); empty
// when the error names none. Valid until the next operation.
std::string_view GetZipErrorName();
// True when the last reading of an archive's directory refused it
// (kZipUnsupported) because it is a ZIP64 archive or holds a ZIP64 entry,
// rather than for a method or version. Valid until the next reading.
bool ZipRefusedAsZip64();
void SetZipOption(std::uint16_t bits);
void ClearZipOption(std::uint16_t bits);
bool IsZipOptionSet(std::uint16_t bits);

void SetSelectEntryHook(SelectEntryHookProc hook);
void SetArchiveCommentHook(ArchiveCommentHookProc hook);
void SetZipActionHook(ZipActionHookProc hook);
void SetAfterExtractHook(AfterExtractHookProc hook);
void SetZipProgressHook(ZipProgressHookProc hook);
void SetShouldUpdateHook(ShouldUpdateHookProc hook);
void SetAfterAddHook(AfterAddHookProc hook);

// Method choice when files are added: 0 and 4 deflate, 1 store, 2 shrink,
// 3 implode; any other value keeps the method last used.
void SetZipCompressionMode(std::uint8_t mode);
void SetImplodeParameters(std::int16_t match_length, std::int16_t repetitions);
void SetDeflateLevel(std::uint8_t level);

// ---- File specs ------------------------------------------------------------

// One pattern or plain name, split as DOS splits a path. A pattern part that
// is "open" matches any rest after its characters (a "*" was typed, or the
// part was left empty); "?" matches any one character or none at the end.
struct FileSpec {
    std::string text;       // the text as given ("/" made "\"), case kept
    std::string directory;  // up to and including the last "\" or ":"; empty = any
    std::string name;
    bool name_open = false;
    std::string extension;  // without its dot
    bool extension_open = false;
};

// An empty list stands for every name.
struct FileSpecList {
    std::vector<FileSpec> specs;
};

void InitFileSpecList(FileSpecList& list);
bool AddFileSpec(std::string_view text, FileSpecList& list);
bool AddPlainFileSpec(std::string_view text, FileSpecList& list);
bool MatchFileSpecs(std::string_view name, const FileSpecList& list);
void FreeFileSpecList(FileSpecList& list);
// Appends one plain file spec per file on disk that each pattern
// of source matches (sets the last error: 2 when one matches nothing).
void ExpandFileSpecs(const FileSpecList& source, FileSpecList& target);
std::uint8_t PercentOf(std::int32_t part, std::int32_t whole);

// ---- Archives -----------------------------------------------------------------

void OpenZipArchive(std::string_view name);
void CreateZipArchive(std::string_view name);
// CreateZipArchive under a fresh work name (eight hexadecimal digits and
// ".!!!") in directory (empty, or ending in "\" or ":"), a name drawn again
// while it is taken; returns the name (after a failure, the last one tried).
std::string CreateZipWorkArchive(std::string_view directory);
void CloseZipArchive();

// ---- Directory in memory --------------------------------------------------------

struct ZipDirectoryEntry {
    ZipCentralRecord record;
    std::string name;                   // stored name as read ("/" separators), whole
    std::vector<std::uint8_t> comment;  // empty when not read
    std::vector<std::uint8_t> extra;    // empty when not read
    bool selected = true;
};

// The entries lie in one block, without a node of the heap each: a
// reference to an entry stays valid only until the next one is appended.
struct ZipDirectory {
    std::vector<ZipDirectoryEntry> entries;  // directory order
    std::uint16_t count() const { return static_cast<std::uint16_t>(entries.size()); }
};

void InitZipDirectory(ZipDirectory& directory);
// False when the entry cannot be held (no memory, or 65535 entries already).
bool AppendDirectoryEntry(ZipDirectory& directory, const ZipCentralRecord& record,
                          std::vector<std::uint8_t> comment, std::vector<std::uint8_t> extra,
                          std::string_view name);
// Unlinks and releases the entry when it is in the directory.
void RemoveDirectoryEntry(ZipDirectory& directory, const ZipDirectoryEntry* entry);
std::vector<ZipDirectoryEntry>::iterator RemoveDirectoryEntry(
    ZipDirectory& directory, std::vector<ZipDirectoryEntry>::iterator entry);
void ReadZipDirectory(ZipDirectory& directory, const FileSpecList& specs);
void FreeZipDirectory(ZipDirectory& directory);

// ---- Operations ---------------------------------------------------------------------

void ExtractZipEntries(const FileSpecList& specs);
void AddToZipArchive(const FileSpecList& specs);
void FreshenZipArchive();
// FreshenZipArchive for the entries specs match (an empty list matches
// every entry); every other entry is copied as it is, its file not looked at.
void FreshenZipEntries(const FileSpecList& specs);
void DeleteZipEntries(const FileSpecList& specs);
// Decodes one entry of the open archive (a record as ReadZipDirectory gave
// it) without writing it anywhere and checks its size and CRC-32; the
// result, also left in the last error, is 0 or the code extraction would give.
[[nodiscard]] std::uint16_t TestZipEntry(const ZipCentralRecord& entry);
// While on, the extraction takes the CRC-32 of each entry's stored
// (compressed) bytes as it reads them for decoding; LastEntryStoredCrc gives
// it after the entry (in the after-extract hook): false unless every one of
// them was read. Off when an archive is opened or created.
void NoteStoredCrcs(bool on);
bool LastEntryStoredCrc(std::uint32_t& crc);
// Answers whether an entry with these fields and this CRC-32 of its stored
// bytes is known to decode soundly (the same bytes were decoded before).
using KnownStoredBytesProc = bool (*)(const ZipCentralRecord& entry, std::uint32_t stored_crc);
// While on, adding takes each file's identity before it reads the file;
// LastAddedFileIdentity gives it after the file (in the after-add hook):
// false when none was taken. Off when an archive is opened or created.
void NoteSourceIdentities(bool on);
bool LastAddedFileIdentity(platform::FileIdentity& identity);
// TestZipEntry, except that an entry whose stored bytes known recognises is
// taken as sound without being decoded (its span still taken, so entries
// that overlap are refused all the same).
[[nodiscard]] std::uint16_t TestZipEntryUnlessKnown(const ZipCentralRecord& entry,
                                                    KnownStoredBytesProc known);

// ---- Console hooks: one line per entry, on standard output when it is a terminal,
// else whole lines on standard error ---------------------------------------------

void ShowZipAction(std::uint8_t method, std::string_view name);
bool ShowExtractResult(const ZipCentralRecord& entry, std::string_view name, std::uint16_t error);
void ShowArchiveSearch(std::string_view archive_name, const std::uint8_t* comment,
                       std::uint16_t comment_length);
bool ShowZipPercent(std::int32_t done, std::int32_t total);
bool ShowAddResult(const ZipCentralRecord& entry, std::string_view name, std::uint16_t error);
bool DecideAddOrUpdate(std::string_view file_name, std::string_view entry_name,
                       const ZipCentralRecord& entry);
// The start of an accepted file's line as DecideAddOrUpdate writes it ("  Adding: "
// or "Updating: ", the file's name in 12 columns, the word of the method in use),
// for a should-update hook that accepts a file on grounds of its own.
void ShowAddOrUpdate(std::string_view file_name, bool updating);

}  // namespace zip
