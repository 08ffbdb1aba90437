#!/usr/bin/env bash
# quorvane.exe under Wine whose Games Explorer was unregistered
# (regsvr32 /u gameux.dll), as on many a Windows 7 machine, and as on Windows
# 10 from version 1803 on, where it is gone.  The prefix's Games Explorer is
# registered again at the end, however the script ends.
#  - The conformance program's explorer_presence: creating the Games Explorer
#    fails with REGDB_E_CLASSNOTREG, as on the simulated win10 and
#    --no-games-explorer machines.
#  - The sample game installs through the upgrade route (the entry and six
#    shortcuts), and its removal leaves nothing.
#  - A game installed while the Games Explorer was there, then unregistered,
#    then removed: the removal finds nothing of its own (exit status 1) and
#    Wine's registration stays; once the Games Explorer is back, the removal
#    succeeds.
#   unregistered_explorer_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR CONFORMANCE_EXE DATA
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4 conformance=$5 data=$6
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree="

ge_root=$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')
clsid_key='HKEY_CLASSES_ROOT\CLSID\{9A5EA990-3034-4D6F-9128-01F3C61022BC}'

# explorer_class_there: whether the Games Explorer's class is registered.
explorer_class_there() { wine_in / reg query "$clsid_key" >/dev/null 2>&1; }
# regsvr32 (un)registering gameux.dll, tried again when the class is not yet
# as asked (at most three times): in a full run a Wine process can fail to
# start while the wineserver the test before left in the prefix shuts down,
# and regsvr32's own status says nothing of that.  The checks below still
# look at the class itself.
register_explorer() {
  local i
  for i in 1 2 3; do
    wine_in / regsvr32 /s gameux.dll >/dev/null 2>&1
    explorer_class_there && return 0
  done
  return 1
}
unregister_explorer() {
  local i
  for i in 1 2 3; do
    wine_in / regsvr32 /s /u gameux.dll >/dev/null 2>&1
    explorer_class_there || return 0
  done
  return 1
}
trap register_explorer EXIT

# registered GDFPATH: the number of Wine's Games Explorer registrations of GDFPATH.
registered() {
  reg_values "$explorer_games_key" /reg:64 |
    path=$1 awk -F'|' '$2 == "ConfigGDFBinaryPath" && $4 == ENVIRON["path"]' | wc -l
}

unregister_explorer
check "gameux.dll unregistered: its class is gone" "$(explorer_class_there; echo $?)" 1

out=$(CONFORMANCE_NO_GAMES_EXPLORER=1 wine_in / "$conformance" "$data" explorer_presence | tr -d '\r')
echo "$out"
check "conformance: explorer_presence without a Games Explorer" \
  "$(grep -x 'explorer_presence: .*' <<<"$out")" "explorer_presence: ok"

# --- The sample, with the Games Explorer unregistered: the upgrade route -----
dir='C:\Games\Unregistered Ostry'
host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
check_exit "install the sample" 0 "$host"
entry=$(entries_for "$(reg_values "$upgrade_key")" "${dir}\\game_gdf.dll")
id=${entry##*\\}
check "one upgrade entry names the module" "$(grep -c . <<<"$entry")" 1
check "its shortcuts are the six of the sample" "$(task_files "$ge_root/$id" | wc -l)" 6
check_exit "remove the sample" 0 "$host" -remove
check "no upgrade entry is left" "$(entries_for "$(reg_values "$upgrade_key")" "${dir}\\game_gdf.dll")" ""
check_absent "no task folder is left" "$ge_root/$id"

# --- Installed with the Games Explorer, removed without it ---------------------
dir2='C:\Games\Registered Then Unregistered Ostry'
host2=$(game_folder "$dir2" "$source/samples/demo_game.xml") || exit 1
register_explorer
check_exit "install with the Games Explorer (IGameExplorer2)" 0 "$host2"
check "the game is registered" "$(registered "${dir2}\\game_gdf.dll")" 1
unregister_explorer
check_exit "remove without it: nothing of the tool's to remove" 1 "$host2" -remove
check "the registration made through the Games Explorer stays" \
  "$(registered "${dir2}\\game_gdf.dll")" 1
check "no upgrade entry was made or is left" \
  "$(entries_for "$(reg_values "$upgrade_key")" "${dir2}\\game_gdf.dll")" ""
register_explorer
check_exit "remove once the Games Explorer is back" 0 "$host2" -remove
check "then the registration is gone" "$(registered "${dir2}\\game_gdf.dll")" 0
check "the Games Explorer is registered again" \
  "$(explorer_class_there; echo $?)" 0

rm -rf "$host" "$host2"
finish
