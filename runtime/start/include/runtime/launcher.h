#pragma once
// The launcher TUVKPRO. LauncherMain runs one whole run from the command line
// and never returns: the process ends with exit code 0 (done, test mode, or a
// cancel), 1 (stopped before the run proper, or the usage text), 2 (ended
// through the error path) or 3 (a run-time error).

namespace runtime {

[[noreturn]] void LauncherMain(int argc, char** argv);

}  // namespace runtime
