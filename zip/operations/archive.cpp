// Opening, creating and closing the one archive the engine works on.

#include <string>

#include "engine_state.h"
#include "records.h"

namespace zip {

using detail::zip_state;

void CloseZipArchive() {
    auto& state = zip_state();
    if (state.ArchiveFile.is_open()) state.ArchiveFile.close();
}

void OpenZipArchive(std::string_view name) {
    auto& state = zip_state();
    CloseZipArchive();
    platform::DosFile file;
    state.ZipError =
        static_cast<std::uint16_t>(platform::open_file(name, platform::OpenMode::read, file));
    if (state.ZipError != kZipOk) return;
    state.ArchiveFile = std::move(file);
    detail::ArchiveReopened();
    detail::FindEndRecord();
    if (state.ZipError != kZipOk) CloseZipArchive();
    state.ArchiveName = std::string(name);
    state.ZipOptions &= static_cast<std::uint16_t>(~kZipKeepExtras);
    state.NewArchive = false;
    state.FreshenMode = false;
    state.NotingStoredCrc = false;
    state.NotingSourceIdentity = false;
    detail::reset_compression_settings();
}

namespace {

// Takes the file that a create-new of full made (rc its answer) as the new,
// empty archive.
void take_new_archive(const std::string& full, std::int16_t rc, platform::DosFile& file) {
    auto& state = zip_state();
    if (rc == platform::kDosFileExists) {
        state.ZipError = kZipArchiveExists;
        return;
    }
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc == platform::kDosOk) state.ArchiveFile = std::move(file);
    detail::ArchiveReopened();
    state.NewArchive = true;
    state.FreshenMode = false;
    state.NotingStoredCrc = false;
    state.NotingSourceIdentity = false;
    state.ArchiveName = full;
    detail::reset_compression_settings();
}

}  // namespace

void CreateZipArchive(std::string_view name) {
    std::string full(name);
    const std::size_t last_separator = full.find_last_of("\\/:");
    const std::size_t dot =
        full.find('.', last_separator == std::string::npos ? 0 : last_separator);
    if (dot == std::string::npos) full += ".ZIP";

    CloseZipArchive();
    platform::DosFile file;
    // Create-new both tests for an existing file and creates in one step, so
    // nothing that appears in between is ever truncated.
    const std::int16_t rc = platform::create_new_file(full, file);
    take_new_archive(full, rc, file);
}

std::string CreateZipWorkArchive(std::string_view directory) {
    CloseZipArchive();
    platform::DosFile file;
    std::string name;
    const std::int16_t rc = platform::create_work_file(directory, "!!!", file, name);
    take_new_archive(name, rc, file);
    return name;
}

}  // namespace zip
