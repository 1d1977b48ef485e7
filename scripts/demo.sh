#!/usr/bin/env bash
# Builds the programs and runs TUVKPRO on the bundled demo program in a
# scratch DOS drive (in the terminal when there is one, headless otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target TUVKPRO command demo_drive 2>&1 | tail -n 1
exec sh demo/run_demo.sh build "$@"
