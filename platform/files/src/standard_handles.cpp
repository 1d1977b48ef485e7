#include <unistd.h>

#include "platform/files.h"

// The device-information query of DOS (IOCTL function 0) tells a program
// whether a handle is the console or a file; on Linux the console is a terminal.

namespace platform {

bool handle_is_console(int handle) {
    return handle >= 0 && handle <= 2 && isatty(handle) == 1;
}

}  // namespace platform
