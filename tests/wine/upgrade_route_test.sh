#!/usr/bin/env bash
# quorvane.exe under Wine without a Games Explorer (gameux disabled): the
# upgrade registry route.  Installing the sample game records it under
# GamesToFindOnWindowsUpgrade with its module path and install directory and
# writes its six task shortcuts below C:\ProgramData; installing again removes
# the old registration first and files the game under a new instance ID;
# -remove deletes the entry and the task folder.
#   upgrade_route_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree=;gameux=d"

dir='C:\Games\Upgrade Ostry'
host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
module="$dir\\game_gdf.dll"
ge_root=$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')
user_root=$(cd "$prefix/drive_c/users" && echo "$prefix/drive_c/users/$(ls | grep -vx Public | head -n1)")
user_ge_root="$user_root/AppData/Local/Microsoft/Windows/GameExplorer"

# Wine's shell link makes every target a full path: the URL task's link is
# resolved against the current directory (here the game's folder), where the
# stand-in keeps the link as it is.
expected_tasks=$(sample_tasks "$dir\\" "$dir\\https:\\www.example.com\\lantern-works\\ostry")

# check_entry WHAT DUMP: the module has exactly one upgrade entry, named by a
# braced upper-case GUID, holding exactly its two values; sets `id`.
check_entry() {
  local entries
  entries=$(entries_for "$2" "$module")
  check "$1: one upgrade entry for the module" "$(wc -l <<<"$entries")" 1
  id=${entries##*\\}
  check "$1: the entry is named by the instance ID" \
    "$(grep -cE '^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$' <<<"$id")" 1
  check "$1: the entry's values" "$(entry_values "$2" "$upgrade_key\\$id")" \
    "GDFBinaryPath=REG_SZ:$module
GameInstallPath=REG_SZ:$dir\\"
}

# --- First installation --------------------------------------------------------
check_exit "install the sample (upgrade route)" 0 "$host"
check_entry "first installation" "$(reg_values "$upgrade_key")"
first_id=$id
check "nothing is written under the per-user upgrade key" "$(reg_values "$user_upgrade_key")" ""
check_task_tree "first installation" "$ge_root/$first_id" "$expected_tasks"
check_absent "nothing is written below the per-user application data" "$user_ge_root/$first_id"

# --- Installation over it: removal first, then a new instance ID --------------
check_exit "install the sample again" 0 "$host"
check_entry "second installation" "$(reg_values "$upgrade_key")"
second_id=$id
if [ "$second_id" != "$first_id" ]; then
  pass "the second installation has a new instance ID"
else
  fail "the second installation kept the instance ID $first_id"
fi
check_absent "the first installation's task folder is gone" "$ge_root/$first_id"
check_task_tree "second installation" "$ge_root/$second_id" "$expected_tasks"

# --- Removal -------------------------------------------------------------------
check_exit "remove the sample (upgrade route)" 0 "$host" -remove
dump=$(reg_values "${upgrade_key%\\GamesToFindOnWindowsUpgrade}")
check "no upgrade entry names the module any more" "$(entries_for "$dump" "$module")" ""
check "the removed entry's key is gone" "$(grep -cF "$upgrade_key\\$second_id|" <<<"$dump")" 0
check "the machine upgrade key stays" "$(grep -cxF "$upgrade_key|" <<<"$dump")" 1
check_absent "the task folder is gone" "$ge_root/$second_id"

rm -rf "$host"
finish
