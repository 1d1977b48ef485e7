/*
 * Turns a command line into one operation of the ZIP engine. The first argument is looked up in a
 * table of commands, the engine is set up, and the matching routine gets the remaining arguments;
 * its return value becomes the result of the run. Around that sit helpers for the command
 * routines: one gives host paths their DOS form, mapping the drive on first use, and others turn
 * error codes into exit codes and messages.
 */
#include "ziptool.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/command_host.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "zip/zip.h"

namespace ziptool {

namespace {

// The letter under which the host's file system appears to the engine.
constexpr char kHostDrive = 'W';
bool g_drive_mapped = false;

// Reached through dos_path_of, so a command needs no setup call of its own. Later calls return at
// once and leave the environment as it is.
void map_host_drive() {
    if (g_drive_mapped) return;
    // The drive map is read from the environment; this process gets one
    // drive whose root is the host's root, so every host path has a DOS form.
    platform::set_environment("TUVK_DRIVES", "W=/");
    // Comes after the variable is set, so that a map built from an earlier value does not stay in
    // use.
    platform::reset_drive_map();
    g_drive_mapped = true;
}

// The caller picks the stream: standard output when help was asked for, stderr after a mistake.
// The lines come from the command table, so a new row there shows up here by itself.
void print_usage(std::FILE* to) {
    std::fputs("usage:\n", to);
    for (const Command& command : commands()) std::fprintf(to, "  ziptool %s\n", command.usage);
    std::fputs("  ziptool -h | --help\n", to);
}

}  // namespace

const std::vector<Command>& commands() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. Row order is also the order of the usage text.
    static const std::vector<Command> table = {
        {"list", "list ARCHIVE", run_list},
        {"test", "test ARCHIVE", run_test},
        {"extract", "extract [-o] ARCHIVE DIR", run_extract},
        {"add", "add [-m best|store|shrink|implode|deflate] [-l 1..9] [-i MATCH,REPS] ARCHIVE DIR",
         run_add},
        {"freshen", "freshen ARCHIVE DIR", run_freshen},
        {"delete", "delete ARCHIVE NAME...", run_delete},
    };
    return table;
}

std::string dos_path_of(const std::string& host_path) {
    map_host_drive();
    return platform::dos_path_from_host(host_path);
}

// The link check runs before anything is created, so a refused path leaves no new directory
// behind. False stands for a refusal and for a failed creation alike.
bool make_directories(const std::string& dos_path, bool refuse_links) {
    if (refuse_links && platform::passes_symbolic_link(dos_path)) return false;
    return platform::make_directories(dos_path) == platform::kDosOk;
}

// DOS and engine codes share one switch, so their values must differ: two equal case labels would
// not compile.
int exit_code_for(std::uint16_t error) {
    switch (error) {
        case 0:
            return kExitOk;
        case platform::kDosFileNotFound:
        case platform::kDosPathNotFound:
        case platform::kDosInvalidDrive:
            return kExitNotFound;
        case zip::kZipNoEndRecord:
        case zip::kZipEmptyDirectory:
            return kExitNotZip;
        case zip::kZipBadRecord:
        case zip::kZipCrcMismatch:
        case zip::kZipReadError:
        case zip::kZipTooLarge:
            return kExitDamaged;
        case zip::kZipUnsupported:
        case zip::kZipEncrypted:
            return kExitUnsupported;
        case zip::kZipWriteError:
        case zip::kZipCannotCreate:
        case zip::kZipArchiveExists:
        case platform::kDosAccessDenied:
        case platform::kDosWriteFault:
        case platform::kDosFileExists:
            return kExitCannotWrite;
        case zip::kZipNotPlainFile:
        case zip::kZipNameClash:
        case zip::kZipBadName:
            return kExitRefused;
        // Codes without a class end here, among them kZipNoMemory and kZipProgressCancel, though
        // error_meaning has a text for both.
        default:
            return kExitOther;
    }
}

// The texts are string literals, so nobody frees them. Zero has no case and would read "error":
// call this for failures only.
const char* error_meaning(std::uint16_t error) {
    switch (error) {
        case platform::kDosFileNotFound:
            return "file not found";
        case platform::kDosPathNotFound:
            return "path not found";
        case platform::kDosAccessDenied:
            return "access denied";
        case zip::kZipNoMemory:
            return "not enough memory";
        case platform::kDosInvalidDrive:
            return "invalid drive";
        case platform::kDosWriteFault:
            return "write fault";
        case zip::kZipReadError:
            return "read error";
        case zip::kZipWriteError:
            return "write error";
        case zip::kZipProgressCancel:
            return "stopped";
        case zip::kZipArchiveExists:
            return "the archive already exists";
        case platform::kDosFileExists:
            return "the file exists and differs from the entry: not overwritten (-o overwrites)";
        case zip::kZipBadRecord:
            return "damaged archive (bad record, bad data or overlapping entries)";
        case zip::kZipNoEndRecord:
            return "not a ZIP archive (no end record)";
        case zip::kZipEmptyDirectory:
            return "the archive holds no entry";
        case zip::kZipUnsupported:
            return "method not supported";
        case zip::kZipEncrypted:
            return "encrypted entries are not supported";
        case zip::kZipCrcMismatch:
            return "CRC-32 differs: damaged data";
        case zip::kZipCannotCreate:
            return "the file cannot be created";
        case zip::kZipTooLarge:
            return "too large for a ZIP archive";
        case zip::kZipNotPlainFile:
            return "not a plain file (link, pipe, socket or device): not added";
        case zip::kZipNameClash:
            return "name differs from another only in case or by a trailing dot: not added";
        case zip::kZipBadName:
            return "name holds a character DOS forbids: not added";
        default:
            return "error";
    }
}

void report_error(const std::string& what, std::uint16_t error) {
    // kZipUnsupported alone cannot tell a ZIP64 archive from an unknown method, so the engine is
    // asked, and only for that code. The exit code is 5 either way.
    const char* meaning = error == zip::kZipUnsupported && zip::ZipRefusedAsZip64()
                              ? "ZIP64 archives are not supported"
                              : error_meaning(error);
    std::fprintf(stderr, "ziptool: %s: %u: %s\n", what.c_str(), static_cast<unsigned>(error),
                 meaning);
}

int run(int argc, char** argv) {
    // Also keeps argv[1] from being read when it is not there.
    if (argc < 2) {
        print_usage(stderr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "-h" || name == "--help") {
        print_usage(stdout);
        return kExitOk;
    }
    for (const Command& command : commands()) {
        // Compares the whole text, case included: "List" or "lis" is an unknown command.
        if (name == command.name) {
            // Set up only once a command matched, and before its routine runs; help and usage
            // errors never get here.
            zip::InitZipEngine();
            // For "ziptool extract -o a.zip out", argc is 5 and the routine gets "-o", "a.zip" and
            // "out". With argc 2 the vector is empty, so the number of arguments is for the
            // routine to check.
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "ziptool: unknown command \"%s\"\n", argv[1]);
    print_usage(stderr);
    return kExitUsage;
}

}  // namespace ziptool
