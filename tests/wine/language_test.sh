#!/usr/bin/env bash
# The player's language, two platforms: the sample game's GDF binary in two languages,
# installed without a Games Explorer by quorvane.exe under Wine with the user's language set
# (LANG, LC_ALL) and by the native build on a simulated Windows 10 machine of that language.
# The tool names its task shortcuts from the GDF Windows' resource loader takes for that user,
# so both must write the same shortcut tree, in the language the loader's order gives:
#   neutral + de-DE, a German player   the neutral GDF (the loader prefers it): English names
#   en-US + de-DE, a German player     the German GDF: German names
#   en-US + de-DE, a French player     US English, the loader's fallback: English names
# Each install is removed again, leaving no shortcut.
#   language_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR QUORVANE QUORVANE_MACHINE
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4 native=$5 machine_tool=$6
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree=;gameux=d"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dir='C:\Games\Lanterns of Ostry'
module="$dir\\game_gdf.dll"
english=$source/samples/demo_game.xml
german=$source/samples/demo_game_de.xml

# pack HOST_FOLDER GDFPACK_ARGUMENTS...: the module in a fresh folder.
pack() {
  local host=$1
  shift
  rm -rf "$host" && mkdir -p "$host"
  "$gdfpack" "$@" -o "$host/game_gdf.dll" >&2
}

# install_native LABEL LOCALE GDFPACK_ARGUMENTS...: installs on a fresh machine of LOCALE,
# lists the shortcut files in $work/native.txt, and removes the game again.
install_native() {
  local label=$1 locale=$2
  shift 2
  export QUORVANE_MACHINE=$work/machine-$locale
  "$machine_tool" init --edition win10 --language "$locale" --skip-pause --force \
    "$QUORVANE_MACHINE" >/dev/null || exit 1
  local host id tasks=$QUORVANE_MACHINE/drive_c/ProgramData/Microsoft/Windows/GameExplorer
  host=$("$machine_tool" path "$dir") && pack "$host" "$@" || exit 1
  (cd "$host" && "$native")
  check "$label, native: install" "$?" 0
  id=$("$machine_tool" reg export "$upgrade_key" | tr -d '\r' |
    awk '/^\[/ { key = $0 } /^"GDFBinaryPath"=/ { print key }' | sed 's/.*\\//; s/\]$//')
  task_files "$tasks/$id" >"$work/native.txt"
  (cd "$host" && "$native" -remove)
  check "$label, native: remove" "$?" 0
  check "$label, native: no shortcut left" "$(ls -A "$tasks")" ""
  unset QUORVANE_MACHINE
}

# in_language POSIX_LOCALE COMMAND...: runs COMMAND with the user's language set for Wine.  The
# host need not have the locale installed (Wine reads the variables itself), and the shell's
# warning that it cannot switch to it is dropped.
in_language() {
  local posix=$1
  shift
  { LANG=$posix.UTF-8 LC_ALL=$posix.UTF-8 "$@"; } 2> >(grep -v 'setlocale: LC_ALL: cannot change' >&2)
}

# install_wine LABEL POSIX_LOCALE GDFPACK_ARGUMENTS...: the same with quorvane.exe under
# Wine, the user's language given as a POSIX locale; the list in $work/wine.txt.
install_wine() {
  local label=$1 posix=$2
  shift 2
  local host id tasks
  host=$(host_path "$dir") && pack "$host" "$@" || exit 1
  tasks=$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')
  in_language "$posix" check_exit "$label, Wine: install" 0 "$host"
  id=$(entries_for "$(reg_values "$upgrade_key")" "$module")
  task_files "$tasks/${id##*\\}" >"$work/wine.txt"
  in_language "$posix" check_exit "$label, Wine: remove" 0 "$host" -remove
  check "$label, Wine: no shortcut left" "$(ls -A "$tasks/${id##*\\}" 2>/dev/null)" ""
  rm -rf "$host"
}

# One row: LABEL LOCALE POSIX_LOCALE PLAY_TASK_1 GDFPACK_ARGUMENTS...
row() {
  local label=$1 locale=$2 posix=$3 windowed=$4
  shift 4
  install_native "$label" "$locale" "$@"
  install_wine "$label" "$posix" "$@"
  check "$label: native and Wine write the same shortcuts" "$(cat "$work/native.txt")" \
    "$(cat "$work/wine.txt")"
  check "$label: six shortcuts" "$(grep -c '\.lnk$' "$work/native.txt")" 6
  check "$label: the second play task's shortcut" \
    "$(grep -c -Fx "PlayTasks/1/$windowed.lnk" "$work/native.txt")" 1
}

row "neutral + de-DE, German player" de-DE de_DE 'Play windowed' "$english" de-DE="$german"
row "en-US + de-DE, German player" de-DE de_DE 'Im Fenster spielen' \
  en-US="$english" de-DE="$german"
row "en-US + de-DE, French player" fr-FR fr_FR 'Play windowed' en-US="$english" de-DE="$german"
finish
