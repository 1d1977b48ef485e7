#!/bin/sh
# Runs TUVKPRO on the bundled demo: a scratch DOS drive C: with the home
# directory C:\TUVKPRO (TUVKPRO.INI, DEMO.TVD, ERRORS.OPL) and the program
# C:\DEMO (DEMO.EXE, a shell script, with IN and OUT commands). The drive is
# copied fresh from BUILD_DIR/demo/C into a temporary directory for each run.
#
#   demo/run_demo.sh [BUILD_DIR] [TUVKPRO arguments...]    (default: build, DEMO)
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
[ -x "$build/runtime/TUVKPRO" ] && [ -d "$build/demo/C" ] || {
    echo "run_demo.sh: build the programs first: cmake --build $build" >&2
    exit 1
}
build=$(cd "$build" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tuvk-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$build/demo/C" "$scratch/C"
cd "$scratch"
[ $# -gt 0 ] || set -- DEMO
status=0
TUVK_DRIVES="C=$scratch/C" TUVKPRO='C:\TUVKPRO' "$build/runtime/TUVKPRO" "$@" || status=$?
echo "TUVKPRO ended with exit code $status"
exit $status
