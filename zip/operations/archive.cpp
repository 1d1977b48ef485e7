// Opening, creating and closing the one archive the engine works on.

#include <string>

#include "engine_state.h"
#include "records.h"

namespace zip {

namespace detail {

void close_archive(ZipEngineState& state) {
    // The archive is only read through this handle (a rewrite writes a new
    // file): its close has nothing to report.
    if (state.ArchiveFile.is_open()) (void)state.ArchiveFile.close();
}

void open_archive(ZipEngineState& state, std::string_view name) {
    close_archive(state);
    platform::DosFile file;
    state.ZipError =
        static_cast<std::uint16_t>(platform::open_file(name, platform::OpenMode::read, file));
    if (state.ZipError != kZipOk) return;
    state.ArchiveFile = std::move(file);
    ArchiveReopened(state);
    FindEndRecord(state);
    if (state.ZipError != kZipOk) close_archive(state);
    state.ArchiveName = std::string(name);
    state.ZipOptions &= static_cast<std::uint16_t>(~kZipKeepExtras);
    state.NewArchive = false;
    state.NotingStoredCrc = false;
    state.NotingSourceIdentity = false;
    reset_compression_settings(state);
}

namespace {

// Takes the file that a create-new of full made (rc its answer) as the new,
// empty archive.
void take_new_archive(ZipEngineState& state, const std::string& full, std::int16_t rc,
                      platform::DosFile& file) {
    if (rc == platform::kDosFileExists) {
        state.ZipError = kZipArchiveExists;
        return;
    }
    state.ZipError = static_cast<std::uint16_t>(rc);
    if (rc == platform::kDosOk) state.ArchiveFile = std::move(file);
    ArchiveReopened(state);
    state.NewArchive = true;
    state.NotingStoredCrc = false;
    state.NotingSourceIdentity = false;
    state.ArchiveName = full;
    reset_compression_settings(state);
}

}  // namespace

void create_archive(ZipEngineState& state, std::string_view name) {
    std::string full(name);
    const std::size_t last_separator = full.find_last_of("\\/:");
    const std::size_t dot =
        full.find('.', last_separator == std::string::npos ? 0 : last_separator);
    if (dot == std::string::npos) full += ".ZIP";

    close_archive(state);
    platform::DosFile file;
    // Create-new both tests for an existing file and creates in one step, so
    // nothing that appears in between is ever truncated.
    const std::int16_t rc = platform::create_new_file(full, file);
    take_new_archive(state, full, rc, file);
}

}  // namespace detail

using detail::zip_state;

void CloseZipArchive() {
    detail::close_archive(zip_state());
}

void OpenZipArchive(std::string_view name) {
    detail::open_archive(zip_state(), name);
}

void CreateZipArchive(std::string_view name) {
    detail::create_archive(zip_state(), name);
}

std::string CreateZipWorkArchive(std::string_view directory) {
    auto& state = zip_state();
    detail::close_archive(state);
    platform::DosFile file;
    std::string name;
    const std::int16_t rc = platform::create_work_file(directory, "!!!", file, name);
    detail::take_new_archive(state, name, rc, file);
    return name;
}

}  // namespace zip
