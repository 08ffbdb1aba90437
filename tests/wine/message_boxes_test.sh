#!/usr/bin/env bash
# quorvane.exe's two message boxes under Wine, on an X display of this test's
# own (Xvfb): the usage box of -? and the box for a GDF without a Play element,
# the latter on both routes that reach the task reader under Wine (Wine's
# Games Explorer through IGameExplorer, and the upgrade registry route with
# gameux disabled). Each box is found by its caption, photographed, closed with
# Return like a user would, and its text read from Wine's msgbox channel; then
# the program's exit status is checked. Every wait is bounded.
#   message_boxes_test.sh PREFIX QUORVANE_EXE GDFPACK ARTEFACT_DIR
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 artefacts=$4
here=$(cd "$(dirname "$0")" && pwd)

readonly usage_text="This application is not intended to be used directly."
readonly tasks_text="The game task information is missing! Please check your GDF file and reinstall the game again!"
readonly find_seconds=60   # the first windowed start in a prefix is slow
readonly close_seconds=30

export WINEPREFIX=$prefix WINEDEBUG="fixme-all,trace+msgbox"
work=$(mktemp -d)
xvfb_pid=""
failures=0
passed=0

cleanup() {
  # Wine first, while its display is still there; then the display.
  if [ -n "$xvfb_pid" ]; then
    timeout 30 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

ok() { echo "ok: $*"; passed=$((passed + 1)); }
failed() { echo "FAILED: $*"; failures=$((failures + 1)); }

for tool in Xvfb xdotool xwd wine wineserver od; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done

# A window created by a process of a wineserver that was started without a
# display goes nowhere: wait until no earlier run holds the prefix's server.
if ! timeout 120 wineserver -w; then
  echo "FAILED: the prefix's wineserver is still busy after 120 s"
  exit 1
fi

# The display: the first free number from 90 on (lib.sh).
source "$here/lib.sh"
if ! start_display "$work"; then
  echo "FAILED: Xvfb did not start on any display from :90 to :189"
  exit 1
fi
export DISPLAY=$display
echo "display $DISPLAY"

# Reads the XWD file's header (25 big-endian 32-bit fields) into xwd_fields.
read_xwd_header() {
  # shellcheck disable=SC2207
  xwd_fields=($(od -A n -t u4 --endian=big -N 100 -v "$1"))
  [ "${#xwd_fields[@]}" -eq 25 ]
}

# True when the XWD picture holds at least three pixel values (drawn, not
# a blank rectangle).
xwd_drawn() {
  read_xwd_header "$1" || return 1
  local start=$((xwd_fields[0] + xwd_fields[19] * 12))
  local values
  values=$(tail -c +$((start + 1)) "$1" | od -A n -t x4 -v | tr -s ' ' '\n' | sort -u | grep -c .)
  [ "$values" -ge 3 ]
}

# check_xwd FILE WINDOW CAPTION: a well-formed ZPixmap XWD file of exactly the
# window's size, named after it.
check_xwd() {
  local file=$1 window=$2 caption=$3
  if ! [ -s "$file" ]; then failed "screenshot $file missing or empty"; return; fi
  if ! read_xwd_header "$file"; then failed "screenshot $file: header cut short"; return; fi
  local header=${xwd_fields[0]} version=${xwd_fields[1]} format=${xwd_fields[2]}
  local width=${xwd_fields[4]} height=${xwd_fields[5]} line=${xwd_fields[12]}
  local colours=${xwd_fields[19]}
  local geometry
  geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: //p')
  local name
  name=$(tail -c +101 "$file" | head -c $((header - 100)) | tr -d '\0')
  local want_size=$((header + colours * 12 + line * height))
  local size
  size=$(stat -c %s "$file")
  if [ "$version" -eq 7 ] && [ "$format" -eq 2 ] && [ "${width}x${height}" = "$geometry" ] &&
     [ "$name" = "$caption" ] && [ "$size" -eq "$want_size" ]; then
    ok "screenshot $(basename "$file"): XWD version 7, ${width}x${height}, window \"$name\", $size bytes"
  else
    failed "screenshot $file: version $version, format $format, ${width}x${height} (window $geometry), name \"$name\", $size bytes (expected $want_size)"
  fi
  xwd_drawn "$file" || failed "screenshot $file: the picture is blank"
  # A PNG beside it, when ImageMagick is there to make one.
  if convert -version 2>/dev/null | grep -q ImageMagick; then
    local png=${file%.xwd}.png
    if convert "xwd:$file" "png:$png" 2>/dev/null &&
       [ "$(head -c 8 "$png" | od -A n -t x1 | tr -d ' ')" = "89504e470d0a1a0a" ]; then
      ok "screenshot $(basename "$png") written"
    else
      failed "could not turn $file into a PNG"
    fi
  fi
}

# Ends the run in the background if it is still alive (and everything else
# in the prefix with it).
stop_run() {
  if kill -0 "$1" 2>/dev/null; then
    wineserver -k 2>/dev/null
    wait "$1" 2>/dev/null
  fi
}

# box_run NAME CAPTION TEXT STATUS FOLDER SHOT DLL_OVERRIDES ARGS...
# Runs quorvane.exe in FOLDER, expects exactly one box with CAPTION and TEXT,
# closes it with Return, and expects the exit status STATUS. SHOT, when not
# empty, is where the box's screenshot goes.
box_run() {
  local name=$1 caption=$2 text=$3 want=$4 folder=$5 shot=$6 overrides=$7
  shift 7
  local log="$work/$name.stderr"
  (cd "$folder" && WINEDLLOVERRIDES=$overrides exec wine "$exe" "$@") >/dev/null 2>"$log" &
  local pid=$!

  local window="" i
  for ((i = 0; i < find_seconds * 2; i++)); do
    window=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      failed "$name: no window \"$caption\" on $DISPLAY after ${find_seconds} s"
      stop_run "$pid"
    else
      wait "$pid"
      failed "$name: the program ended (exit $?) without a box on $DISPLAY"
    fi
    grep -E ':err:|trace:msgbox' "$log" | head -n 10
    if grep -q nodrv_CreateWindow "$log"; then
      echo "  (Wine had no display driver: the prefix's wineserver was started without a display by a run alongside)"
    fi
    return
  fi

  # xdotool matches names without regard to case: the caption must be exact.
  local title
  title=$(xdotool getwindowname "$window" 2>/dev/null)
  if [ "$title" = "$caption" ]; then
    ok "$name: box captioned \"$title\""
  else
    failed "$name: box captioned \"$title\", expected \"$caption\""
  fi

  if [ -n "$shot" ]; then
    # The window may be mapped before it is painted: try until it is drawn.
    for ((i = 0; i < 20; i++)); do
      xwd -silent -id "$window" -out "$shot" 2>/dev/null && xwd_drawn "$shot" && break
      sleep 0.25
    done
    check_xwd "$shot" "$window" "$caption"
  fi

  # Close it as a user would; try again if the key came too early.
  local waited=0
  xdotool key --window "$window" Return 2>/dev/null
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((close_seconds * 2)) ]; do
    sleep 0.5
    waited=$((waited + 1))
    if [ $((waited % 20)) -eq 0 ] && xdotool getwindowname "$window" >/dev/null 2>&1; then
      xdotool key --window "$window" Return 2>/dev/null
    fi
  done
  if kill -0 "$pid" 2>/dev/null; then
    failed "$name: still running ${close_seconds} s after its box was closed:" \
      "$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ' ')"
    stop_run "$pid"
    return
  fi
  wait "$pid"
  local status=$?
  if [ "$status" -eq "$want" ]; then
    ok "$name: exit $status"
  else
    failed "$name: exit $status, expected $want"
  fi

  local texts
  texts=$(grep -o 'trace:msgbox:MSGBOX_OnInit L"[^"]*"' "$log" |
          sed 's/^trace:msgbox:MSGBOX_OnInit L"\(.*\)"$/\1/')
  if [ "$texts" = "$text" ]; then
    ok "$name: one box, text \"$texts\""
  else
    failed "$name: box texts [$texts], expected exactly one [$text]"
  fi
}

# quiet_run NAME STATUS FOLDER DLL_OVERRIDES ARGS...: a run that shows no box
# (a box would hold it up until the time-out) and ends with STATUS.
quiet_run() {
  local name=$1 want=$2 folder=$3 overrides=$4
  shift 4
  local log="$work/$name.stderr"
  (cd "$folder" && WINEDLLOVERRIDES=$overrides exec timeout "$find_seconds" wine "$exe" "$@") \
    >/dev/null 2>"$log"
  local status=$?
  local boxes
  boxes=$(grep -c 'trace:msgbox:MSGBOX_OnInit' "$log")
  if [ "$status" -eq "$want" ] && [ "$boxes" -eq 0 ]; then
    ok "$name: no box, exit $status"
  else
    failed "$name: $boxes box(es), exit $status, expected none and $want"
    [ "$status" -eq 124 ] && wineserver -k 2>/dev/null
  fi
}

# The task folders that any shortcut of the game would be written under.
task_tree() {
  find "$prefix/drive_c/ProgramData/Microsoft/Windows/GameExplorer" 2>/dev/null | sort
}

# no_shortcuts NAME: the task folders are as they were before the first run.
no_shortcuts() {
  if [ "$(task_tree)" = "$before" ]; then
    ok "$1: no task shortcut written"
  else
    failed "$1: task folders changed: $(diff <(echo "$before") <(task_tree) | tr '\n' ' ')"
  fi
}

mkdir -p "$artefacts" "$work/none" "$work/explorer" "$work/upgrade"
rm -f "$artefacts"/*.xwd "$artefacts"/*.png
"$gdfpack" "$here/msgbox_data/no_play_game.xml" -o "$work/explorer/game_gdf.dll" || exit 1
cp "$work/explorer/game_gdf.dll" "$work/upgrade/game_gdf.dll"

box_run usage Quorvane "$usage_text" 0 "$work/none" "$artefacts/usage_box.xwd" "mscoree=" "-?"

# Without a Play element the probe finds no primary play task, so even Wine's
# Games Explorer, which offers IGameExplorer2, is used through IGameExplorer;
# the task reader then shows the box and the result S_FALSE exits 0.
before=$(task_tree)
box_run missing_tasks_explorer Quorvane "$tasks_text" 0 "$work/explorer" \
  "$artefacts/missing_tasks_box.xwd" "mscoree="
no_shortcuts missing_tasks_explorer

# No Games Explorer: the upgrade entry is written, then the same box.
box_run missing_tasks_upgrade Quorvane "$tasks_text" 0 "$work/upgrade" "" \
  "mscoree=;gameux=d"
no_shortcuts missing_tasks_upgrade
# Removal reads no tasks, so it shows no box (and it takes the upgrade entry
# out of the shared prefix again).
quiet_run remove_upgrade 0 "$work/upgrade" "mscoree=;gameux=d" -remove

echo "screenshots in $artefacts"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
