#include "ziptool.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/command_host.h"
#include "platform/dos.h"
#include "zip/zip.h"

namespace ziptool {

namespace {

// The letter under which the host's file system appears to the engine.
constexpr char kHostDrive = 'W';
bool g_drive_mapped = false;

void map_host_drive() {
    if (g_drive_mapped) return;
    // The drive map is read from the environment; this process gets one
    // drive whose root is the host's root, so every host path has a DOS form.
    platform::set_environment("TUVK_DRIVES", "W=/");
    platform::reset_drive_map();
    g_drive_mapped = true;
}

void print_usage() {
    std::fputs("usage:\n", stderr);
    for (const Command& command : commands()) std::fprintf(stderr, "  ziptool %s\n", command.usage);
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"list", "list ARCHIVE", run_list},
        {"test", "test ARCHIVE", run_test},
        {"extract", "extract ARCHIVE DIR", run_extract},
        {"add", "add [-m best|store|shrink|implode|deflate] [-l 1..9] ARCHIVE DIR", run_add},
        {"freshen", "freshen ARCHIVE DIR", run_freshen},
        {"delete", "delete ARCHIVE NAME...", run_delete},
    };
    return table;
}

std::string dos_path_of(const std::string& host_path) {
    map_host_drive();
    return platform::dos_path_from_host(host_path);
}

bool make_directories(const std::string& dos_path, bool refuse_links) {
    if (refuse_links && platform::passes_symbolic_link(dos_path)) return false;
    return platform::make_directories(dos_path) == platform::kDosOk;
}

int exit_code_for(std::uint16_t error) {
    if (error == 0) return 0;
    const int code = error % 10000;
    if (code < 1) return 1;
    return code > 255 ? 255 : code;
}

void report_error(const std::string& what, std::uint16_t error) {
    std::fprintf(stderr, "ziptool: %s: error %u\n", what.c_str(), static_cast<unsigned>(error));
}

int run(int argc, char** argv) {
    if (argc < 2) {
        print_usage();
        return 1;
    }
    const std::string_view name = argv[1];
    for (const Command& command : commands()) {
        if (name == command.name) {
            zip::InitZipEngine();
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "ziptool: unknown command \"%s\"\n", argv[1]);
    print_usage();
    return 1;
}

}  // namespace ziptool
