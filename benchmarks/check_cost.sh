#!/usr/bin/env bash
# What `gdfpack check` costs against the tool's own runs: a GDF of TASKS
# tasks (1 000 by default) checked whole, against one installation of it by
# the native quorvane on a machine of each edition the check previews, the
# tool's runs summed.  Each timed installation follows an untimed removal;
# the machines are made once, outside the timing (the check makes its own,
# and that is part of its cost).  Prints the median, fastest and slowest of
# each, and the ratio of the medians (the goal: at most 3).
#
#   benchmarks/check_cost.sh NATIVE_BUILD_DIR [REPETITIONS] [TASKS]
#   e.g. benchmarks/check_cost.sh build/native 5 1000
set -euo pipefail
native=$(realpath "${1:?usage: check_cost.sh NATIVE_BUILD_DIR [REPETITIONS] [TASKS]}")
repetitions=${2:-5}
tasks=${3:-1000}
for program in quorvane quorvane-machine gdfpack quorvane_spawn_timer; do
  [ -x "$native/$program" ] || { echo "check_cost.sh: $native/$program is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-check-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The GDF: a primary task, then play tasks 1 to TASKS-1, each a file task
# with arguments.
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n<GameDefinitionFile>\n'
  printf '  <GameDefinition gameID="{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}">\n'
  printf '    <Name>Check Cost</Name>\n    <ExtendedProperties><GameTasks><Play>\n'
  printf '      <Primary><FileTask path="Bin\\game.exe"/></Primary>\n'
  for ((i = 1; i < tasks; i++)); do
    printf '      <Task index="%d" name="Task %d"><FileTask path="Bin\\t%d.exe" arguments="-n %d"/></Task>\n' \
      "$i" "$i" "$i" "$i"
  done
  printf '    </Play></GameTasks></ExtendedProperties>\n  </GameDefinition>\n</GameDefinitionFile>\n'
} >"$work/tasks.xml"
"$native/gdfpack" "$work/tasks.xml" -o "$work/game_gdf.dll"

# The editions the check previews, from its own help (EDITIONS="xp vista
# win7" for a build whose help does not list them so).
editions=${EDITIONS:-$("$native/gdfpack" check --help | sed -n 's/^(\(.*\)) with the GDF.*/\1/p' | tr -d ',')}
[ -n "$editions" ] || { echo "check_cost.sh: no editions in gdfpack check --help" >&2; exit 2; }

source "$(dirname "$0")/summary.sh"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
tool_total=0
for edition in $editions; do
  machine=$work/$edition
  "$native/quorvane-machine" init --edition "$edition" --skip-pause "$machine" >/dev/null
  game=$machine/drive_c/Games/Game
  mkdir -p "$game"
  cp "$work/game_gdf.dll" "$game/"
  # A first installation warms the caches and leaves something to remove.
  (cd "$game" && QUORVANE_MACHINE=$machine "$native/quorvane" >/dev/null 2>&1) || true
  (cd "$game" && QUORVANE_MACHINE=$machine \
    "$native/quorvane_spawn_timer" "$repetitions" -- "$native/quorvane" -remove -- \
    "$native/quorvane") >"$work/$edition.times"
  median=$(summary "quorvane on $edition" "$work/$edition.times" 3>&1 >&2)
  tool_total=$((tool_total + median))
done
(cd "$work" && "$native/quorvane_spawn_timer" "$repetitions" -- true -- \
  "$native/gdfpack" check tasks.xml) >"$work/check.times"
check_median=$(summary "gdfpack check" "$work/check.times" 3>&1 >&2)
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v tool="$tool_total" -v check="$check_median" -v tasks="$tasks" 'BEGIN {
  printf "%d tasks: the tool'"'"'s runs %.1f ms in all, the check %.1f ms: ratio %.2f\n",
         tasks, tool / 1000, check / 1000, check / tool }'
