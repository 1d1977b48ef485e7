/*
 * Hands the arguments to the command processor and returns its exit code.
 */
#include <string>
#include <vector>

#include "command/command_processor.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return command::run_command_processor(args);
}
