#include "kit/status.h"

namespace kit {
namespace {
std::uint16_t g_init_status = kStatusOk;
std::uint16_t g_fail_creation = 0;
std::uint16_t g_fail_control = 0;
}  // namespace

std::uint16_t init_status() {
    return g_init_status;
}
void set_init_status(std::uint16_t status) {
    g_init_status = status;
}

void fail_next_creation(std::uint16_t status) {
    g_fail_creation = status;
}
void fail_next_control(std::uint16_t status) {
    g_fail_control = status;
}

bool take_creation_failure(std::uint16_t& status) {
    if (g_fail_creation == 0) return false;
    status = g_fail_creation;
    g_fail_creation = 0;
    return true;
}

bool take_control_failure(std::uint16_t& status) {
    if (g_fail_control == 0) return false;
    status = g_fail_control;
    g_fail_control = 0;
    return true;
}

}  // namespace kit
