#!/usr/bin/env bash
# Makes a fresh Wine prefix for this test run (never the user's ~/.wine).
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot --init
wineserver --wait
