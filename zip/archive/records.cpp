#include "records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine_state.h"

namespace zip::detail {

namespace {

// The fields a local header and a central record share, in the order of the
// local header's 26 bytes (bytes 2 to 27 of a central record).
template <typename Record>
void local_fields_from_bytes(Record& r, const std::uint8_t* b) {
    r.version_needed = get16(b + 0);
    r.flags = get16(b + 2);
    r.method = get16(b + 4);
    r.time = get16(b + 6);
    r.date = get16(b + 8);
    r.crc32 = get32(b + 10);
    r.compressed_size = get32(b + 14);
    r.uncompressed_size = get32(b + 18);
    r.name_length = get16(b + 22);
    r.extra_length = get16(b + 24);
}

}  // namespace

ZipCentralRecord central_record_from_bytes(const std::uint8_t* b) {
    ZipCentralRecord r;
    r.version_made_by = get16(b + 0);
    local_fields_from_bytes(r, b + 2);
    r.comment_length = get16(b + 28);
    r.disk_number = get16(b + 30);
    r.internal_attributes = get16(b + 32);
    r.external_attributes = get32(b + 34);
    r.local_header_offset = get32(b + 38);
    return r;
}

void central_record_to_bytes(const ZipCentralRecord& r, std::uint8_t* b) {
    put16(b + 0, r.version_made_by);
    local_header_bytes_of(r, b + 2);
    put16(b + 28, r.comment_length);
    put16(b + 30, r.disk_number);
    put16(b + 32, r.internal_attributes);
    put32(b + 34, r.external_attributes);
    put32(b + 38, r.local_header_offset);
}

ZipLocalHeader local_header_from_bytes(const std::uint8_t* b) {
    ZipLocalHeader h;
    local_fields_from_bytes(h, b);
    return h;
}

void local_header_bytes_of(const ZipCentralRecord& r, std::uint8_t* b) {
    put16(b + 0, r.version_needed);
    put16(b + 2, r.flags);
    put16(b + 4, r.method);
    put16(b + 6, r.time);
    put16(b + 8, r.date);
    put32(b + 10, r.crc32);
    put32(b + 14, r.compressed_size);
    put32(b + 18, r.uncompressed_size);
    put16(b + 22, r.name_length);
    put16(b + 24, r.extra_length);
}

ZipEndRecord end_record_from_bytes(const std::uint8_t* b) {
    ZipEndRecord e;
    e.disk_number = get16(b + 0);
    e.directory_disk = get16(b + 2);
    e.entries_on_disk = get16(b + 4);
    e.entries_total = get16(b + 6);
    e.directory_size = get32(b + 8);
    e.directory_offset = get32(b + 12);
    e.comment_length = get16(b + 16);
    return e;
}

void end_record_to_bytes(const ZipEndRecord& e, std::uint8_t* b) {
    put16(b + 0, e.disk_number);
    put16(b + 2, e.directory_disk);
    put16(b + 4, e.entries_on_disk);
    put16(b + 6, e.entries_total);
    put32(b + 8, e.directory_size);
    put32(b + 12, e.directory_offset);
    put16(b + 16, e.comment_length);
}

std::uint16_t read_exact(void* buffer, std::size_t count) {
    if (count == 0) return kZipOk;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::size_t got = 0;
        const std::int16_t rc = zip_state().ArchiveFile.read(bytes + done, count - done, got);
        if (rc != 0) return static_cast<std::uint16_t>(rc);
        if (got == 0) return kZipReadError;
        done += got;
    }
    return kZipOk;
}

std::uint16_t ReadHeapBlock(std::vector<std::uint8_t>& block, std::uint16_t length) {
    block.clear();
    if (length == 0) return kZipOk;
    try {
        block.resize(length);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    const std::uint16_t rc = read_exact(block.data(), length);
    if (rc != kZipOk) block.clear();
    return rc;
}

namespace {

// A copy of the next length bytes, or an overrun (100).
std::uint16_t take_block(ByteCursor& cursor, std::uint16_t length,
                         std::vector<std::uint8_t>& block) {
    block.clear();
    const std::uint8_t* bytes = cursor.take(length);
    if (bytes == nullptr) return kZipReadError;
    try {
        block.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    return kZipOk;
}

}  // namespace

std::uint16_t TakeCentralHeader(ByteCursor& cursor, ZipCentralRecord& record, std::string& name,
                                std::vector<std::uint8_t>& comment,
                                std::vector<std::uint8_t>& extra) {
    comment.clear();
    extra.clear();
    const std::uint8_t* fixed = cursor.take(kCentralRecordSize);
    if (fixed == nullptr) return kZipReadError;
    record = central_record_from_bytes(fixed);
    const std::uint8_t* name_bytes = cursor.take(record.name_length);
    if (name_bytes == nullptr) return kZipReadError;
    name.assign(reinterpret_cast<const char*>(name_bytes), record.name_length);
    const std::uint16_t options = zip_state().ZipOptions;
    std::uint16_t rc = kZipOk;
    if (options & kZipKeepExtras) {
        rc = take_block(cursor, record.extra_length, extra);
    } else {
        cursor.skip(record.extra_length);
    }
    if (rc != kZipOk || record.comment_length == 0) return rc;
    if (options & kZipReadComments) return take_block(cursor, record.comment_length, comment);
    cursor.skip(record.comment_length);
    return kZipOk;
}

std::uint16_t ReadEndRecord(ZipEndRecord& record, std::vector<std::uint8_t>& comment) {
    comment.clear();
    std::uint8_t bytes[kEndRecordSize];
    const std::uint16_t rc = read_exact(bytes, sizeof bytes);
    if (rc != kZipOk) return rc;
    record = end_record_from_bytes(bytes);
    return ReadHeapBlock(comment, record.comment_length);
}

std::uint16_t LocateEntryData(std::uint32_t local_header_offset, std::int64_t& data_start) {
    return LocateEntryData(zip_state().Window, local_header_offset, data_start);
}

std::uint16_t LocateEntryData(ArchiveWindow& window, std::uint32_t local_header_offset,
                              std::int64_t& data_start) {
    const std::uint8_t* bytes = nullptr;
    std::size_t got = 0;
    std::uint16_t rc = window.view(local_header_offset, kLocalHeaderFixed, bytes, got);
    if (rc != kZipOk) return rc;
    ByteCursor fixed(bytes, got);
    const std::uint8_t* signature = fixed.take(4);
    if (signature == nullptr) return kZipReadError;
    if (std::memcmp(signature, kLocalSignature.data(), 4) != 0) return kZipBadRecord;
    const std::uint8_t* header_bytes = fixed.take(kLocalHeaderSize);
    if (header_bytes == nullptr) return kZipReadError;
    const ZipLocalHeader header = local_header_from_bytes(header_bytes);
    // The name must be there whole; the extra field is passed over.
    const std::int64_t name_start =
        static_cast<std::int64_t>(local_header_offset) + kLocalHeaderFixed;
    rc = window.view(name_start, header.name_length, bytes, got);
    if (rc != kZipOk) return rc;
    ByteCursor name(bytes, got);
    if (name.take(header.name_length) == nullptr) return kZipReadError;
    data_start = name_start + header.name_length + header.extra_length;
    return kZipOk;
}

namespace {

// Reads [from, from + count) of the archive file into buffer; answers the
// bytes got.
std::uint16_t read_at(platform::DosFile& file, std::int64_t from, std::uint8_t* buffer,
                      std::size_t count, std::size_t& got) {
    got = 0;
    std::int16_t rc = file.seek(from);
    if (rc != 0) return static_cast<std::uint16_t>(rc);
    while (got < count) {
        std::size_t n = 0;
        rc = file.read(buffer + got, count - got, n);
        if (rc != 0) return static_cast<std::uint16_t>(rc);
        if (n == 0) break;
        got += n;
    }
    return kZipOk;
}

bool is_end_signature(const std::uint8_t* p) {
    return std::memcmp(p, kEndSignature.data(), kEndSignature.size()) == 0;
}

// The search for the end record looks at the last 64 bytes of the file first
// and then steps towards the start 60 bytes at a time, each step seeing its
// 60 new bytes and the 4 bytes it carries over from the step before, so a
// signature that straddles two steps is found. Within one step the lowest
// occurrence wins; over the steps the one nearest the end of the file.
//
// Stepping 60 bytes at a time costs one read per 60 bytes; here the file is
// read backwards in large blocks instead, the signature nearest the end
// found, and then the step that would have held it is worked out and
// searched for its lowest occurrence, which gives the same answer on every
// file. Memory stays at one block; time is one pass over the file.
constexpr std::int64_t kFirstWindow = 64;
constexpr std::int64_t kStep = 60;
constexpr std::size_t kSearchBlock = 64 * 1024;

std::uint16_t search_end_signature(platform::DosFile& file, std::int64_t size,
                                   std::int64_t& found) {
    found = -1;
    std::vector<std::uint8_t> block;
    try {
        block.resize(kSearchBlock + 3);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    const std::int64_t first = std::max<std::int64_t>(size - kFirstWindow, 0);
    std::size_t got = 0;

    // The first window: the lowest signature in the last 64 bytes.
    std::uint16_t rc =
        read_at(file, first, block.data(), static_cast<std::size_t>(size - first), got);
    if (rc != kZipOk) return rc;
    for (std::size_t i = 0; i + 4 <= got; ++i) {
        if (is_end_signature(&block[i])) {
            found = first + static_cast<std::int64_t>(i);
            return kZipOk;
        }
    }

    // Below it: the highest signature starting before `first`.
    std::int64_t highest = -1;
    for (std::int64_t hi = first; hi > 0 && highest < 0;) {
        const std::int64_t lo =
            std::max<std::int64_t>(hi - static_cast<std::int64_t>(kSearchBlock), 0);
        const std::int64_t end = std::min<std::int64_t>(hi + 3, size);
        rc = read_at(file, lo, block.data(), static_cast<std::size_t>(end - lo), got);
        if (rc != kZipOk) return rc;
        for (std::int64_t start =
                 std::min<std::int64_t>(hi, lo + static_cast<std::int64_t>(got) - 3) - 1;
             start >= lo; --start) {
            if (is_end_signature(&block[static_cast<std::size_t>(start - lo)])) {
                highest = start;
                break;
            }
        }
        hi = lo;
    }
    if (highest < 0) return kZipOk;

    // The 60-byte step that holds it starts at `step`; its lowest signature wins.
    const std::int64_t steps = (first - highest + kStep - 1) / kStep;
    const std::int64_t step = std::max<std::int64_t>(first - steps * kStep, 0);
    rc = read_at(file, step, block.data(), static_cast<std::size_t>(highest + 4 - step), got);
    if (rc != kZipOk) return rc;
    for (std::size_t i = 0; i + 4 <= got; ++i) {
        if (is_end_signature(&block[i])) {
            found = step + static_cast<std::int64_t>(i);
            break;
        }
    }
    return kZipOk;
}

}  // namespace

void ArchiveReopened(ZipEngineState& state) {
    state.EndRecordPosition = -1;
    state.Window.forget();
}

namespace {

// True when the last bytes of a file of size bytes hold a ZIP64 end locator
// right before an end record (with a comment of any length after it).
bool ends_as_zip64(platform::DosFile& file, std::int64_t size) {
    constexpr std::size_t kLocator = 20;
    constexpr std::size_t kTail = kLocator + kEndRecordSize + 4 + 0xFFFF;
    const std::int64_t from = std::max<std::int64_t>(size - static_cast<std::int64_t>(kTail), 0);
    std::vector<std::uint8_t> tail;
    try {
        tail.resize(static_cast<std::size_t>(size - from));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t got = 0;
    if (read_at(file, from, tail.data(), tail.size(), got) != kZipOk) return false;
    for (std::size_t i = got >= 4 ? got - 4 : 0; i >= kLocator + 4 && i + 4 <= got; --i) {
        if (is_end_signature(&tail[i])) {
            return std::memcmp(&tail[i - kLocator], "PK\x06\x07", 4) == 0;
        }
    }
    return false;
}

}  // namespace

void FindEndRecord(ZipEngineState& state) {
    state.Zip64Refused = false;
    if (state.EndRecordPosition == -1) {
        state.Window.forget();
        const std::int64_t size = state.ArchiveFile.size();
        if (size < 0) {
            state.ZipError = kZipReadError;
            return;
        }
        // Offsets are 32-bit signed in the engine: a larger archive is
        // refused, as unsupported when it is a ZIP64 archive.
        if (size > kLargestSize) {
            state.ZipError = kZipTooLarge;
            if (ends_as_zip64(state.ArchiveFile, size)) {
                state.ZipError = kZipUnsupported;
                state.Zip64Refused = true;
            }
            return;
        }
        std::int64_t found = -1;
        const std::uint16_t rc = search_end_signature(state.ArchiveFile, size, found);
        if (rc != kZipOk) {
            state.ZipError = rc;
            return;
        }
        if (found < 0) {
            state.ZipError = kZipNoEndRecord;
            return;
        }
        state.EndRecordPosition = static_cast<std::int32_t>(found + 4);
    }
    state.ZipError = static_cast<std::uint16_t>(state.ArchiveFile.seek(state.EndRecordPosition));
}

}  // namespace zip::detail
