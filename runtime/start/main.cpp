// TUVKPRO: runs a managed program from its information file.
#include "runtime/launcher.h"

int main(int argc, char** argv) {
    runtime::LauncherMain(argc, argv);
}
