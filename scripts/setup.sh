#!/usr/bin/env bash
# Installs what building and testing Quorvane needs on a Debian machine,
# skipping the install when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libxml2-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 debootstrap gcc-multilib
  xvfb xdotool x11-apps liblnk-utils
  nsis wixl
  zip unzip xz-utils
  python3 python3-pil python3-pefile icoutils osslsigncode openssl
  chromium fonts-dejavu-core
)
# npm (for the Inno Setup compiler, scripts/innosetup.sh): Debian's, unless
# the machine has one already (a Node.js of its own carries its npm).
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
