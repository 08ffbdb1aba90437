#!/usr/bin/env bash
# Makes a fresh Wine prefix for this test run (never the user's ~/.wine).
# Mono is kept out; mshtml stays, because it registers the res: protocol
# through which Wine's Games Explorer reads a module's GDF.
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree="
unset DISPLAY
bash "$(dirname "$0")/wine.sh" wineboot --init
bash "$(dirname "$0")/wine.sh" wineserver --wait
