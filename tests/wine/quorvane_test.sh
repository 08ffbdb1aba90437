#!/usr/bin/env bash
# quorvane.exe under Wine with Wine's Games Explorer: the packed sample game
# (which declares its primary play task, so IGameExplorer2 takes it) installs
# and is removed with exit status 0; a folder without a module gives 1.
#   quorvane_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect STATUS DESCRIPTION FOLDER ARGS...
  local want=$1 what=$2 folder=$3
  shift 3
  (cd "$folder" && bash "$here/run.sh" "$prefix" "$exe" "$@")
  local got=$?
  if [ "$got" -eq "$want" ]; then
    echo "ok: $what (exit $got)"
  else
    echo "FAILED: $what: exit $got, expected $want"
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/game" "$work/empty"
"$gdfpack" "$source/samples/demo_game.xml" -o "$work/game/game_gdf.dll" || exit 1

expect 0 "install the sample" "$work/game"
expect 0 "remove the sample" "$work/game" -remove
expect 1 "install from a folder without a module" "$work/empty"

echo "$((3 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
