// Update mode and its file lists. The old list holds the archive's names
// before packing, the new list the files on disk after the run; when their
// CRC-32s differ, the old names that the new list lacks are collected in the
// deleted list and their entries removed from the archive, by PKZIP for a
// ZIP program and by the internal engine for an internal-ZIP one. New and
// changed files reach the archive through the packing step that follows.
//
// The lists hold one name per line; names are unique within a list, so the
// comparison is a plain set difference kept in the old list's order.

#include "update_mode.h"

#include <array>
#include <unordered_set>

#include "child_launch.h"
#include "directories.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "phase_shared.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/text_files.h"
#include "runtime_records.h"
#include "shared/dos_files.h"
#include "status_windows.h"
#include "zip/crc32.h"
#include "zip_glue.h"

namespace runtime {

namespace {

constexpr const char* kCheckingText = "Checking for deleted files.  Do NOT interrupt!";

// The CRC-32 of a list file's bytes; a read failure is a run-time error.
std::uint32_t list_crc(const std::string& name) {
    platform::DosFile file;
    std::int16_t error = platform::open_file(name, platform::OpenMode::read, file);
    if (error != platform::kDosOk) platform::run_time_error(error);
    std::uint32_t crc = 0xFFFFFFFFu;
    std::array<std::uint8_t, 8192> buffer;
    for (;;) {
        std::size_t got = 0;
        error = file.read(buffer.data(), buffer.size(), got);
        if (error != platform::kDosOk) platform::run_time_error(error);
        if (got == 0) break;
        crc = AddBytesToCrc32(buffer.data(), got, crc);
    }
    (void)file.close();  // only read
    return ComplementCrc32(crc);
}

std::vector<std::string> read_list(const std::string& name) {
    std::vector<std::string> lines;
    const std::int16_t error = platform::read_text_lines(name, lines, kLongestName);
    if (error != platform::kDosOk) platform::run_time_error(error);
    return lines;
}

// Runs an outside archiver that writes a list: the list a killed run left is
// made writable for it first, and what it wrote is made read-only after.
template <typename Run>
void run_list_writer(const std::string& list, Run run) {
    ClearFileAttributes(list);
    run();
    MakeFileReadOnly(list);
}

}  // namespace

namespace {

void write_list_text(const std::string& name, const std::string& text) {
    ClearFileAttributes(name);
    platform::DosFile file;
    std::int16_t error = platform::create_file(name, file, platform::kAttrReadOnly);
    if (error == platform::kDosOk) error = file.write(text.data(), text.size());
    if (error == platform::kDosOk) error = file.close();
    if (error != platform::kDosOk) platform::run_time_error(error);
}

}  // namespace

void write_list_file(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    write_list_text(name, text);
}

void write_list_file(const std::string& name, const zip::NamePool& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text.append(lines[i]).append("\r\n");
    write_list_text(name, text);
}

std::uint32_t AddByteToCrc32(std::uint8_t byte, std::uint32_t crc) {
    zip::detail::UpdateCrc32(crc, &byte, 1);
    return crc;
}

std::uint32_t AddBytesToCrc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    zip::detail::UpdateCrc32(crc, data, size);
    return crc;
}

std::uint32_t ComplementCrc32(std::uint32_t crc) {
    return ~crc;
}

std::vector<std::string> deleted_names(const std::vector<std::string>& old_list,
                                       const std::vector<std::string>& new_list) {
    const std::unordered_set<std::string> present(new_list.begin(), new_list.end());
    std::vector<std::string> deleted;
    for (const std::string& name : old_list) {
        if (present.count(name) == 0) deleted.push_back(name);
    }
    return deleted;
}

void ApplyUpdateMode(const std::string& archive) {
    RunState& s = run_state();
    if (!s.info.UpdateOption || s.info.FloppyArchive) return;
    if (s.info.CompressionType == kTypeZip) s.info.ZIPCompressionOptions += "-u ";
    if (!file_exists(archive)) return;
    WriteFileLists();
    DeleteRemovedFiles();
}

void WriteFileLists() {
    RunState& s = run_state();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    ChangeToArchiveDir();
    if (s.info.CompressionType == kTypeIntZip) {
        if (!file_exists(archive)) return;
        ShowStatus(kCheckingText);
        ClearFileAttributes(archive);
        WriteOldFileList(s.cycle);
        // The new list is made where the tree is, below the parent directory,
        // as PKZIP's is: made in the archive's folder, it would list another
        // folder whenever the archive lies outside the tree, and every entry
        // would then count as deleted.
        ChangeToParentDir();
        WriteNewFileList(s.cycle);
        return;
    }
    if (!file_exists(archive)) return;
    const std::string pkunzip = locate_or_abort(4, 42, kCleanupNone);
    const std::string old_name = s.paths.SignalBase + ".OFL";
    run_list_writer(old_name, [&] {
        RunArchiver(pkunzip + "PKUNZIP.EXE " + archive + " -@" + old_name + selective_tail(s),
                    s.settings.DecompressionSwap, s.settings.WindowedDecompression != 0,
                    kDirectionDecompression, kTypeZip, false, kCheckingText, kCleanupNone,
                    kExitNormal);
    });
    const std::string pkzip = locate_or_abort(3, 44, kCleanupNone);
    ClearFileAttributes(archive);
    ChangeToParentDir();
    const std::string new_name = s.paths.SignalBase + ".NFL";
    run_list_writer(new_name, [&] {
        RunArchiver(pkzip + "PKZIP.EXE " + archive + " -@" + new_name + " -rp *.*",
                    s.settings.CompressionSwap, s.settings.WindowedCompression != 0,
                    kDirectionCompression, kTypeZip, false, kCheckingText, kCleanupNone,
                    kExitNormal);
    });
}

void DeleteRemovedFiles() {
    RunState& s = run_state();
    const std::string old_name = s.paths.SignalBase + ".OFL";
    const std::string new_name = s.paths.SignalBase + ".NFL";
    const std::string deleted_name = s.paths.SignalBase + ".DFL";
    const bool have_old = file_exists(old_name);
    const bool have_new = file_exists(new_name);
    if (!have_old || !have_new) {
        shared::DeleteFileIfPresent(old_name);
        shared::DeleteFileIfPresent(new_name);
        return;
    }
    if (list_crc(old_name) == list_crc(new_name)) {
        shared::DeleteFileIfPresent(old_name);
        shared::DeleteFileIfPresent(new_name);
        return;
    }
    const std::vector<std::string> old_list = read_list(old_name);
    const std::vector<std::string> new_list = read_list(new_name);
    StartScanIndicator();
    for (std::size_t i = 0; i < old_list.size(); ++i) AdvanceScanIndicator();
    const std::vector<std::string> deleted = deleted_names(old_list, new_list);
    write_list_file(deleted_name, deleted);

    const std::string archive = s.paths.ArchivePath + ".ZIP";
    if (s.info.CompressionType == kTypeIntZip) {
        ClearFileAttributes(archive);
        DeleteListedFromZip(s.cycle, archive);
        MakeFileReadOnly(archive);
    } else if (!deleted.empty()) {
        const std::string pkzip = locate_or_abort(3, 44, kCleanupNone);
        RunArchiver(pkzip + "PKZIP.EXE " + archive + " -d @" + deleted_name,
                    s.settings.CompressionSwap, s.settings.WindowedCompression != 0,
                    kDirectionCompression, kTypeZip, false,
                    "Deleting files from original .ZIP file.  Do NOT interrupt!", kCleanupNone,
                    kExitNormal);
    }
    shared::DeleteFileIfPresent(old_name);
    shared::DeleteFileIfPresent(new_name);
    shared::DeleteFileIfPresent(deleted_name);
}

}  // namespace runtime
