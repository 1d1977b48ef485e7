#!/bin/sh
# Runs TUVKPRO on the bundled demo: a DOS drive C: with the home directory
# C:\TUVKPRO (TUVKPRO.INI, DEMO.TVD, ERRORS.OPL) and the program C:\DEMO
# (DEMO.EXE, a shell script, with IN and OUT commands), kept packed by the
# internal ZIP engine in C:\DEMO.ZIP between runs. The first run copies the
# drive from BUILD_DIR/demo/C to BUILD_DIR/demo-drive/C and packs the program
# after it ran; every later run unpacks it, runs it and packs it again, and
# the run counter its OUT command keeps goes up from run to run.
#
#   demo/run_demo.sh [BUILD_DIR] [--fresh] [TUVKPRO arguments...]
#       (default: build, DEMO; --fresh starts again from the bundled drive)
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
[ -x "$build/runtime/TUVKPRO" ] && [ -d "$build/demo/C" ] || {
    echo "run_demo.sh: build the programs first: cmake --build $build" >&2
    exit 1
}
build=$(cd "$build" && pwd)
kept="$build/demo-drive"
if [ "${1:-}" = "--fresh" ]; then
    rm -rf "$kept"
    shift
fi
if [ ! -d "$kept/C" ]; then
    mkdir -p "$kept"
    cp -R "$build/demo/C" "$kept/C"
fi
# The message library of this build.
cp "$build/demo/C/TUVKPRO/ERRORS.OPL" "$kept/C/TUVKPRO/ERRORS.OPL"
cd "$kept"
[ $# -gt 0 ] || set -- DEMO
status=0
TUVK_DRIVES="C=$kept/C" TUVKPRO='C:\TUVKPRO' "$build/runtime/TUVKPRO" "$@" || status=$?
if [ -f "$kept/C/DEMO.ZIP" ]; then
    echo "The demo program is packed in C:\\DEMO.ZIP; run the demo again to see its counter go up."
fi
echo "TUVKPRO ended with exit code $status"
exit $status
