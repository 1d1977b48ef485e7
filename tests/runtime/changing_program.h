#pragma once
// The program of the cycle tests: it records each tree it is given and
// changes it, so that a test can see what every run found.

#include <string>

#include "launcher_harness.h"

namespace launcher_test {

// A program that copies its tree out as it finds it (before/N) and as it
// leaves it (after/N), and changes it in between: a counter goes up, a file
// is added in a new directory, one is rewritten and one deleted.
inline void changing_program(ScratchDrive& d) {
    const std::string out = d.root().string();
    d.script(d.program_dir() / "DEMO.EXE",
             "n=$(cat count.txt 2>/dev/null || echo 0); n=$((n+1))\n"
             "mkdir -p " +
                 out + "/before/$n && cp -a . " + out +
                 "/before/$n/\n"
                 "echo $n > count.txt\n"
                 "mkdir -p \"New Dir $n\" && head -c 5000 /dev/urandom > \"New Dir $n/blob.bin\"\n"
                 "echo changed $n >> DATA/changing.txt\n"
                 "rm -f \"doomed $n.txt\"\n"
                 "mkdir -p " +
                 out + "/after/$n && cp -a . " + out + "/after/$n/\n");
}

}  // namespace launcher_test
