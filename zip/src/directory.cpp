// The archive directory in memory: the central directory read into a list
// of entries in directory order, filtered through a file spec list.

#include <cstring>
#include <new>

#include "engine_state.h"
#include "entry_spans.h"
#include "directory_walk.h"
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

namespace detail {

void LoadZipDirectory(std::vector<std::uint8_t>& bytes) {
    auto& state = zip_state();
    bytes.clear();
    FindEndRecord();
    if (state.ZipError != kZipOk) return;

    std::vector<std::uint8_t> comment;
    state.ZipError = ReadEndRecord(state.EndRecord, comment);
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
    state.ZipError = ReadCentralDirectory(state.EndRecord, bytes);
    entry_spans().reset(state.EndRecord.directory_offset);
}

void WalkZipDirectory(const std::vector<std::uint8_t>& bytes, const FileSpecList& specs,
                      const DirectoryVisitor& visit) {
    auto& state = zip_state();
    ByteCursor cursor(bytes.data(), bytes.size());
    // One record, name, comment and extra serve every header in turn.
    ZipCentralRecord record;
    std::string name;
    std::vector<std::uint8_t> comment;
    std::vector<std::uint8_t> extra;
    std::size_t selected = 0;
    // Each header taken moves forward by at least its 46 bytes, so the loop
    // ends within the bytes whatever the directory says.
    for (;;) {
        const std::uint8_t* signature = cursor.take(4);
        if (signature == nullptr) {
            state.ZipError = kZipReadError;
            return;
        }
        if (std::memcmp(signature, kCentralSignature.data(), 4) == 0) {
            const std::uint16_t rc = TakeCentralHeader(cursor, record, name, comment, extra);
            if (rc != kZipOk) {
                state.ZipError = rc;
                return;
            }
            if (!fits_engine(record)) {
                state.ZipError = kZipTooLarge;
                return;
            }
            if (MatchFileSpecs(name, specs)) {
                // The count of an end record has 16 bits.
                if (selected >= kMostEntries) {
                    state.ZipError = kZipTooLarge;
                    return;
                }
                ++selected;
                if (!visit(record, name, comment, extra)) return;
            }
        } else if (std::memcmp(signature, kEndSignature.data(), 4) == 0) {
            break;
        } else if (std::memcmp(signature, kZip64EndSignature, 4) == 0) {
            state.ZipError = kZipUnsupported;
            return;
        } else {
            state.ZipError = kZipBadRecord;
            return;
        }
    }
    if (selected == 0) state.ZipError = kZipEmptyDirectory;
}

}  // namespace detail

void ReadZipDirectory(ZipDirectory& directory, const FileSpecList& specs) {
    auto& state = zip_state();
    std::vector<std::uint8_t> bytes;
    detail::LoadZipDirectory(bytes);
    if (state.ZipError != kZipOk) return;
    // Entries already held count toward the 65535 a directory can have.
    const std::size_t held = directory.entries.size();
    std::size_t added = 0;
    detail::WalkZipDirectory(
        bytes, specs,
        [&](const ZipCentralRecord& record, std::string& name, std::vector<std::uint8_t>& comment,
            std::vector<std::uint8_t>& extra) {
            if (held + added >= detail::kMostEntries) {
                state.ZipError = kZipTooLarge;
                return false;
            }
            if (!AppendDirectoryEntry(directory, record, std::move(comment), std::move(extra),
                                      name)) {
                state.ZipError = kZipNoMemory;
                return false;
            }
            ++added;
            return true;
        });
    if (state.ZipError == kZipEmptyDirectory && !directory.entries.empty()) {
        state.ZipError = kZipOk;
    }
}

}  // namespace zip
