#include "redirected_exec.h"

#include "exec_wrappers.h"
#include "platform/lifetime.h"
#include "platform/process.h"
#include "shared/dos_files.h"

namespace runtime {

namespace {

constexpr std::size_t kMaxOutputName = 80;

// Creates (or empties) the output file and puts it under the children's
// standard output; a file that cannot be created ends the program as a
// run-time error, as a failed create of a text file does.
void begin_redirection(const std::string& output_file) {
    const std::string name = output_file.substr(0, kMaxOutputName);
    const std::int16_t error = platform::begin_child_output_redirection(name);
    if (error != 0) platform::run_time_error(error);
}

}  // namespace

std::int16_t RunRedirectedChild(const std::string& command, bool use_command_processor,
                                const std::string& output_file) {
    begin_redirection(output_file);
    std::int16_t dos_error = 0;
    std::uint16_t exit_code = 0;
    ExecPlain(command, use_command_processor, dos_error, exit_code);
    platform::end_child_output_redirection();
    return dos_error;
}

std::int16_t RunRedirectedSwappedChild(const std::string& command, bool use_command_processor,
                                       const std::string& swap_file_name,
                                       const std::string& output_file) {
    begin_redirection(output_file);
    const std::int16_t result = shared::RunWithMouseSaved(command, use_command_processor,
                                                          shared::ExecStatusProc{}, swap_file_name);
    platform::end_child_output_redirection();
    return result;
}

}  // namespace runtime
