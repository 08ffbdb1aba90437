#!/usr/bin/env bash
# Demonstrates Quorvane on a simulated Windows machine: builds the native
# tools, creates a fresh machine, packs the sample GDF into game_gdf.dll in
# the game's folder on its drive C, runs quorvane there without
# arguments (as a game's installer does) and shows what it left.
#
#   bash scripts/run.sh [--edition xp|vista|win7|win10] [--machine DIR] [-- QUORVANE-ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

edition=win7
machine=$root/build/demo/machine
while (($#)); do
  case $1 in
    --edition) edition=${2:?--edition needs xp, vista, win7 or win10}; shift 2 ;;
    --machine) machine=$(realpath -m -- "${2:?--machine needs a folder}"); shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" --target quorvane quorvane-machine gdfpack >/dev/null

# The game is installed on the machine's drive C, as C:\Games\Lanterns of Ostry.
build/native/quorvane-machine init --edition "$edition" "$machine"
game=$machine/drive_c/Games/Lanterns\ of\ Ostry
mkdir -p "$game"
build/native/gdfpack samples/demo_game.xml -o "$game/game_gdf.dll"

echo "\$ cd '$game' && quorvane $*"
status=0
(cd "$game" && QUORVANE_MACHINE=$machine "$root/build/native/quorvane" "$@") || status=$?
echo "quorvane exited with status $status"
echo
build/native/quorvane-machine show "$machine"
