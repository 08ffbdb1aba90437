#!/usr/bin/env bash
# quorvane.exe under Wine with Wine's Games Explorer.
#  - The sample game declares its primary play task: IGameExplorer2 installs
#    it (registered for all users, no task shortcuts of ours) and removes it.
#  - A GDF without a primary play task takes the IGameExplorer route: AddGame
#    registers the game, but Wine has no WMI games namespace and no upgrade
#    entry names the game, so the first task's instance lookup fails and the
#    installation exits 1; the removal fails at the same lookup, exits 1 and
#    leaves the game registered.
#   explorer_routes_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree="

ge_root=$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')

# registrations DUMP GDFPATH: "KEY|" lines of Wine's Games Explorer
# registrations whose module is GDFPATH, with their values but the title and
# description (reg.exe writes those in the console's code page).
registrations() {
  local keys
  keys=$(path=$2 awk -F'|' '$2 == "ConfigGDFBinaryPath" && $4 == ENVIRON["path"] { print $1 }' <<<"$1")
  [ -n "$keys" ] || return 0
  grep -F -f <(sed 's/$/|/' <<<"$keys") <<<"$1" | grep -v -e '|Title|' -e '|Description|' |
    awk -F'|' 'NF > 2'
}

# --- IGameExplorer2: the sample game -----------------------------------------
dir2='C:\Games\Explorer2 Ostry'
host2=$(game_folder "$dir2" "$source/samples/demo_game.xml") || exit 1

check_exit "install the sample (IGameExplorer2)" 0 "$host2"
dump=$(reg_values "$explorer_games_key" /reg:64)
found=$(registrations "$dump" "${dir2}\\game_gdf.dll")
key=$(head -n1 <<<"$found" | cut -d'|' -f1)
id=${key##*\\}
check "the sample is registered once, for all users, as given" \
  "$(sed "s/^[^|]*|//" <<<"$found")" \
  "ApplicationId|REG_SZ|{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}
ConfigApplicationPath|REG_SZ|${dir2}\\
ConfigGDFBinaryPath|REG_SZ|${dir2}\\game_gdf.dll"
check "the registration's instance ID is a braced GUID" \
  "$(grep -cE '^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$' <<<"$id")" 1
check_absent "IGameExplorer2 route: no task folder of ours" "$ge_root/$id"

check_exit "remove the sample (IGameExplorer2)" 0 "$host2" -remove
dump=$(reg_values "$explorer_games_key" /reg:64)
check "the sample's registration is gone" "$(registrations "$dump" "${dir2}\\game_gdf.dll")" ""

# --- IGameExplorer: a GDF without a primary play task ------------------------
dir1='C:\Games\Explorer1 Ostry'
host1=$(game_folder "$dir1" "$source/tests/wine/data/no_primary_game.xml") || exit 1

check_exit "install without a primary play task (IGameExplorer, no WMI)" 1 "$host1"
dump=$(reg_values "$explorer_games_key" /reg:64)
found=$(registrations "$dump" "${dir1}\\game_gdf.dll")
key=$(head -n1 <<<"$found" | cut -d'|' -f1)
id=${key##*\\}
expected_registration="ApplicationId|REG_SZ|{6B0E2D94-51C3-4F7A-B8E6-0C9D3A12F475}
ConfigApplicationPath|REG_SZ|${dir1}\\
ConfigGDFBinaryPath|REG_SZ|${dir1}\\game_gdf.dll"
check "AddGame registered the game for all users" "$(sed "s/^[^|]*|//" <<<"$found")" \
  "$expected_registration"
check_absent "the failed lookup left no task folder" "$ge_root/$id"
check "the IGameExplorer route writes no upgrade entry" \
  "$(entries_for "$(reg_values "${explorer_games_key%\\Games}")" "${dir1}\\game_gdf.dll")" ""

check_exit "remove without a primary play task (lookup fails)" 1 "$host1" -remove
dump=$(reg_values "$explorer_games_key" /reg:64)
check "the failed removal leaves the game registered" \
  "$(registrations "$dump" "${dir1}\\game_gdf.dll" | sed "s/^[^|]*|//")" "$expected_registration"

# Leave the prefix as it was for the tests that follow.
[ -n "$id" ] && wine_in / reg delete "$explorer_games_key\\$id" /f /reg:64 >/dev/null 2>&1
rm -rf "$host1" "$host2"
finish
