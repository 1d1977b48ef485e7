#pragma once
// What the bundled command processor needs from the machine beyond the DOS
// file calls: pointing its standard input and output at files for "<", ">"
// and ">>" (DOS's duplicate and force-duplicate handle calls), the null device
// NUL, changes to its own environment (inherited by the programs it starts),
// and the host's program search, through which Linux tools serve as commands.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RedirectKind {
    input,            // read the file
    output_truncate,  // create or truncate the file and write it
    output_append,    // create the file when missing and write at its end
    null_device,      // the NUL device: reads give end of file, writes vanish
};

// A standard handle as it was before a redirection.
struct SavedStandardHandle {
    int handle = -1;  // 0 standard input, 1 standard output
    int saved = -1;   // host duplicate of the old handle
};

// Points standard input (handle 0) or output (handle 1) at dos_path (ignored
// for null_device). Output files are never written through a symbolic link,
// and a read-only file is refused (kDosAccessDenied). Pending output is
// flushed first. Returns a DOS error code; on failure nothing changed.
[[nodiscard]] std::int16_t redirect_standard_handle(int handle, std::string_view dos_path,
                                                    RedirectKind kind, SavedStandardHandle& saved);
// Puts the handle back as it was (pending output flushed, buffered input dropped).
void restore_standard_handle(SavedStandardHandle& saved);

// Sets a variable of this process's environment (removes it for an empty
// value). PATH is the DOS search path: it sets TUVK_PATH, so the host PATH
// stays as it is for the host program search.
void set_environment(std::string_view name, std::string_view value);
// Every variable as NAME=value, PATH in its DOS form, in the host's order.
std::vector<std::string> environment_strings();

// The host path of an executable regular file called name (no "/" in it) in
// a directory of the host PATH; empty when there is none.
std::string find_host_program(std::string_view name);

}  // namespace platform
