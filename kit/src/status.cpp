#include "kit/status.h"

namespace kit {
namespace {
// The kit's status: the last creation's result, and the failures a test asks
// the next creation of a window or of a control to give.
struct KitStatus {
    std::uint16_t init_status = kStatusOk;
    std::uint16_t fail_creation = 0;
    std::uint16_t fail_control = 0;
};
KitStatus g_status;
}  // namespace

std::uint16_t init_status() {
    return g_status.init_status;
}
void set_init_status(std::uint16_t status) {
    g_status.init_status = status;
}

void fail_next_creation(std::uint16_t status) {
    g_status.fail_creation = status;
}
void fail_next_control(std::uint16_t status) {
    g_status.fail_control = status;
}

bool take_creation_failure(std::uint16_t& status) {
    if (g_status.fail_creation == 0) return false;
    status = g_status.fail_creation;
    g_status.fail_creation = 0;
    return true;
}

bool take_control_failure(std::uint16_t& status) {
    if (g_status.fail_control == 0) return false;
    status = g_status.fail_control;
    g_status.fail_control = 0;
    return true;
}

}  // namespace kit
