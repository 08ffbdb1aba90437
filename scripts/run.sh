#!/usr/bin/env bash
# Demonstrates Quorvane on a simulated Windows machine: builds the native
# tools, creates the machine when there is none yet (a fresh one only with
# --fresh), packs the sample GDF into game_gdf.dll in the game's folder on
# its drive C, runs quorvane there (without arguments, as a game's installer
# does, unless given some after --) and shows what it left.
#
#   bash scripts/run.sh [--fresh] [--edition xp|vista|win7|win10] [--per-user] [--machine DIR]
#                       [-- QUORVANE-ARGUMENTS...]
#
# --fresh makes a new machine even where one is, of --edition (default
# win7); an existing machine is otherwise kept, so that a run with -- -remove
# finds what an earlier run installed.  --per-user runs the per-user twin,
# quorvane-user, instead, on a machine made for a standard user.  QUORVANE_BUILD_DIR names a build
# folder that holds the native tools already (nothing is installed or built
# then; the default machine folder is below it): the tests use it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

edition=
fresh=false
tool=quorvane
build=${QUORVANE_BUILD_DIR:-}
machine=
while (($#)); do
  case $1 in
    --edition) edition=${2:?--edition needs xp, vista, win7 or win10}; shift 2 ;;
    --machine) machine=$(realpath -m -- "${2:?--machine needs a folder}"); shift 2 ;;
    --fresh) fresh=true; shift ;;
    --per-user) tool=quorvane-user; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ -z "$build" ]; then
  bash scripts/setup.sh
  build=$root/build/native
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quorvane quorvane-user quorvane-machine gdfpack >/dev/null
  machine=${machine:-$root/build/demo/machine}
else
  build=$(realpath -- "$build")
  machine=${machine:-$build/demo/machine}
fi

if [ "$fresh" = true ] || [ ! -e "$machine/machine.db" ]; then
  user=()
  [ "$tool" = quorvane-user ] && user=(--standard-user)
  "$build/quorvane-machine" init --edition "${edition:-win7}" "${user[@]}" "$machine"
elif [ -n "$edition" ]; then
  echo "run.sh: $machine holds a machine already; --fresh makes a new one of edition $edition" >&2
  exit 2
else
  echo "Using the machine in $machine as it is (--fresh makes a new one)"
fi

# The game is installed on the machine's drive C, as C:\Games\Lanterns of Ostry.
game=$machine/drive_c/Games/Lanterns\ of\ Ostry
mkdir -p "$game"
"$build/gdfpack" samples/demo_game.xml -o "$game/game_gdf.dll"

echo "\$ cd '$game' && $tool $*"
status=0
(cd "$game" && QUORVANE_MACHINE=$machine "$build/$tool" "$@") || status=$?
echo "$tool exited with status $status"
echo
"$build/quorvane-machine" show "$machine"
