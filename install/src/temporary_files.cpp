// Files the installer writes under a temporary name before they take their
// real one. A new file is filled under a random name in the directory of the
// file it replaces and renamed over it only when it is whole, so that a full
// disk, a read error or a kill at any moment leaves the old file as it was.

#include <cstdio>
#include <random>

#include "installer.h"
#include "shared/dos_files.h"

namespace install {

std::string directory_part(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::int16_t create_temporary(const std::string& directory, std::string& name,
                              platform::DosFile& file) {
    std::random_device random;
    std::int16_t error = platform::kDosFileExists;
    for (int attempt = 0; attempt < 100 && error == platform::kDosFileExists; ++attempt) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X.$$$", static_cast<unsigned>(random()));
        name = directory + text;
        error = platform::create_new_file(name, file);
    }
    return error;
}

std::int16_t replace_file_contents(std::string_view path, std::string_view bytes) {
    const std::string directory = directory_part(path);
    std::string temporary;
    platform::DosFile file;
    std::int16_t error = create_temporary(directory, temporary, file);
    if (error != platform::kDosOk) return error;
    error = file.write(bytes.data(), bytes.size());
    if (error == platform::kDosOk) error = file.commit();
    if (error == platform::kDosOk) error = file.close();
    if (error == platform::kDosOk) error = platform::replace_file(temporary, path);
    if (error != platform::kDosOk) {
        file.close();
        shared::DeleteFileIfPresent(temporary);
    }
    return error;
}

}  // namespace install
