#!/usr/bin/env bash
# Builds the programs and runs TUVKPRO on the bundled demo program in its
# DOS drive (kept in build/demo-drive between runs; --fresh starts it again),
# in the terminal when there is one, headless otherwise. Arguments go to
# demo/run_demo.sh. JOBS sets how many compile jobs run at once (default:
# every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
jobs=${JOBS:-$(nproc)}
echo "demo: building TUVKPRO and the command processor with $jobs jobs (the first build takes a few minutes)" >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build's own progress and, on failure, the compiler's messages; the
# demo runs only after a build that succeeded.
if ! cmake --build build -j"$jobs" --target TUVKPRO command demo_drive >&2; then
  echo "demo: the build failed (the compiler's messages are above)" >&2
  exit 1
fi
exec sh demo/run_demo.sh build "$@"
