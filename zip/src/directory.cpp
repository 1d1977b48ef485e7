// The archive directory in memory: the central directory read into a list
// of entries in directory order, filtered through a file spec list.

#include <cstring>
#include <new>

#include "engine_state.h"
#include "entry_spans.h"
#include "records.h"

namespace zip {

using detail::zip_state;

void InitZipDirectory(ZipDirectory& directory) {
    directory.entries.clear();
}

bool AppendDirectoryEntry(ZipDirectory& directory, const ZipCentralRecord& record,
                          std::vector<std::uint8_t> comment, std::vector<std::uint8_t> extra,
                          std::string_view name) {
    // The count of an end record has 16 bits: a 65536th entry cannot be held.
    if (directory.entries.size() >= detail::kMostEntries) return false;
    try {
        ZipDirectoryEntry entry;
        entry.record = record;
        entry.name = std::string(name);
        entry.comment = std::move(comment);
        entry.extra = std::move(extra);
        entry.selected = true;
        directory.entries.push_back(std::move(entry));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void RemoveDirectoryEntry(ZipDirectory& directory, const ZipDirectoryEntry* entry) {
    for (auto it = directory.entries.begin(); it != directory.entries.end(); ++it) {
        if (&*it == entry) {
            directory.entries.erase(it);
            return;
        }
    }
}

std::list<ZipDirectoryEntry>::iterator RemoveDirectoryEntry(
    ZipDirectory& directory, std::list<ZipDirectoryEntry>::iterator entry) {
    return directory.entries.erase(entry);
}

void FreeZipDirectory(ZipDirectory& directory) {
    directory.entries.clear();
}

namespace {

// Sizes and offsets the engine's 32-bit signed fields cannot hold are refused.
bool fits_engine(const ZipCentralRecord& record) {
    return record.compressed_size <= detail::kLargestSize &&
           record.uncompressed_size <= detail::kLargestSize &&
           record.local_header_offset <= detail::kLargestSize;
}

// ZIP64 records: the end record of a ZIP64 archive is preceded by a locator,
// and its central directory is followed by the ZIP64 end record. Their
// 64-bit fields are a format the engine does not read, so such an archive is
// unsupported rather than damaged.
constexpr std::uint8_t kZip64EndSignature[4] = {0x50, 0x4B, 0x06, 0x06};
constexpr std::uint8_t kZip64LocatorSignature[4] = {0x50, 0x4B, 0x06, 0x07};
constexpr std::int64_t kZip64LocatorSize = 20;

// True when a ZIP64 locator lies right before the end record.
bool has_zip64_locator() {
    auto& state = zip_state();
    const std::int64_t locator = state.EndRecordPosition - 4 - kZip64LocatorSize;
    if (locator < 0 || state.ArchiveFile.seek(locator) != platform::kDosOk) return false;
    std::uint8_t signature[4];
    return detail::read_exact(signature, sizeof signature) == kZipOk &&
           std::memcmp(signature, kZip64LocatorSignature, 4) == 0;
}

}  // namespace

void ReadZipDirectory(ZipDirectory& directory, const FileSpecList& specs) {
    auto& state = zip_state();
    detail::FindEndRecord();
    if (state.ZipError != kZipOk) return;

    std::vector<std::uint8_t> comment;
    state.ZipError = detail::ReadEndRecord(state.EndRecord, comment);
    if (state.ZipError != kZipOk) return;
    if (state.ArchiveCommentHook != nullptr) {
        if (state.ZipOptions & kZipShowArchiveComment) {
            state.ArchiveCommentHook(state.ArchiveName, comment.empty() ? nullptr : comment.data(),
                                     static_cast<std::uint16_t>(comment.size()));
        } else {
            state.ArchiveCommentHook(state.ArchiveName, nullptr, 0);
        }
    }
    if (state.ZipOptions & kZipKeepExtras) {
        state.ArchiveComment = std::move(comment);
    }

    if (has_zip64_locator()) {
        state.ZipError = kZipUnsupported;
        return;
    }
    // The directory is read in one piece and walked in memory.
    std::vector<std::uint8_t> bytes;
    state.ZipError = detail::ReadCentralDirectory(state.EndRecord, bytes);
    detail::entry_spans().reset(state.EndRecord.directory_offset);
    detail::ByteCursor cursor(bytes.data(), bytes.size());
    // Each header taken moves forward by at least its 46 bytes, so the loop
    // ends within the bytes whatever the directory says.
    bool complete = false;
    while (state.ZipError == kZipOk && !complete) {
        const std::uint8_t* signature = cursor.take(4);
        if (signature == nullptr) {
            state.ZipError = kZipReadError;
            break;
        }
        if (std::memcmp(signature, detail::kCentralSignature.data(), 4) == 0) {
            ZipCentralRecord record;
            std::string name;
            std::vector<std::uint8_t> entry_comment;
            std::vector<std::uint8_t> extra;
            state.ZipError =
                detail::TakeCentralHeader(cursor, record, name, entry_comment, extra);
            if (state.ZipError != kZipOk) break;
            if (!fits_engine(record)) {
                state.ZipError = kZipTooLarge;
                break;
            }
            if (MatchFileSpecs(name, specs)) {
                if (directory.entries.size() >= detail::kMostEntries) {
                    state.ZipError = kZipTooLarge;
                } else if (!AppendDirectoryEntry(directory, record, std::move(entry_comment),
                                                 std::move(extra), name)) {
                    state.ZipError = kZipNoMemory;
                }
            }
        } else if (std::memcmp(signature, detail::kEndSignature.data(), 4) == 0) {
            complete = true;
        } else if (std::memcmp(signature, kZip64EndSignature, 4) == 0) {
            state.ZipError = kZipUnsupported;
        } else {
            state.ZipError = kZipBadRecord;
        }
    }
    if (state.ZipError == kZipOk && directory.entries.empty()) state.ZipError = kZipEmptyDirectory;
}

}  // namespace zip
