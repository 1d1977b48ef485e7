// The archive directory in memory: the central directory read into a list
// of entries in directory order, filtered through a file spec list; and the
// walk over the directory's headers that the reading and the operations
// needing each entry only once share.

#include <algorithm>
#include <cstring>
#include <new>

#include "engine_state.h"
#include "entry_spans.h"
#include "records.h"
#include "zip/entry_walk.h"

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
    // The add takes back the entry it appended last.
    if (!directory.entries.empty() && &directory.entries.back() == entry) {
        directory.entries.pop_back();
        return;
    }
    for (auto it = directory.entries.begin(); it != directory.entries.end(); ++it) {
        if (&*it == entry) {
            directory.entries.erase(it);
            return;
        }
    }
}

std::vector<ZipDirectoryEntry>::iterator RemoveDirectoryEntry(
    ZipDirectory& directory, std::vector<ZipDirectoryEntry>::iterator entry) {
    return directory.entries.erase(entry);
}

void FreeZipDirectory(ZipDirectory& directory) {
    directory.entries.clear();
    directory.entries.shrink_to_fit();
}

namespace {

// Sizes and offsets the engine's 32-bit signed fields cannot hold are refused.
bool fits_engine(const ZipCentralRecord& record) {
    return record.compressed_size <= detail::kLargestSize &&
           record.uncompressed_size <= detail::kLargestSize &&
           record.local_header_offset <= detail::kLargestSize;
}

// ZIP64 records: the end record of a ZIP64 archive is preceded by a locator,
// and its central directory is followed by the ZIP64 end record. An entry
// too large for the 32-bit fields holds FFFFFFFFh in them and its real
// values in a ZIP64 extra field (tag 0001h), and needs version 4.5; some
// writers give such entries without any ZIP64 end record. Their 64-bit fields are a format the
// engine does not read, so every such archive is unsupported rather than damaged or too large.
constexpr std::uint8_t kZip64EndSignature[4] = {0x50, 0x4B, 0x06, 0x06};
constexpr std::uint8_t kZip64LocatorSignature[4] = {0x50, 0x4B, 0x06, 0x07};
constexpr std::int64_t kZip64LocatorSize = 20;

constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint8_t kZip64Version = 45;

// Refuses the archive as ZIP64.
void refuse_zip64() {
    auto& state = zip_state();
    state.ZipError = kZipUnsupported;
    state.Zip64Refused = true;
}

// True when a central header (its bytes from the signature on, got of them)
// describes a ZIP64 entry: it needs version 4.5, the version of the ZIP64
// extensions, or its extra field holds a ZIP64 block. (Sizes of FFFFFFFFh
// without that block are no ZIP64 entry's: they are refused as too large.)
bool is_zip64_entry(const ZipCentralRecord& record, const std::uint8_t* header, std::size_t got) {
    if ((record.version_needed & 0xFF) == kZip64Version) return true;
    std::size_t at = detail::kCentralHeaderFixed + record.name_length;
    const std::size_t end = std::min(got, at + record.extra_length);
    while (at + 4 <= end) {
        if (detail::get16(header + at) == kZip64ExtraTag) return true;
        at += 4 + detail::get16(header + at + 2);
    }
    return false;
}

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

namespace {

// The central directory read from the file in pieces: a walk holds one
// piece of kChunk bytes (more only for a header longer than that) whatever
// the size of the directory, and reads each byte once.
class DirectoryChunks {
  public:
    static constexpr std::size_t kChunk = 64 * 1024;

    // The bytes from start to file_end (the file's size when the walk began).
    DirectoryChunks(std::int64_t start, std::int64_t file_end)
        : m_next(start), m_file_end(file_end) {}

    // Up to count bytes from the walk's position, whole in memory: data
    // points at them and got says how many there are (fewer only where the
    // file ends).
    std::uint16_t view(std::size_t count, const std::uint8_t*& data, std::size_t& got) {
        data = nullptr;
        got = 0;
        if (m_end - m_pos < count && m_next < m_file_end) {
            const std::uint16_t rc = fill(count);
            if (rc != kZipOk) return rc;
        }
        data = m_bytes.data() + m_pos;
        got = std::min(count, m_end - m_pos);
        return kZipOk;
    }
    // Moves the position over count bytes of the last view.
    void advance(std::size_t count) { m_pos += std::min(count, m_end - m_pos); }

  private:
    // Reads on until count bytes lie after the position or the file ends.
    std::uint16_t fill(std::size_t count) {
        if (m_pos != 0) {
            if (m_end > m_pos) std::memmove(m_bytes.data(), m_bytes.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        try {
            if (m_bytes.size() < std::max(count, kChunk)) m_bytes.resize(std::max(count, kChunk));
        } catch (const std::bad_alloc&) {
            return kZipNoMemory;
        }
        while (m_end < count && m_next < m_file_end) {
            const std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(m_bytes.size() - m_end), m_file_end - m_next));
            std::size_t got = 0;
            const std::int16_t rc =
                zip_state().ArchiveFile.read_at(m_next, m_bytes.data() + m_end, room, got);
            if (rc != 0) return static_cast<std::uint16_t>(rc);
            if (got == 0) {
                // The file is shorter than it was: its end is here.
                m_file_end = m_next;
                break;
            }
            m_end += got;
            m_next += static_cast<std::int64_t>(got);
        }
        return kZipOk;
    }

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;  // the walk's position in m_bytes
    std::size_t m_end = 0;  // bytes held in m_bytes
    std::int64_t m_next;    // the file offset of m_bytes[m_end]
    std::int64_t m_file_end;
};

// The length of a central header whose first bytes (from its signature)
// are at fixed: the fixed part and the name, extra field and comment it
// announces.
std::size_t central_header_length(const std::uint8_t* fixed) {
    return kCentralHeaderFixed + get16(fixed + 28) + get16(fixed + 30) + get16(fixed + 32);
}

}  // namespace

void LocateZipDirectory() {
    auto& state = zip_state();
    state.Zip64Refused = false;
    FindEndRecord(state);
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

    // A directory whose place or size only a ZIP64 end record holds.
    const ZipEndRecord& end = state.EndRecord;
    if (has_zip64_locator() || end.directory_offset == kZip64Marker ||
        end.directory_size == kZip64Marker) {
        refuse_zip64();
        return;
    }
    // A directory said to start at or after the end record itself cannot be.
    if (end.directory_offset > kLargestSize ||
        static_cast<std::int64_t>(end.directory_offset) > state.EndRecordPosition - 4) {
        state.ZipError = kZipBadRecord;
        return;
    }
    state.Spans.reset(end.directory_offset);
}

void WalkZipDirectory(const FileSpecList& specs, const DirectoryVisitor& visit) {
    auto& state = zip_state();
    // The walk may meet anything from the directory's start to the end of
    // the file.
    const std::int64_t file_end = state.ArchiveFile.size();
    if (file_end < 0) {
        state.ZipError = kZipReadError;
        return;
    }
    DirectoryChunks chunks(state.EndRecord.directory_offset, file_end);
    // One record, name, comment and extra serve every header in turn.
    ZipCentralRecord record;
    std::string name;
    std::vector<std::uint8_t> comment;
    std::vector<std::uint8_t> extra;
    std::size_t selected = 0;
    // Each header taken moves forward by at least its 46 bytes, so the loop
    // ends within the file whatever the directory says.
    for (;;) {
        const std::uint8_t* bytes = nullptr;
        std::size_t got = 0;
        std::uint16_t rc = chunks.view(kCentralHeaderFixed, bytes, got);
        if (rc != kZipOk) {
            state.ZipError = rc;
            return;
        }
        ByteCursor head(bytes, got);
        const std::uint8_t* signature = head.take(4);
        if (signature == nullptr) {
            state.ZipError = kZipReadError;
            return;
        }
        if (std::memcmp(signature, kCentralSignature.data(), 4) == 0) {
            // The header whole in memory, or as much of it as the file holds:
            // the cursor over it fails where the file would end.
            if (got == kCentralHeaderFixed) {
                rc = chunks.view(central_header_length(bytes), bytes, got);
                if (rc != kZipOk) {
                    state.ZipError = rc;
                    return;
                }
            }
            ByteCursor cursor(bytes + 4, got - 4);
            rc = TakeCentralHeader(cursor, record, name, comment, extra);
            if (rc != kZipOk) {
                state.ZipError = rc;
                return;
            }
            if (is_zip64_entry(record, bytes, got)) {
                refuse_zip64();
                return;
            }
            chunks.advance(4 + cursor.offset());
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
            refuse_zip64();
            return;
        } else {
            state.ZipError = kZipBadRecord;
            return;
        }
    }
    if (selected == 0) state.ZipError = kZipEmptyDirectory;
}

void VisitZipDirectory(const FileSpecList& specs, const EntryVisitor& visit) {
    auto& state = zip_state();
    LocateZipDirectory();
    if (state.ZipError != kZipOk) return;
    WalkZipDirectory(specs, [&](const ZipCentralRecord& record, std::string& name,
                                std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) {
        const bool go_on = visit(record, name);
        // The walk hands on an entry only while it has found nothing wrong.
        state.ZipError = kZipOk;
        return go_on;
    });
}

}  // namespace detail

void ReadZipDirectory(ZipDirectory& directory, const FileSpecList& specs) {
    auto& state = zip_state();
    detail::LocateZipDirectory();
    if (state.ZipError != kZipOk) return;
    // Entries already held count toward the 65535 a directory can have.
    const std::size_t held = directory.entries.size();
    std::size_t added = 0;
    // Room for as many entries as the directory can hold: no more than its
    // headers' fixed parts fit in its size, whatever its end record says.
    const std::size_t most = std::min<std::size_t>(
        {state.EndRecord.entries_total,
         state.EndRecord.directory_size / detail::kCentralHeaderFixed, detail::kMostEntries});
    try {
        directory.entries.reserve(held + most);
    } catch (const std::bad_alloc&) {
        state.ZipError = kZipNoMemory;
        return;
    }
    detail::WalkZipDirectory(specs, [&](const ZipCentralRecord& record, std::string& name,
                                        std::vector<std::uint8_t>& comment,
                                        std::vector<std::uint8_t>& extra) {
        if (held + added >= detail::kMostEntries) {
            state.ZipError = kZipTooLarge;
            return false;
        }
        if (!AppendDirectoryEntry(directory, record, std::move(comment), std::move(extra), name)) {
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
