#!/usr/bin/env bash
# Runs a Windows program in the test run's Wine prefix: run.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree="}
unset DISPLAY
exec bash "$(dirname "$0")/wine.sh" wine "$@"
