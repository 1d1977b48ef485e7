/*
 * Writes a batch file that loads Tame, runs the command passed as its parameters and then unloads
 * Tame; without a first parameter it skips straight to the end.
 */
#include "files/tame_batch_file.h"

#include <vector>

#include "file_support.h"

namespace files {

// TamePath is joined directly to the program names, so a non-empty path needs its trailing
// separator.
std::int16_t WriteTameBatchFile(const std::string& HomeDirectory, const std::string& TamePath) {
    const std::vector<std::string> lines = {
        "@ECHO OFF",
        "IF \"%1\" == \"\" GOTO QUIT",
        "",
        ":* Load Tame into memory",
        TamePath + "Tame-Res",
        "",
        ":* Run the program",
        "%1 %2 %3 %4 %5 %6 %7 %8 %9",
        "",
        ":* Unload Tame from memory",
        TamePath + "Tame /Uninstall",
        "",
        ":QUIT",
        "EXIT",
    };
    return detail::write_lines(HomeDirectory + kTameBatchFileName, lines);
}

}  // namespace files
