// Files the installer writes under a temporary name before they take their
// real one. A new file is filled under a random name in the directory of the
// file it replaces and renamed over it only when it is whole, so that a full
// disk, a read error or a kill at any moment leaves the old file as it was.
//
// A kill can still leave the temporary file itself. Its name says it is the
// installer's (eight hexadecimal digits and the extension IN$, an extension
// no other part of the system uses), and create-new keeps it locked for as
// long as its handle is open. The handle stays open until the file has its
// real name or is deleted, so a file under a temporary name that nobody
// holds was left by an installer that died, and the next installation
// removes it before it writes into that directory.

#include "installer.h"
#include "shared/dos_files.h"

namespace install {

std::string directory_part(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::int16_t create_temporary(const std::string& directory, std::string& name,
                              platform::DosFile& file) {
    return platform::create_work_file(directory, kTemporaryExtension, file, name);
}

void remove_abandoned_temporaries(std::string_view directory) {
    platform::remove_abandoned_work_files(directory, kTemporaryExtension);
}

void drop_temporary(const std::string& name, platform::DosFile& file) {
    // Deleted while still held, so that no sweep ever finds it unheld.
    shared::DeleteFileIfPresent(name);
    (void)file.close();  // the file is gone already
}

std::int16_t replace_file_contents(std::string_view path, std::string_view bytes) {
    const std::string directory = directory_part(path);
    std::string temporary;
    platform::DosFile file;
    std::int16_t error = create_temporary(directory, temporary, file);
    if (error != platform::kDosOk) return error;
    error = file.write(bytes.data(), bytes.size());
    if (error == platform::kDosOk) error = file.commit();
    // Renamed while the handle is open: the file gives up its temporary
    // name before it gives up its lock.
    if (error == platform::kDosOk) error = platform::replace_file(temporary, path);
    if (error != platform::kDosOk) {
        drop_temporary(temporary, file);
        return error;
    }
    return file.close();
}

}  // namespace install
