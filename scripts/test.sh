#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer. Both halves run whatever
# the other gave; the script ends with one summary line per half and exits
# non-zero when either failed. JOBS sets how many build and test jobs run at
# once (default: every processor).
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh || exit 1
jobs=${JOBS:-$(nproc)}
logs=$(mktemp -d "${TMPDIR:-/tmp}/tuvk-test-XXXXXX")
trap 'rm -rf "$logs"' EXIT

# half NAME BUILD_DIR TIMEOUT ENV CMAKE_ARGS...: configures, builds and tests
# one half; its summary line goes to $logs/NAME.summary.
half() {
  local name=$1 dir=$2 timeout=$3 env=$4
  shift 4
  local summary=$logs/$name.summary
  if ! cmake -S . -B "$dir" "$@" >/dev/null; then
    echo "$name: the configuration failed, no test ran" > "$summary"
    return 1
  fi
  if ! cmake --build "$dir" -j"$jobs"; then
    echo "$name: the build failed, no test ran" > "$summary"
    return 1
  fi
  local status=0
  (cd "$dir" && env $env ctest --output-on-failure -j"$jobs" --timeout "$timeout") |
    tee "$logs/$name.ctest" || status=$?
  # ctest's own closing line: "NN% tests passed, F tests failed out of T".
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$name.ctest" |
    tail -1)
  if [ -n "$line" ]; then
    local failed total
    failed=$(printf '%s\n' "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    total=$(printf '%s\n' "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    echo "$name: $((total - failed)) passed, $failed failed" > "$summary"
  else
    echo "$name: ctest ended with status $status before its summary" > "$summary"
  fi
  return "$status"
}

normal=0
half normal build 300 "" -DCMAKE_BUILD_TYPE=RelWithDebInfo || normal=$?
sanitizer=0
half sanitizer build-asan 600 ASAN_OPTIONS=detect_leaks=0 \
  -DCMAKE_BUILD_TYPE=Debug -DTUVK_SANITIZE=ON -DTUVK_BENCH=OFF || sanitizer=$?

echo
cat "$logs/normal.summary" "$logs/sanitizer.summary"
[ "$normal" -eq 0 ] && [ "$sanitizer" -eq 0 ]
