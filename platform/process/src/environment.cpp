// The DOS view of the environment.
//
// TUVKPRO, COMSPEC and PATH are read in DOS form:
// - TUVKPRO: a value starting with "/" is a host path and is turned into its DOS
//   form (empty when it lies under no mapped drive); any other value is DOS text.
// - COMSPEC: likewise; unset, it names the bundled command processor, in DOS
//   form when that program lies under a mapped drive and empty otherwise (the
//   command processor is then run by host path, see command_processor_host_path).
// - PATH: TUVK_PATH when set, else the host PATH with each entry that lies under
//   a mapped drive in DOS form, joined by ";" (entries elsewhere are left out).
// Every other name reads as the host has it. Names match exactly (DOS keeps
// them in upper case).

#include <cstdlib>

#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/host_files.h"
#include "platform/process.h"

namespace platform {
namespace {

std::string dos_form_of_value(const char* value) {
    if (!value) return {};
    if (value[0] == '/') return dos_path_from_host(value);
    return value;
}

std::string dos_path_list() {
    if (const char* t = std::getenv("TUVK_PATH")) return t;
    const char* host = std::getenv("PATH");
    if (!host) return {};
    std::string out;
    std::string_view all = host;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t e = all.find(':', pos);
        if (e == std::string_view::npos) e = all.size();
        std::string entry(all.substr(pos, e - pos));
        pos = e + 1;
        if (entry.empty() || entry[0] != '/') continue;
        std::string dos = dos_path_from_host(entry);
        if (dos.empty()) continue;
        if (!out.empty()) out += ';';
        out += dos;
    }
    return out;
}

}  // namespace

std::string get_environment(std::string_view name) {
    if (name == "PATH") return dos_path_list();
    if (name == "TUVKPRO") return dos_form_of_value(std::getenv("TUVKPRO"));
    if (name == "COMSPEC") {
        if (const char* c = std::getenv("COMSPEC"); c && *c) return dos_form_of_value(c);
        std::string host = command_processor_host_path();
        return host.empty() ? std::string() : dos_path_from_host(host);
    }
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
}

std::uint16_t dos_version() {
    return probes().dos_version;
}

}  // namespace platform
