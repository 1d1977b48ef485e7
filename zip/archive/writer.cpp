// The archive writer: the rewrite protocol, the block writer, stored names
// and the central directory.
//
// A rewrite never lets the archive's name hold anything but a whole archive.
// The new archive is written under a fresh name of 8 random hexadecimal
// digits with the extension ".!!!" in the archive's own directory (created
// with create-new, so two engines rewriting archives in one directory never
// share it and an existing file of such a name is never touched), while the
// old archive stays where it is, open for reading. At commit the new file is
// forced to the disk and renamed over the archive in one step, and then the
// folder is forced too, so that the new name survives a power cut before the
// caller acts on it. A process killed at any moment therefore leaves the old
// archive or the new one under the name, never a fragment; at worst a stray
// ".!!!" file remains beside it.
// The new archive's open handle marks it as in use; the next rewrite in that
// directory removes the ".!!!" files that no living process marks, which
// only a killed engine leaves.
//
// A read-only archive is refused before anything is written (access
// denied), as DOS refuses to open such a file for writing. A failed
// operation on an archive that CreateZipArchive made leaves no empty file
// behind. The engine deletes only the files it made.

#include "writer.h"

#include <cstring>

#include "engine_state.h"
#include "records.h"

namespace zip::detail {
namespace {

// The archive's directory part: everything up to its last "\", "/" or ":".
std::string directory_of(const std::string& name) {
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Removes the empty archive that CreateZipArchive made for an operation that
// then failed: only while the name still holds that very file, still empty.
void remove_created_archive() {
    auto& state = zip_state();
    if (!state.NewArchive || !state.ArchiveFile.is_open()) return;
    if (state.ArchiveFile.size() == 0 && state.ArchiveFile.is_same_file_as(state.ArchiveName)) {
        // Best effort on a path that already failed, whose error is the one
        // reported: the file was never written, and one left behind is an
        // empty archive.
        (void)state.ArchiveFile.close();
        (void)platform::delete_file(state.ArchiveName);
    }
}

}  // namespace

void BackUpArchive(Rewrite& r) {
    auto& state = zip_state();
    r = Rewrite{};
    state.ZipError = kZipOk;

    std::uint8_t attr = 0;
    std::int16_t rc = platform::get_attributes(state.ArchiveName, attr);
    if (rc == platform::kDosOk && (attr & platform::kAttrReadOnly)) rc = platform::kDosAccessDenied;
    if (rc == platform::kDosOk && !state.ArchiveFile.is_open()) {
        rc = platform::open_file(state.ArchiveName, platform::OpenMode::read, state.ArchiveFile);
        ArchiveReopened(state);
    }
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc != platform::kDosOk) return;

    const std::string directory = directory_of(state.ArchiveName);
    platform::remove_abandoned_work_files(directory.empty() ? "." : directory, "!!!");
    platform::DosFile output;
    std::string candidate;
    rc = platform::create_work_file(directory, "!!!", output, candidate);
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc != platform::kDosOk) return;
    r.temporary = candidate;
    state.OutputArchive.attach(std::move(output));
}

void CommitRewrite(Rewrite& r) {
    auto& state = zip_state();
    // The new archive must be whole on the disk before it takes the name.
    std::int16_t rc = state.OutputArchive.commit();
    const std::int16_t close_rc = state.OutputArchive.close();
    if (rc == platform::kDosOk) rc = close_rc;
    if (rc == platform::kDosOk) {
        std::uint8_t attr = 0;
        if (platform::get_attributes(state.ArchiveName, attr) == platform::kDosOk) {
            // The new archive takes the old one's attributes. The temporary
            // is this engine's own file, held open; the attribute byte is
            // skipped where the drive keeps none, so what is left to fail is
            // a mode change the host refuses, and then the new archive
            // simply keeps its own attributes.
            (void)platform::set_attributes(r.temporary, attr & ~platform::kAttrDirectory);
        }
        rc = platform::replace_file(r.temporary, state.ArchiveName);
    }
    if (rc != platform::kDosOk) {
        state.ZipError = write_result(rc);
        RestoreArchive(r);
        return;
    }
    r = Rewrite{};
    // The new name reaches the disk before the caller goes on (and deletes
    // what only the new archive holds). The old archive is gone already; a
    // name that cannot be forced is a failed write, so nothing is deleted.
    rc = platform::sync_folder_of(state.ArchiveName);
    if (rc != platform::kDosOk) state.ZipError = write_result(rc);
    (void)state.ArchiveFile.close();  // the old archive, only read: nothing to report

    platform::DosFile file;
    const std::int16_t opened =
        platform::open_file(state.ArchiveName, platform::OpenMode::read, file);
    if (state.ZipError == kZipOk) state.ZipError = static_cast<std::uint16_t>(opened);
    if (opened == platform::kDosOk) state.ArchiveFile = std::move(file);
    ArchiveReopened(state);
}

void RestoreArchive(Rewrite& r) {
    auto& state = zip_state();
    state.OutputArchive.discard();
    // Best effort after a failure, whose error is the one reported: a new
    // archive left behind is a "!!!" work file that the next rewrite in the
    // folder removes (BackUpArchive).
    if (!r.temporary.empty()) (void)platform::delete_file(r.temporary);
    r = Rewrite{};
    remove_created_archive();
    (void)state.ArchiveFile.close();  // only read: nothing to report
    ArchiveReopened(state);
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
