// Whether a DOS path names the program this process runs from: the same
// file (device and inode) as the kernel's link to the running executable,
// under whatever name the path gives it.

#include <sys/stat.h>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace platform {

bool is_running_program(std::string_view dos_path) {
    const MappedPath m = map_path(dos_path);
    if (m.error != kDosOk || !m.exists) return false;
    struct stat file;
    struct stat self;
    return stat(m.host.c_str(), &file) == 0 && stat("/proc/self/exe", &self) == 0 &&
           file.st_dev == self.st_dev && file.st_ino == self.st_ino;
}

}  // namespace platform
