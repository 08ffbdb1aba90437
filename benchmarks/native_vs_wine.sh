#!/usr/bin/env bash
# `quorvane -remove` natively (the stand-in, machine edition xp) against
# `quorvane.exe -remove` under Wine without its Games Explorer
# (WINEDLLOVERRIDES="mscoree=;gameux=d"): the same five-task game on the
# upgrade route on both.  Each timed removal follows an untimed
# installation.  Wine runs in a prefix of its own in a temporary folder,
# with a persistent wineserver, so that server start-up is not counted.
# Prints each side's median, fastest and slowest removal and the ratio of
# the medians.
#
#   benchmarks/native_vs_wine.sh QUORVANE_EXE NATIVE_BUILD_DIR [REPETITIONS]
#   e.g. benchmarks/native_vs_wine.sh build/windows-x64/quorvane.exe build/native 20
set -euo pipefail
exe=$(realpath "${1:?usage: native_vs_wine.sh QUORVANE_EXE NATIVE_BUILD_DIR [REPETITIONS]}")
native=$(realpath "${2:?usage: native_vs_wine.sh QUORVANE_EXE NATIVE_BUILD_DIR [REPETITIONS]}")
repetitions=${3:-20}
source=$(cd "$(dirname "$0")/.." && pwd)
for program in "$native/quorvane" "$native/quorvane-machine" "$native/gdfpack" \
  "$native/quorvane_spawn_timer" "$exe"; do
  [ -x "$program" ] || [ -f "$program" ] || { echo "native_vs_wine.sh: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d /tmp/quorvane-native-vs-wine-XXXXXX)
prefix=$work/prefix
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "making a Wine prefix in $prefix ..." >&2
bash "$source/tests/wine/make_prefix.sh" "$prefix" >/dev/null 2>&1
export WINEPREFIX=$prefix WINEDEBUG=-all
unset DISPLAY
wineserver -p

mkdir -p "$work/wine-game" "$work/native-game"
"$native/gdfpack" "$source/benchmarks/data/five_tasks.xml" -o "$work/wine-game/game_gdf.dll"
cp "$work/wine-game/game_gdf.dll" "$work/native-game/game_gdf.dll"
"$native/quorvane-machine" init --edition xp --skip-pause "$work/machine" >/dev/null

# run_native ARGS... / run_wine ARGS...: one run in the game's folder.
run_native() { (cd "$work/native-game" && QUORVANE_MACHINE=$work/machine "$native/quorvane" "$@") >/dev/null 2>&1; }
run_wine() {
  (cd "$work/wine-game" && WINEDLLOVERRIDES="mscoree=;gameux=d" wine "$exe" "$@") >/dev/null 2>&1
}

# measure SIDE: REPETITIONS removal times in microseconds, one a line.  The
# runs are spawned by quorvane_spawn_timer, not by this shell, so that no
# shell fork is counted; each timed removal follows an untimed installation.
measure() {
  case $1 in
    native)
      (cd "$work/native-game" && QUORVANE_MACHINE=$work/machine \
        "$native/quorvane_spawn_timer" "$repetitions" -- "$native/quorvane" -- "$native/quorvane" -remove) ;;
    wine)
      (cd "$work/wine-game" && WINEDLLOVERRIDES="mscoree=;gameux=d" \
        "$native/quorvane_spawn_timer" "$repetitions" -- wine "$exe" -- wine "$exe" -remove) ;;
  esac
}

source "$source/benchmarks/summary.sh"

# A first run of each warms the caches (and Wine's prefix) and is not counted.
run_native && run_native -remove
run_wine && run_wine -remove

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
measure native >"$work/native.times"
measure wine >"$work/wine.times"
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
native_median=$(summary native "$work/native.times" 2 3>&1 >&2)
wine_median=$(summary wine "$work/wine.times" 2 3>&1 >&2)
awk -v n="$native_median" -v w="$wine_median" \
  'BEGIN { r = w / n; printf "ratio of medians (Wine / native): %.1f (goal: at least 50: %s)\n", r, (r >= 50) ? "met" : "not met" }'
