// The archive writer: the rewrite protocol, the block writer, stored names
// and the central directory.
//
// The backup of a rewrite gets a fresh name of 8 random hexadecimal digits
// and the extension ".!!!" in the archive's own directory. The archive is
// renamed to it with a rename that refuses to replace anything, so two
// engines rewriting archives in one directory never share a backup, and a
// file that happens to carry such a name is never touched. The engine
// deletes only the backup it made and the new file it created.

#include "writer.h"

#include <cstring>
#include <random>

#include "records.h"

namespace zip::detail {
namespace {

struct Rewrite {
    std::string backup;    // the backup's name; empty when not renamed
    bool created = false;  // this rewrite created the OutputArchive
};

Rewrite& rewrite() {
    static Rewrite r;
    return r;
}

std::string random_hex8() {
    static std::random_device device;
    static const char kHex[] = "0123456789ABCDEF";
    std::uint32_t v = device();
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kHex[v & 15];
        v >>= 4;
    }
    return s;
}

// The archive's directory part: everything up to its last "\", "/" or ":".
std::string directory_of(const std::string& name) {
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

}  // namespace

const std::string& backup_name() {
    return rewrite().backup;
}

void BackUpArchive() {
    auto& state = zip_state();
    Rewrite& r = rewrite();
    r = Rewrite{};
    state.ArchiveFile.close();

    std::int16_t rc = platform::kDosAccessDenied;
    for (int attempt = 0; attempt < 16 && rc == platform::kDosAccessDenied; ++attempt) {
        const std::string candidate = directory_of(state.ArchiveName) + random_hex8() + ".!!!";
        rc = platform::rename_file(state.ArchiveName, candidate);
        if (rc == platform::kDosOk) {
            r.backup = candidate;
        } else if (rc == platform::kDosAccessDenied) {
            // Refused because the name is taken: try another. Refused for any
            // other reason: give up with that answer.
            std::uint8_t attr = 0;
            if (platform::get_attributes(candidate, attr) != platform::kDosOk) break;
        }
    }
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc != platform::kDosOk) return;

    platform::DosFile backup;
    rc = platform::open_file(r.backup, platform::OpenMode::read, backup);
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc != platform::kDosOk) return;
    state.ArchiveFile = std::move(backup);
    state.EndRecordPosition = -1;

    platform::DosFile output;
    rc = platform::create_new_file(state.ArchiveName, output);
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc != platform::kDosOk) return;
    state.OutputArchive = std::move(output);
    r.created = true;
}

void CommitRewrite() {
    auto& state = zip_state();
    Rewrite& r = rewrite();
    // The new archive must be safely closed before the backup may go.
    const std::int16_t close_rc = state.OutputArchive.close();
    if (close_rc != platform::kDosOk) {
        state.ZipError = write_result(close_rc);
        RestoreArchive();
        return;
    }
    state.ArchiveFile.close();
    if (!r.backup.empty()) platform::delete_file(r.backup);
    r = Rewrite{};

    platform::DosFile file;
    const std::int16_t rc = platform::open_file(state.ArchiveName, platform::OpenMode::read, file);
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc == platform::kDosOk) state.ArchiveFile = std::move(file);
    state.EndRecordPosition = -1;
}

void RestoreArchive() {
    auto& state = zip_state();
    Rewrite& r = rewrite();
    if (r.created) {
        state.OutputArchive.close();
        platform::delete_file(state.ArchiveName);
    }
    if (!r.backup.empty()) {
        state.ArchiveFile.close();
        platform::rename_file(r.backup, state.ArchiveName);
    }
    r = Rewrite{};
    state.EndRecordPosition = -1;
}

bool WriteArchiveBlock(const std::uint8_t* data, std::size_t count) {
    auto& state = zip_state();
    state.ZipError = kZipOk;
    if (count == 0) return true;
    const std::int64_t position = state.OutputArchive.position();
    if (position < 0 || position + static_cast<std::int64_t>(count) > kLargestSize) {
        state.ZipError = position < 0 ? kZipWriteError : kZipTooLarge;
        return false;
    }
    const std::int16_t rc = state.OutputArchive.write(data, count);
    state.ZipError = write_result(rc);
    if (state.ZipError != kZipOk) return false;
    state.EntryWritten += static_cast<std::int32_t>(count);
    return true;
}

std::string NormaliseStoredName(std::string_view name) {
    const auto& state = zip_state();
    std::string s(name);
    auto is_separator = [](char c) { return c == '\\' || c == '/'; };
    if ((state.ZipOptions & kZipStripParent) && s.size() >= 2 && s[0] == '.' && s[1] == '.') {
        s.erase(0, s.size() >= 3 && is_separator(s[2]) ? 3 : 2);
    }
    if ((state.ZipOptions & kZipStripDrive) && s.size() >= 2 && s[1] == ':') {
        s.erase(0, s.size() >= 3 && is_separator(s[2]) ? 3 : 2);
    }
    return s;
}

std::string ToStoredSeparators(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

std::string ToDiskSeparators(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c == '/') c = '\\';
    }
    return s;
}

bool LooksLikeText(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count && i < 100; ++i) {
        if (data[i] > 0x7F) return false;
    }
    return true;
}

void WriteCentralDirectory(ZipDirectory& directory) {
    auto& state = zip_state();
    const std::int64_t offset = state.OutputArchive.position();
    if (offset < 0 || offset > kLargestSize) {
        state.ZipError = offset < 0 ? kZipWriteError : kZipTooLarge;
        return;
    }
    if (directory.entries.size() > kMostEntries) {
        state.ZipError = kZipTooLarge;
        return;
    }
    std::uint16_t count = 0;
    std::uint32_t size = 0;
    for (ZipDirectoryEntry& entry : directory.entries) {
        const std::string stored = ToStoredSeparators(entry.name);
        if (stored.size() > 0xFFFF || entry.extra.size() > 0xFFFF ||
            entry.comment.size() > 0xFFFF) {
            state.ZipError = kZipTooLarge;
            return;
        }
        // The lengths written are those of what follows, whole.
        entry.record.name_length = static_cast<std::uint16_t>(stored.size());
        entry.record.extra_length = static_cast<std::uint16_t>(entry.extra.size());
        entry.record.comment_length = static_cast<std::uint16_t>(entry.comment.size());
        std::uint8_t header[4 + kCentralRecordSize];
        std::memcpy(header, kCentralSignature.data(), 4);
        central_record_to_bytes(entry.record, header + 4);
        if (!WriteArchiveBlock(header, sizeof header) ||
            !WriteArchiveBlock(reinterpret_cast<const std::uint8_t*>(stored.data()),
                               stored.size()) ||
            !WriteArchiveBlock(entry.extra.data(), entry.extra.size()) ||
            !WriteArchiveBlock(entry.comment.data(), entry.comment.size())) {
            return;
        }
        ++count;
        size +=
            kCentralHeaderFixed +
            static_cast<std::uint32_t>(stored.size() + entry.extra.size() + entry.comment.size());
    }

    ZipEndRecord& end = state.EndRecord;
    end.disk_number = 0;
    end.directory_disk = 0;
    end.entries_on_disk = count;
    end.entries_total = count;
    end.directory_size = size;
    end.directory_offset = static_cast<std::uint32_t>(offset);
    if (state.NewArchive) {
        end.comment_length = 0;
    } else {
        end.comment_length = static_cast<std::uint16_t>(state.ArchiveComment.size());
    }
    std::uint8_t record[4 + kEndRecordSize];
    std::memcpy(record, kEndSignature.data(), 4);
    end_record_to_bytes(end, record + 4);
    if (!WriteArchiveBlock(record, sizeof record)) return;
    if (!state.NewArchive)
        WriteArchiveBlock(state.ArchiveComment.data(), state.ArchiveComment.size());
}

}  // namespace zip::detail
