// Fuzz target: the end-record search, the directory reader and every
// entry's decoding, on an arbitrary file taken as an archive. Each input is
// written to a temporary directory mapped as drive T: and opened there.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_state.h"
#include "extract.h"
#include "platform/drives.h"
#include "test_helpers.h"
#include "zip/entry_walk.h"
#include "zip/zip.h"

namespace {

std::string g_archive;

void set_up_once() {
    if (!g_archive.empty()) return;
    std::string tmpl = test_support::temp_dir() + "/tuvk-zip-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    setenv("TUVK_DRIVES", (std::string("T=") + tmpl).c_str(), 1);
    platform::reset_drive_map();
    g_archive = std::string(tmpl) + "/FUZZ.ZIP";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_up_once();
    std::FILE* f = std::fopen(g_archive.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    zip::InitZipEngine();
    zip::OpenZipArchive("T:\\FUZZ.ZIP");
    if (zip::GetZipError() == 0) {
        zip::SetZipOption(zip::kZipReadComments | zip::kZipKeepExtras);
        zip::ZipDirectory directory;
        zip::ReadZipDirectory(directory, {});
        for (const zip::ZipDirectoryEntry& entry : directory.entries) {
            std::uint32_t crc = 0;
            zip::detail::test_entry(entry.record, crc);
            (void)zip::detail::MakeTargetPath(entry.name);
        }
        zip::FreeZipDirectory(directory);
        zip::CloseZipArchive();
    }
    return 0;
}
