#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the cases of the
# engine's threads (pack, read-back, extraction) once more with
# ThreadSanitizer. Each half runs whatever the others
# gave; the script ends with one summary line per half and exits non-zero
# when any failed. JOBS sets how many build jobs run at once (default: every
# processor), TEST_JOBS how many tests (default: twice JOBS, as a test spends
# about half its time waiting on its programs, files and mounts). Each step
# prints how long it took ("timing: normal build 312s").
#
# The trees are unity builds (CMAKE_UNITY_BUILD): each target's sources are
# compiled a few at a time as one file, which halves the compile time; the
# programs and tests are the same code either way.

set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh || exit 1
jobs=${JOBS:-$(nproc)}
test_jobs=${TEST_JOBS:-$((2 * jobs))}
logs=$(mktemp -d "${TMPDIR:-/tmp}/tuvk-test-XXXXXX")
trap 'rm -rf "$logs"' EXIT

# build NAME BUILD_DIR TARGET CMAKE_ARGS...: configures and builds one tree
# (TARGET "all" for everything, or several names split by spaces); on
# failure the reason goes to $logs/NAME.summary.
build() {
  local name=$1 dir=$2 target=$3
  shift 3
  local start=$SECONDS
  if ! cmake -S . -B "$dir" "$@" >/dev/null; then
    echo "$name: the configuration failed, no test ran" > "$logs/$name.summary"
    return 1
  fi
  echo "timing: $name configure $((SECONDS - start))s"
  start=$SECONDS
  # shellcheck disable=SC2086 # target may name several, split on spaces
  if ! cmake --build "$dir" -j"$jobs" --target $target; then
    echo "$name: the build failed, no test ran" > "$logs/$name.summary"
    return 1
  fi
  echo "timing: $name build $((SECONDS - start))s"
}

# run_tests NAME BUILD_DIR TIMEOUT ENV [CTEST_ARGS...]: runs a built tree's
# tests; its summary line goes to $logs/NAME.summary.
run_tests() {
  local name=$1 dir=$2 timeout=$3 env=$4
  shift 4
  local status=0 start=$SECONDS
  (cd "$dir" && env $env ctest --output-on-failure -j"$test_jobs" --timeout "$timeout" "$@") |
    tee "$logs/$name.ctest" || status=$?
  # ctest's own closing line: "NN% tests passed, F tests failed out of T".
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$name.ctest" |
    tail -1)
  if [ -n "$line" ]; then
    local failed total
    failed=$(printf '%s\n' "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    total=$(printf '%s\n' "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    echo "$name: $((total - failed)) passed, $failed failed" > "$logs/$name.summary"
  else
    echo "$name: ctest ended with status $status before its summary" > "$logs/$name.summary"
  fi
  echo "timing: $name tests $((SECONDS - start))s"
  return "$status"
}

checked=(-DCMAKE_BUILD_TYPE=Debug -DTUVK_BENCH=OFF -DCMAKE_UNITY_BUILD=ON)
normal=0 sanitizer=0 thread=0
SECONDS=0

# The normal build keeps line tables only (-g1): enough for a profile or a
# backtrace, and a quarter quicker to build than full debugging data.
if build normal build all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"; then
  run_tests normal build 300 "" || normal=$?
else
  normal=1
fi
if build sanitizer build-asan all "${checked[@]}" -DTUVK_SANITIZE=ON; then
  run_tests sanitizer build-asan 600 ASAN_OPTIONS=detect_leaks=0 || sanitizer=$?
else
  sanitizer=1
fi
# The thread cases' binary alone (and the libraries it links).
if build thread build-tsan zip_thread_tests "${checked[@]}" -DTUVK_SANITIZE_THREADS=ON; then
  run_tests thread build-tsan 600 TSAN_OPTIONS=halt_on_error=1 -R '^Parallel(Add|ReadBack|Extract)\.' ||
    thread=$?
else
  thread=1
fi

echo
echo "all halves: ${SECONDS}s"
cat "$logs/normal.summary" "$logs/sanitizer.summary" "$logs/thread.summary"
[ "$normal" -eq 0 ] && [ "$sanitizer" -eq 0 ] && [ "$thread" -eq 0 ]
