#!/usr/bin/env bash
# Runs a Windows program in the test run's Wine prefix: run.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree="}
# Without a display, unless the test gives one (QUORVANE_WINE_DISPLAY) for
# programs that need it: every program of a prefix's session must then have
# it, since Wine's desktop window is made once, by the first that asks.
if [ -n "${QUORVANE_WINE_DISPLAY:-}" ]; then
  export DISPLAY=$QUORVANE_WINE_DISPLAY
else
  unset DISPLAY
fi
exec bash "$(dirname "$0")/wine.sh" wine "$@"
