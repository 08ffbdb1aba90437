#!/usr/bin/env bash
# quorvane.exe's command line under Wine, seen from outside through the
# upgrade registry route (gameux disabled), which records the module path and
# the install directory that a run used.  The game's folder holds the sample
# packed twice, as game_gdf.dll and as lanterns.dll; the runs start in
# another, empty folder unless said otherwise.
#   command_line_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree=;gameux=d"

dir='C:\Games\Command Line Ostry'
elsewhere='C:\Games\Command Line Elsewhere'
host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
host_elsewhere=$(host_path "$elsewhere")
ge_root=$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')
rm -rf "$host_elsewhere" && mkdir -p "$host_elsewhere"
cp "$host/game_gdf.dll" "$host/lanterns.dll"

# "-game" as the last element stops the run, and fails it (an uninstaller's
# empty folder variable is no removal done): had it gone on, the module in
# the current directory would be registered.
check_exit "-game as the last element" 1 "$host" -game
check_exit "-remove -game as the last element" 1 "$host" -remove -game
# An empty directory after -game (a quoted folder variable that came out
# empty) is refused the same way, and the log says why: had it gone on, the
# module in the current directory would be registered with an empty install
# path and task targets relative to nothing.
check_exit "-game \"\"" 1 "$host" -game ""
check_exit "-log empty.log -game \"\" game_gdf.dll" 1 "$host" -log empty.log -game "" game_gdf.dll
check "-game \"\": the log says why" \
  "$(iconv -f UTF-16 -t UTF-8 "$host/empty.log" | tr -d '\r' | grep -oF -- '-game has an empty directory after it: nothing done, the run fails')" \
  "-game has an empty directory after it: nothing done, the run fails"
rm -f "$host/empty.log"
# A -log after the empty directory is still written, and says why.
check_exit "-game \"\" -log late.log" 1 "$host" -game "" -log late.log
check "-game \"\" -log late.log: the log says why" \
  "$(iconv -f UTF-16 -t UTF-8 "$host/late.log" | tr -d '\r' | grep -oF -- '-game has an empty directory after it: nothing done, the run fails')" \
  "-game has an empty directory after it: nothing done, the run fails"
rm -f "$host/late.log"
# The module argument after -game is joined with -game's directory.
check_exit "-game DIR lanterns.dll" 0 "$host_elsewhere" -game "$dir" lanterns.dll
# -game alone does not move the default module, which is missing from the
# current directory: the probe fails.
check_exit "-game DIR without a module" 1 "$host_elsewhere" -game "$dir"
# A module argument before -game is joined with the current directory.
check_exit "lanterns.dll -game DIR" 1 "$host_elsewhere" lanterns.dll -game "$dir"

dump=$(reg_values "$upgrade_key")
check "-game as the last element, or with an empty directory, registered nothing" "$(entries_for "$dump" "$dir\\game_gdf.dll")" ""
entry=$(entries_for "$dump" "$dir\\lanterns.dll")
id=${entry##*\\}
check "-game DIR lanterns.dll: the entry's values" "$(entry_values "$dump" "$entry")" \
  "GDFBinaryPath=REG_SZ:$dir\\lanterns.dll
GameInstallPath=REG_SZ:$dir\\"
check "the runs that failed registered nothing" \
  "$(entries_for "$dump" "$elsewhere\\game_gdf.dll")$(entries_for "$dump" "$elsewhere\\lanterns.dll")" ""
# The task targets follow the install directory that -game gave.
play=$(grep -A3 -Fx 'PlayTasks/0/Play.lnk' <<<"$(sample_tasks "$dir\\" -)")
check "-game DIR lanterns.dll: the play task's shortcut" \
  "$(printf 'PlayTasks/0/Play.lnk\n'; lnk_summary "$ge_root/$id/PlayTasks/0/Play.lnk")" "$play"

# /REMOVE (capitals, "/" as switch character) removes and installs nothing.
check_exit "/REMOVE -game DIR lanterns.dll" 0 "$host_elsewhere" /REMOVE -game "$dir" lanterns.dll
dump=$(reg_values "$upgrade_key")
check "/REMOVE deleted the entry and installed nothing" "$(entries_for "$dump" "$dir\\lanterns.dll")" ""
check_absent "/REMOVE deleted the task folder" "$ge_root/$id"

rm -rf "$host" "$host_elsewhere"
finish
