#pragma once
// ziptool: a small driver of the ZIP engine for tests and benchmarks (not a
// product feature). It takes host paths, maps a drive for the engine itself
// and runs one engine operation:
//
//   ziptool list ARCHIVE        a header line, then one line per entry:
//                               method, sizes, CRC, name
//   ziptool test ARCHIVE        decode every entry, check sizes and CRCs
//   ziptool extract [-o] ARCHIVE DIR
//                               every entry with its path below DIR; a file
//                               that exists with other contents is left as it
//                               is and named (exit 6) unless -o replaces it
//   ziptool add [-m best|store|shrink|implode|deflate] [-l 1..9]
//               [-i MATCH,REPS] ARCHIVE DIR
//                               DIR's whole tree, names relative to DIR
//                               (creates the archive when it does not exist)
//   ziptool freshen ARCHIVE DIR replace entries whose file in DIR is newer
//   ziptool delete ARCHIVE NAME... remove the entries so named (each name
//                               must match an entry)
//   ziptool -h | --help         the usage, on standard output
//
// Errors go to stderr as "ziptool: WHAT: CODE: MEANING". Exit codes, by
// class (ExitClass below): 0 success, 1 usage, 2 not found, 3 not a ZIP
// archive, 4 damaged archive or entry, 5 not supported, 6 cannot write,
// 7 file refused, 8 name not in the archive, 9 anything else.

#include <cstdint>
#include <string>
#include <vector>

namespace ziptool {

// One command: its name, a usage line and the routine that runs it.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>& args);
};

// The commands a run can name.
const std::vector<Command>& commands();

// Read commands (read_commands.cpp). Commands that change an archive (add,
// freshen, delete) join them in a file of their own and in commands().
int run_list(const std::vector<std::string>& args);
int run_test(const std::vector<std::string>& args);
int run_extract(const std::vector<std::string>& args);
// Write commands (write_commands.cpp).
int run_add(const std::vector<std::string>& args);
int run_freshen(const std::vector<std::string>& args);
int run_delete(const std::vector<std::string>& args);

int run(int argc, char** argv);

// ---- Helpers shared by the commands ---------------------------------------------

// Maps the host's whole file system as one DOS drive for this process and
// answers the DOS form of a host path (empty when it cannot be formed).
std::string dos_path_of(const std::string& host_path);

// Creates the directory and the missing levels above it (DOS path). With
// refuse_links the path is relative to the current directory and a level
// that is a symbolic link fails (directories below the extraction target);
// without, links on the way are followed (the target's own path, which the
// user chose).
bool make_directories(const std::string& dos_path, bool refuse_links);

enum ExitClass : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitNotFound = 2,     // archive, file or folder not found (DOS 2, 3, 15)
    kExitNotZip = 3,       // no end record, no entries
    kExitDamaged = 4,      // bad record, bad data, CRC, read error, too large
    kExitUnsupported = 5,  // method, version or encryption not supported
    kExitCannotWrite = 6,  // write error, cannot create, access denied, exists
    kExitRefused = 7,      // a file the engine will not add (link, name)
    kExitNameMissing = 8,  // delete: a name no entry has
    kExitOther = 9,
};

// The exit code for an engine error (0 for 0).
int exit_code_for(std::uint16_t error);

// What an engine error code means, in a few words.
const char* error_meaning(std::uint16_t error);

// Writes "ziptool: <what>: <code>: <meaning>" on stderr.
void report_error(const std::string& what, std::uint16_t error);

}  // namespace ziptool
