#!/usr/bin/env bash
# quorvane.exe -log under Wine: each route and the common failures, each log
# read back (UTF-16LE with a byte order mark, through iconv).
#  - With Wine's Games Explorer: the sample game through IGameExplorer2,
#    installed and removed; a GDF whose game ID is no GUID, which the Games
#    Explorer refuses.
#  - Without it (gameux disabled): the upgrade route, with a GDF holding a
#    task the tool makes no shortcut for; a folder and task names beyond
#    Latin-1.
#  - No module at all.
#  - A log that cannot be written (a folder, a missing folder, NUL, CON) is
#    skipped without a word: the same exit status and no output.
# Every run is made twice, without and with -log, and must end alike.
# Access denied to the machine's keys cannot be shown here: Wine lets every
# process write them.
#   run_log_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4
source "$(dirname "$0")/lib.sh"

log_win='C:\quorvane-run-log.txt'
log_host=$(host_path "$log_win")

# logged DESCRIPTION EXPECTED_STATUS FOLDER ARGS...: runs quorvane.exe in
# FOLDER without and then with -log (a fresh log), checks both exit statuses
# and that neither printed anything; the log's text is then in $log.  Before
# each removal (ARGS starting with -remove) the game is installed again, so
# that both runs start alike.
logged() {
  local what=$1 want=$2 folder=$3 output
  shift 3
  [ "${1:-}" == -remove ] && wine_in "$folder" "$exe" >/dev/null 2>&1
  output=$(wine_in "$folder" "$exe" "$@" 2>&1)
  check "$what, without -log: exit status" "$?" "$want"
  check "$what, without -log: no output" "$output" ""
  rm -f "$log_host"
  [ "${1:-}" == -remove ] && wine_in "$folder" "$exe" >/dev/null 2>&1
  output=$(wine_in "$folder" "$exe" -log "$log_win" "$@" 2>&1)
  check "$what, with -log: exit status" "$?" "$want"
  check "$what, with -log: no output" "$output" ""
  check "$what: the log starts with UTF-16LE's byte order mark" \
    "$(head -c2 "$log_host" | od -An -tx1 | tr -d ' ')" "fffe"
  log=$(iconv -f UTF-16 -t UTF-8 "$log_host" | tr -d '\r')
}

# says DESCRIPTION TEXT: the log holds a line containing TEXT.
says() {
  if grep -qF -- "$2" <<<"$log"; then
    pass "$1"
  else
    fail "$1: the log does not say \"$2\""
    sed 's/^/    /' <<<"$log"
  fi
}

# --- With Wine's Games Explorer --------------------------------------------------
export WINEDLLOVERRIDES="mscoree="
dir='C:\Games\Log Ostry'
host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
logged "install the sample (IGameExplorer2)" 0 "$host"
says "header: version" "==== Quorvane 1.0.0.0, "
says "header: command line" "Command line: "
says "header: Windows" "Windows: "
if [ "$bits" == 32 ]; then
  says "header: 32-bit process" "Process: 32-bit, under WOW64; administrator rights: "
else
  says "header: 64-bit process" "Process: 64-bit, not under WOW64; administrator rights: "
fi
says "header: current directory" "Current directory: $dir"
says "the module is loaded" "Module $dir\\game_gdf.dll: loaded as a data file"
says "the GDF's size" "GDF resource DATA/__GDF_XML: found, "
says "the primary play task" "GDF declares a primary play task"
says "IGameExplorer2 is created" "Games Explorer with IGameExplorer2: created"
says "the route" "Route: Games Explorer, IGameExplorer2"
says "InstallGame and its result" \
  "IGameExplorer2::InstallGame($dir\\game_gdf.dll, $dir\\, all users): 0x00000000"
says "the exit status" "Exit status 0"
check "one header" "$(grep -c '^==== Quorvane' <<<"$log")" 1
logged "remove the sample (IGameExplorer2)" 0 "$host" -remove
says "UninstallGame and its result" "IGameExplorer2::UninstallGame($dir\\game_gdf.dll): 0x0000000"
says "removal only" "Removal only, of module $dir\\game_gdf.dll"

refused=$(game_folder 'C:\Games\Log Refused' "$source/tests/conformance/data/explorer_bad_game_id.xml") ||
  exit 1
logged "a GDF the Games Explorer refuses" 1 "$refused"
says "no primary play task" "GDF declares no primary play task"
says "IGameExplorer2 is not asked for" "IGameExplorer2 not asked for"
says "the IGameExplorer route" "Route: Games Explorer, IGameExplorer, with the tool's task shortcuts"
says "the refusal, with the system's text" ": 0x800401F3 "
says "the failed installation's exit status" "Exit status 1"

# --- Without a Games Explorer: the upgrade route --------------------------------
export WINEDLLOVERRIDES="mscoree=;gameux=d"
udir='C:\Games\Log Ostrý 港'
uhost=$(game_folder "$udir" "$source/tests/wine/run_log_data/task_without_shortcut.xml") || exit 1
logged "install without a Games Explorer" 0 "$uhost"
says "IGameExplorer is not created, with the system's text" \
  "Games Explorer with IGameExplorer: not created: 0x8"
says "the upgrade route" "Route: no Games Explorer, upgrade registry entry and task shortcuts"
says "the removal before finds no instance ID" "No instance ID for $udir\\game_gdf.dll"
says "the upgrade entry" "GDFBinaryPath $udir\\game_gdf.dll, GameInstallPath $udir\\"
says "where the instance ID was found" "found in the machine's upgrade entries"
says "the saved shortcut, beyond Latin-1" "PlayTasks\\0\\Play.lnk saved: target $udir\\harbour.exe"
says "a task without a shortcut, and why" \
  "Task \"Neither file nor link\": no shortcut, it holds neither a FileTask nor a URLTask"
says "a task with an unknown folder, and why" \
  "no shortcut, baseKnownFolderID {00000000-1111-2222-3333-444444444444} is not one the tool knows"
logged "remove without a Games Explorer" 0 "$uhost" -remove
says "the task folder's deletion" "deleted (or was not there)"
says "the entry's deletion" "Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\{"

# --- No module -------------------------------------------------------------------
empty=$(host_path 'C:\Games\Log Empty')
rm -rf "$empty" && mkdir -p "$empty"
logged "no module" 1 "$empty"
says "the module that is not there, with the system's text" \
  "Module C:\\Games\\Log Empty\\game_gdf.dll: not loaded: 0x8007"
says "nothing is registered" "GDF unusable: nothing registered"

# --- Logs that cannot be written ----------------------------------------------
for target in 'C:\windows' 'C:\no such folder\log.txt' 'NUL' 'CON'; do
  output=$(wine_in "$uhost" "$exe" -log "$target" 2>&1)
  check "-log $target: the run goes on" "$?" 0
  check "-log $target: nothing on the console" "$output" ""
done
check_absent "no folder is made for the log" "$(host_path 'C:\no such folder')"
wine_in "$uhost" "$exe" -remove >/dev/null 2>&1

rm -rf "$host" "$refused" "$uhost" "$empty" "$log_host"
finish
