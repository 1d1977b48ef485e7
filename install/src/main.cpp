// install: copies a product from a source directory to its destination.
#include "install/install.h"

int main() {
    install::InstallMain();
}
