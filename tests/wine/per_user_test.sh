#!/usr/bin/env bash
# quorvane-user.exe under Wine: the game registered for the current user.
# With Wine's Games Explorer, InstallGame with the current-user scope files the
# game under the user's SID (HKLM\...\GameUX\S-1-5-21-...\{ID}), not under
# GameUX\Games, and -remove takes it away.  Without it (gameux disabled), the
# upgrade entry goes under the per-user upgrade key and the task shortcuts
# below the user's local application data, and -remove deletes both.  A
# per-user removal leaves what quorvane.exe made for all users.
#   per_user_test.sh PREFIX QUORVANE_USER_EXE GDFPACK SOURCE_DIR QUORVANE_EXE
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4 all_users_exe=$5
source "$(dirname "$0")/lib.sh"

gameux_key=${explorer_games_key%\\Games}
ge_root=$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')
user_root=$(cd "$prefix/drive_c/users" && echo "$prefix/drive_c/users/$(ls | grep -vx Public | head -n1)")
user_ge_root="$user_root/AppData/Local/Microsoft/Windows/GameExplorer"

# user_registrations DUMP MODULE: the per-user registrations (keys below a
# GameUX\S-1-... key) of a reg_dump of the GameUX key that name MODULE.
user_registrations() {
  keys_with "$1" ConfigGDFBinaryPath "$2" | grep -E '\\GameUX\\S-1-[0-9-]+\\\{' || true
}

# --- Wine's Games Explorer: IGameExplorer2 with the current-user scope -------
export WINEDLLOVERRIDES="mscoree="
dir='C:\Games\Per-user Ostry'
host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
module="$dir\\game_gdf.dll"

check_exit "install for the current user (IGameExplorer2)" 0 "$host"
dump=$(reg_dump "$gameux_key" /reg:64)
key=$(user_registrations "$dump" "$module")
check "the game is registered once, under the user's SID" "$(line_count "$key")" 1
check "the registration holds the game's ID, folder and module" \
  "$(values_of "$dump" "$key" | grep -v -e '^Description=' -e '^Title=')" \
  "ApplicationId={3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}
ConfigApplicationPath=$dir\\
ConfigGDFBinaryPath=$module"
check "nothing is registered for all users" \
  "$(keys_with "$(reg_dump "$explorer_games_key" /reg:64)" ConfigGDFBinaryPath "$module")" ""
id=${key##*\\}
check_absent "IGameExplorer2 route: no task folder of ours (per user)" "$user_ge_root/$id"
check_absent "IGameExplorer2 route: no task folder of ours (all users)" "$ge_root/$id"

check_exit "remove for the current user (IGameExplorer2)" 0 "$host" -remove
check "the per-user registration is gone" \
  "$(user_registrations "$(reg_dump "$gameux_key" /reg:64)" "$module")" ""

# --- No Games Explorer: the per-user upgrade entry and task shortcuts --------
export WINEDLLOVERRIDES="mscoree=;gameux=d"
expected_tasks=$(sample_tasks "$dir\\" "$dir\\https:\\www.example.com\\lantern-works\\ostry")

check_exit "install for the current user (no Games Explorer)" 0 "$host"
entries=$(entries_for "$(reg_values "$user_upgrade_key")" "$module")
check "one per-user upgrade entry for the module" "$(line_count "$entries")" 1
id=${entries##*\\}
check "the per-user entry's values" "$(entry_values "$(reg_values "$user_upgrade_key")" "$entries")" \
  "GDFBinaryPath=REG_SZ:$module
GameInstallPath=REG_SZ:$dir\\"
check "no machine upgrade entry for the module" \
  "$(entries_for "$(reg_values "$upgrade_key")" "$module")" ""
check_task_tree "per-user installation" "$user_ge_root/$id" "$expected_tasks"
check_absent "nothing is written below the common application data" "$ge_root/$id"

check_exit "remove for the current user (no Games Explorer)" 0 "$host" -remove
check "the per-user upgrade entry is gone" \
  "$(entries_for "$(reg_values "$user_upgrade_key")" "$module")" ""
check_absent "the per-user task folder is gone" "$user_ge_root/$id"

# --- A per-user removal leaves an installation for all users -----------------
wine_in "$host" "$all_users_exe"
check "quorvane.exe installs for all users: exit status" "$?" 0
entries=$(entries_for "$(reg_values "$upgrade_key")" "$module")
check "one machine upgrade entry for the module" "$(line_count "$entries")" 1
id=${entries##*\\}
check_exit "quorvane-user.exe -remove over the all-users installation" 0 "$host" -remove
check "the machine upgrade entry stays" \
  "$(entries_for "$(reg_values "$upgrade_key")" "$module")" "$entries"
check_task_tree "the all-users task shortcuts stay" "$ge_root/$id" "$expected_tasks"
wine_in "$host" "$all_users_exe" -remove
check "quorvane.exe removes its own installation: exit status" "$?" 0
check_absent "the all-users task folder is gone" "$ge_root/$id"

rm -rf "$host"
finish
