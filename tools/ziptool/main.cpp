/*
 * Passes the command line to ziptool::run and returns its answer as exit code.
 */
#include "ziptool.h"

int main(int argc, char** argv) {
    return ziptool::run(argc, argv);
}
