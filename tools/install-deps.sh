#!/usr/bin/env bash
# Installs the Debian packages that building, testing and fuzzing morn need.
# Asks apt only when something is missing, so a prepared machine stays offline.
set -euo pipefail
packages=(g++ cmake make libgtest-dev libgmock-dev python3 python3-olefile libgsf-bin
          clang libclang-rt-14-dev libc-bin time dpkg-dev groff-base)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
