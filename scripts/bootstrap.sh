#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (as root,
# or through sudo when it is there). Packages already present are skipped.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libncurses-dev zlib1g-dev zip unzip 7zip arj lhasa tmux attr)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
