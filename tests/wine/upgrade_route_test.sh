#!/usr/bin/env bash
# quorvane.exe under Wine without a Games Explorer (gameux disabled): the
# upgrade registry route.  Installing the sample game records it under
# GamesToFindOnWindowsUpgrade with its module path and install directory and
# writes its six task shortcuts below C:\ProgramData; installing again removes
# the old registration first and files the game under a new instance ID;
# -remove deletes the entry and the task folder.
#   upgrade_route_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR [WINDOWS_VERSION]
# WINDOWS_VERSION (one of winecfg's, such as winxp) is the Windows version
# Wine reports to quorvane.exe for this test.
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4 version=${5:-}
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree=;gameux=d"

# Wine's per-program setting of the Windows version, checked in Wine's own
# trace of what the process was told.
app_defaults='HKEY_CURRENT_USER\Software\Wine\AppDefaults\quorvane.exe'
if [ -n "$version" ]; then
  wine_in / reg add "$app_defaults" /v Version /d "$version" /f >/dev/null 2>&1
  trap 'wine_in / reg delete "$app_defaults" /f >/dev/null 2>&1' EXIT
  empty=$(host_path 'C:\Games\No module here')
  mkdir -p "$empty"
  told=$(cd "$empty" && WINEDEBUG=trace+ver bash "$wine_lib_here/run.sh" "$prefix" "$exe" 2>&1 >/dev/null |
    grep -c "parse_win_version got win version L\"$version\"")
  check "Wine tells quorvane.exe that Windows is $version" "$told" 1
  rmdir "$empty"
fi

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
if [ "$bits" == 32 ]; then
  # WOW64 took the 32-bit program's HKLM\Software to Wow6432Node.
  check "the 64-bit view holds no entry for the module" \
    "$(entries_for "$(reg_values "$upgrade_key" /reg:64)" "$module")" ""
fi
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
