#!/usr/bin/env bash
# scripts/bootstrap.sh on machines it cannot change: a PATH holding only some
# tools (links to the real ones), with a stand-in apt-get that records what it
# is asked for, or with no apt-get at all.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tuvk-bootstrap-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# A tool's path: along PATH, or in /usr/sbin (sshd), which a user's PATH may lack.
find_tool() {
  command -v "$1" || { [ -x "/usr/sbin/$1" ] && echo "/usr/sbin/$1"; } || true
}

# A bin directory with every tool the script and its checks use, less those
# named; with_apt adds the recording apt-get and a sudo that runs its command.
make_bin() {
  local bin=$1 with_apt=$2
  shift 2
  mkdir -p "$bin"
  for tool in bash env id cat printf grep cmake g++ make pkg-config zip unzip 7zz bsdtar arj lhasa jlha tmux setfattr strace sshd sshfs; do
    case " $* " in *" $tool "*) continue ;; esac
    local real
    real=$(find_tool "$tool")
    [ -n "$real" ] && ln -s "$real" "$bin/$tool"
  done
  if [ "$with_apt" = yes ]; then
    printf '#!/bin/sh\necho "$*" >> %s/apt.log\n' "$work" > "$bin/apt-get"
    printf '#!/bin/sh\nexec "$@"\n' > "$bin/sudo"
    chmod +x "$bin/apt-get" "$bin/sudo"
  fi
}

# check NAME STATUS APT_GET_CALLS STDERR_PART (an empty part: nothing on stderr)
check() {
  local name=$1 want_status=$2 want_apt=$3 want_err=$4 status=0
  PATH=$bin bash "$root/scripts/bootstrap.sh" 2> "$work/err" || status=$?
  local apt=""
  [ -f "$work/apt.log" ] && apt=$(cat "$work/apt.log")
  local err_ok=yes
  if [ -z "$want_err" ]; then
    [ -s "$work/err" ] && err_ok=no
  else
    grep -qF -- "$want_err" "$work/err" || err_ok=no
  fi
  if [ "$status" != "$want_status" ] || [ "$apt" != "$want_apt" ] || [ "$err_ok" = no ]; then
    echo "FAIL $name: status $status (want $want_status), apt-get [$apt] (want [$want_apt])"
    cat "$work/err"
    failures=$((failures + 1))
  fi
  rm -f "$work/apt.log"
}

for tool in cmake g++ make pkg-config zip unzip 7zz bsdtar arj lhasa jlha tmux setfattr strace sshd sshfs; do
  if [ -z "$(find_tool "$tool")" ]; then
    echo "SKIP: $tool is not installed here, so a machine with every tool cannot be built"
    exit 0
  fi
done

bin=$work/all; make_bin "$bin" no
check "every tool, no apt-get" 0 "" ""

bin=$work/all-apt; make_bin "$bin" yes
check "every tool: apt-get is not called" 0 "" ""

bin=$work/no-arj-apt; make_bin "$bin" yes arj tmux
check "only the missing tools are installed" 0 "$(printf 'update -qq\ninstall -y -qq arj tmux')" \
  "installing arj tmux"

bin=$work/no-arj; make_bin "$bin" no arj
check "a missing test tool without apt-get warns" 0 "" "tests that need them are skipped"

bin=$work/no-cmake; make_bin "$bin" no cmake
check "a missing build tool without apt-get stops" 1 "" "cannot go on without: cmake"

# A machine whose locales lack tr_TR.UTF-8: stand-ins for locale (which lists
# none) and localedef (which records its call where apt-get does).
if [ -e /usr/share/i18n/locales/tr_TR ]; then
  bin=$work/no-turkish; make_bin "$bin" yes
  printf '#!/bin/sh\nprintf "C\\nC.utf8\\nPOSIX\\n"\n' > "$bin/locale"
  printf '#!/bin/sh\necho "localedef $*" >> %s/apt.log\n' "$work" > "$bin/localedef"
  chmod +x "$bin/locale" "$bin/localedef"
  check "a missing Turkish locale is generated" 0 "localedef -i tr_TR -f UTF-8 tr_TR.UTF-8" \
    "generating the locale tr_TR.UTF-8"
  printf '#!/bin/sh\nprintf "C\\ntr_TR.utf8\\nPOSIX\\n"\n' > "$bin/locale"
  check "a Turkish locale that is there is left alone" 0 "" ""
fi

[ "$failures" -eq 0 ] && echo "bootstrap: all cases passed"
exit "$failures"
