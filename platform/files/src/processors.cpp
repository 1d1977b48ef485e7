#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files.h"

// DOS runs one program on one processor; the host lends a program as many as
// it may use, so work that can be shared out (compressing files ahead) asks
// how many that is.

namespace platform {

unsigned usable_processors() {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1) online = 1;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        online = std::min<long>(online, CPU_COUNT(&mask));
    }
    return static_cast<unsigned>(std::max<long>(online, 1));
}

}  // namespace platform
