#pragma once
// The bundled DOS command processor: runs one command line ("/C LINE") with
// batch files (.BAT, .BTM) line by line, its internal commands, variables and
// redirection, and external programs found in DOS order or, for a bare name
// DOS cannot find, on the host's PATH. Its exit code is the errorlevel after
// the last command.

#include <string>
#include <vector>

namespace command {

// Runs the processor on its arguments (without the program's own name):
// "/C" and the line, either as one argument or as several joined by blanks.
// Returns the exit code: the errorlevel (0 to 255), or 1 for a usage error.
int run_command_processor(const std::vector<std::string>& args);

}  // namespace command
