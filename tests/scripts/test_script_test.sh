#!/usr/bin/env bash
# scripts/test.sh with stand-ins for cmake and ctest: every half runs whatever
# the others gave, each ends with its summary line, and the script fails when
# any half failed (a build or a test).
set -euo pipefail
# The sanitizer half of a real run hands its settings down to this test: the
# script under test must be seen from a clean environment.
unset ASAN_OPTIONS
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tuvk-test-script-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# A tree holding the script, a bootstrap that has nothing to do, and a bin
# directory of stand-ins: cmake fails the build of the folder in FAIL_BUILD,
# ctest the tests of the folder in FAIL_TESTS (one of three).
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$root/scripts/test.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/bootstrap.sh"
cat > "$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --build ]; then
  [ "$2" = "${FAIL_BUILD:-}" ] && { echo "stand-in: the build of $2 failed" >&2; exit 2; }
  mkdir -p "$2"
fi
exit 0
STUB
cat > "$work/bin/ctest" <<'STUB'
#!/bin/sh
here=$(basename "$PWD")
echo "$here ${ASAN_OPTIONS:-}" >> "$RAN"
if [ "$here" = "${FAIL_TESTS:-}" ]; then
  echo "67% tests passed, 1 tests failed out of 3"
  exit 8
fi
echo "100% tests passed, 0 tests failed out of 3"
STUB
chmod +x "$work/bin/cmake" "$work/bin/ctest"

# check NAME FAIL_BUILD FAIL_TESTS WANT_STATUS NORMAL_LINE SANITIZER_LINE THREAD_LINE
check() {
  local name=$1 status=0
  rm -rf "$work/tree/build" "$work/tree/build-asan" "$work/tree/build-tsan" "$work/ran"
  FAIL_BUILD=$2 FAIL_TESTS=$3 RAN=$work/ran JOBS=1 PATH="$work/bin:$PATH" \
    bash "$work/tree/scripts/test.sh" > "$work/out" 2>&1 || status=$?
  local summary ran=""
  summary=$(tail -3 "$work/out")
  [ -f "$work/ran" ] && ran=$(cat "$work/ran")
  # Every tree that built ran its tests, in order, the sanitizer's with its
  # settings.
  local want_ran="" tree line
  for tree in build build-asan build-tsan; do
    [ "$2" = "$tree" ] && continue
    line="$tree "
    [ "$tree" = build-asan ] && line="$tree detect_leaks=0"
    want_ran="${want_ran:+$want_ran
}$line"
  done
  if { [ "$4" = 0 ] && [ "$status" != 0 ]; } || { [ "$4" != 0 ] && [ "$status" = 0 ]; } ||
    [ "$summary" != "$5
$6
$7" ] || [ "$ran" != "$want_ran" ]; then
    echo "FAIL $name: status $status, ran [$ran] (want [$want_ran]), summary:"
    printf '%s\n' "$summary"
    failures=$((failures + 1))
  fi
}

pass="3 passed, 0 failed"
check "all pass" "" "" 0 "normal: $pass" "sanitizer: $pass" "thread: $pass"
check "normal tests fail" "" build 1 "normal: 2 passed, 1 failed" "sanitizer: $pass" "thread: $pass"
check "sanitizer tests fail" "" build-asan 1 "normal: $pass" \
  "sanitizer: 2 passed, 1 failed" "thread: $pass"
check "thread tests fail" "" build-tsan 1 "normal: $pass" "sanitizer: $pass" \
  "thread: 2 passed, 1 failed"
check "normal build fails" build "" 1 "normal: the build failed, no test ran" \
  "sanitizer: $pass" "thread: $pass"
check "sanitizer build fails" build-asan "" 1 "normal: $pass" \
  "sanitizer: the build failed, no test ran" "thread: $pass"
check "thread build fails" build-tsan "" 1 "normal: $pass" "sanitizer: $pass" \
  "thread: the build failed, no test ran"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "scripts/test.sh: 7 cases passed"
