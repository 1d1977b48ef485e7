// install: copies a product from a source directory to its destination.
#include <cstdio>

#include "install/install.h"
#include "shared/usage.h"

int main(int argc, char** argv) {
    // The installer takes no arguments; only a request for its usage is
    // answered, before any screen is set up.
    if (argc > 1 && shared::AsksForUsage(argv[1])) {
        std::fputs(install::kUsageText, stdout);
        return 1;
    }
    install::InstallMain();
}
