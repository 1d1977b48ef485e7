#!/usr/bin/env bash
# Installs what building and testing need. Each need is checked by itself (a
# command, a header the compiler finds, a pkg-config module), so a machine
# that has everything needs no package manager at all; apt-get (as root, or
# through sudo) is called only for the Debian packages of what is missing.
# Without apt-get the missing needs are named: a missing build need stops the
# script, a missing test tool only warns (the tests that use it are skipped).
set -euo pipefail

has_command() { command -v "$1" >/dev/null 2>&1; }
has_header() { printf '#include <%s>\n' "$1" | "${CXX:-g++}" -E -x c++ - >/dev/null 2>&1; }
has_module() { pkg-config --exists "$1" 2>/dev/null; }

# Debian package | build or test | the check that it is there
needs=(
  "cmake|build|has_command cmake"
  "g++|build|has_command g++"
  "make|build|has_command make"
  "pkgconf|build|has_command pkg-config"
  "libgtest-dev|build|has_header gtest/gtest.h"
  "libncurses-dev|build|has_module ncursesw"
  "zlib1g-dev|build|has_header zlib.h"
  "zip|test|has_command zip"
  "unzip|test|has_command unzip"
  "7zip|test|has_command 7zz"
  "libarchive-tools|test|has_command bsdtar"
  "arj|test|has_command arj"
  "lhasa|test|has_command lhasa"
  "jlha-utils|test|has_command jlha"
  "tmux|test|has_command tmux"
  "attr|test|has_command setfattr"
  "strace|test|has_command strace"
  "openssh-server|test|has_command sshd || test -x /usr/sbin/sshd"
  "sshfs|test|has_command sshfs"
  "locales|test|! has_command localedef || test -e /usr/share/i18n/locales/tr_TR"
)

# The case tests run under a Turkish locale, where the C library's upper case
# of 'i' is not 'I'. localedef (with the sources of the locales package)
# generates it; where there is no locale or localedef command, nothing is done.
turkish_locale_missing() {
  has_command locale && has_command localedef &&
    ! locale -a 2>/dev/null | grep -qiE '^tr_TR\.utf-?8$'
}
generate_turkish_locale() {
  turkish_locale_missing || return 0
  local run=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! has_command sudo; then
      echo "bootstrap: run this script as root to generate the locale tr_TR.UTF-8;" \
        "the tests that need it are skipped" >&2
      return 0
    fi
    run="sudo"
  fi
  echo "bootstrap: generating the locale tr_TR.UTF-8" >&2
  $run localedef -i tr_TR -f UTF-8 tr_TR.UTF-8 ||
    echo "bootstrap: tr_TR.UTF-8 could not be generated; the tests that need it are skipped" >&2
}

missing=()
missing_build=()
for need in "${needs[@]}"; do
  IFS='|' read -r package kind check <<<"$need"
  if ! eval "$check"; then
    missing+=("$package")
    [ "$kind" = build ] && missing_build+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  generate_turkish_locale
  exit 0
fi

if ! has_command apt-get; then
  echo "bootstrap: missing, and no apt-get to install them (Debian package names):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  if [ ${#missing_build[@]} -gt 0 ]; then
    echo "bootstrap: the build cannot go on without: ${missing_build[*]}" >&2
    exit 1
  fi
  echo "bootstrap: only test tools are missing; the tests that need them are skipped" >&2
  generate_turkish_locale
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! has_command sudo; then
    echo "bootstrap: to install ${missing[*]}, run this script as root" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "bootstrap: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
generate_turkish_locale
