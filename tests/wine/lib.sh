# Shared helpers of the Wine end-to-end scripts (sourced, not run).
#
# The scripts run quorvane.exe in the test run's prefix and read back what it
# left: registry values through Wine's reg.exe, shortcut files through lnkinfo.
# Each check prints "ok: ..." or "FAILED: ..."; `finish` ends the script with
# the summary and a non-zero status after any failure.

wine_lib_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$wine_lib_here/../testing/checks.sh"

# pe_bits FILE: 32 or 64, from the machine field of a Windows program's PE
# header; nothing when FILE is not one.
pe_bits() {
  local at machine
  at=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ') || return 0
  machine=$(od -An -t x2 -j $((at + 4)) -N 2 "$1" 2>/dev/null | tr -d ' ')
  case $machine in
    014c) echo 32 ;;
    8664) echo 64 ;;
  esac
}

# What a program of the test sees of the 64-bit prefix depends on its
# bitness: a 32-bit program (the script's `exe` or `setup`, or `bits` set to
# 32 before sourcing) has the registry's 32-bit view, which reg.exe reads with
# /reg:32, and Program Files (x86).
bits=${bits:-$(pe_bits "${exe:-${setup:-}}")}
if [ "${bits:-64}" == 32 ]; then
  reg_view=(/reg:32)
  program_files='C:\Program Files (x86)'
else
  reg_view=()
  program_files='C:\Program Files'
fi

# The machine upgrade key, as reg.exe names it.
upgrade_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\GameUX\GamesToFindOnWindowsUpgrade'
user_upgrade_key='HKEY_CURRENT_USER\Software\Classes\Software\Microsoft\Windows\CurrentVersion\GameUX\GamesToFindOnWindowsUpgrade'
# Where Wine's Games Explorer keeps the games registered for all users: in the
# registry's 64-bit view, also when a 32-bit program registers them.  Those
# registered for one user (GIS_CURRENT_USER) it keeps beside them, below a key
# named after the user's SID (GameUX\S-1-5-21-...\{INSTANCE}).
explorer_games_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\GameUX\Games'

# The scope of the installation a script checks: all (all users, quorvane.exe)
# or user (the current user, quorvane-user.exe); the check_sample_game* and
# check_registration helpers look where that scope's things go.
scope=${scope:-all}

# local_appdata: the prefix user's local application data folder, as Windows
# names it (C:\users\NAME\AppData\Local): the user's folder in the prefix
# (whose name follows the host user's) other than Public.
local_appdata() {
  local folder user
  for folder in "$prefix"/drive_c/users/*/; do
    user=$(basename "$folder")
    if [ "$user" != Public ]; then
      echo "C:\\users\\$user\\AppData\\Local"
      return
    fi
  done
}

# upgrade_key_of SCOPE, tasks_root_of SCOPE: where the upgrade entries and the
# task folders of SCOPE (all or user) go; other_scope: the scope that an
# installation in $scope leaves alone.
upgrade_key_of() {
  if [ "$1" == user ]; then echo "$user_upgrade_key"; else echo "$upgrade_key"; fi
}
tasks_root_of() {
  if [ "$1" == user ]; then
    echo "$(local_appdata)\\Microsoft\\Windows\\GameExplorer"
  else
    echo 'C:\ProgramData\Microsoft\Windows\GameExplorer'
  fi
}
other_scope() {
  if [ "$scope" == user ]; then echo all; else echo user; fi
}



# wine_in FOLDER PROGRAM ARGS...: runs a Windows program in the prefix with
# FOLDER as its current directory; the exit status is the program's.
# WINEDLLOVERRIDES from the caller's environment is kept (run.sh defaults it).
wine_in() {
  local folder=$1
  shift
  (cd "$folder" && bash "$wine_lib_here/run.sh" "$prefix" "$@")
}

# check_exit DESCRIPTION EXPECTED FOLDER ARGS...: runs quorvane.exe in FOLDER
# and checks its exit status.
check_exit() {
  local what=$1 want=$2 folder=$3
  shift 3
  wine_in "$folder" "$exe" "$@"
  check "$what: exit status" "$?" "$want"
}

# reg_values KEY [VIEW]: KEY and every key below it as lines "KEY|", and their
# values as lines "KEY|NAME|TYPE|DATA", keys as reg.exe writes them, sorted;
# nothing when KEY does not exist.  Read in the program's view of the
# registry, or in VIEW (/reg:32 or /reg:64).
reg_values() {
  local view=("${reg_view[@]}")
  [ -n "${2:-}" ] && view=("$2")
  wine_in / reg query "$1" /s "${view[@]}" 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0; print key "|"; next }
    /^    [^ ]/ {
      line = substr($0, 5)
      at = index(line, "    "); name = substr(line, 1, at - 1); line = substr(line, at + 4)
      at = index(line, "    ")
      if (at == 0) { type = line; data = "" } else { type = substr(line, 1, at - 1); data = substr(line, at + 4) }
      print key "|" name "|" type "|" data
    }' | LC_ALL=C sort
}

# reg_dump KEY: KEY and every key below it as lines "KEY|" and their values as
# "KEY|NAME|DATA" (strings unquoted, other types as reg export writes them),
# read through `reg export`, whose UTF-16 file keeps every letter of a path
# (reg query writes the console's code page); nothing when KEY does not exist.
# Read in the installer's view of the registry, or in VIEW (/reg:32, /reg:64).
reg_dump() {
  local file='C:\windows\temp\wine-test.reg' exported view=("${reg_view[@]}")
  [ -n "${2:-}" ] && view=("$2")
  exported=$(host_path "$file")
  rm -f "$exported"
  wine_in / reg export "$1" "$file" /y "${view[@]}" >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$exported" | tr -d '\r' | awk '
    function unescape(text,   out, i, c) {
      out = ""
      for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\") { i++; c = substr(text, i, 1) }
        out = out c
      }
      return out
    }
    /^\[/ { key = substr($0, 2, length($0) - 2); print key "|"; next }
    /^"/ {
      for (i = 2; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c == "\\") { i++; continue }
        if (c == "\"") break
      }
      name = unescape(substr($0, 2, i - 2)); data = substr($0, i + 2)
      if (data ~ /^".*"$/) data = unescape(substr(data, 2, length(data) - 2))
      print key "|" name "|" data
    }'
  rm -f "$exported"
}

# The helpers below hand awk their strings through the environment: awk -v
# would read the backslashes of a Windows path as escapes (C:\users\root:
# "\r", a carriage return).
#
# values_of DUMP KEY: the "NAME=DATA" lines of one key of a reg_dump (key
# names compared without regard to case, as the registry does), sorted.
values_of() {
  key=$2 awk -F'|' 'tolower($1) == tolower(ENVIRON["key"]) && NF > 2 { print $2 "=" $3 }' <<<"$1" |
    LC_ALL=C sort
}

# keys_with DUMP NAME DATA: the keys of a reg_dump holding value NAME = DATA.
keys_with() {
  name=$2 data=$3 awk -F'|' '$2 == ENVIRON["name"] && $3 == ENVIRON["data"] { print $1 }' <<<"$1"
}

# line_count TEXT: the number of lines of TEXT, 0 for none.
line_count() {
  grep -c . <<<"$1"
}

# entry_values DUMP KEY: the "NAME=DATA" lines of one key in a reg_values dump.
entry_values() {
  key=$2 awk -F'|' '$1 == ENVIRON["key"] && NF > 2 { print $2 "=" $3 ":" $4 }' <<<"$1" |
    LC_ALL=C sort
}

# lnk_summary FILE: what lnkinfo reads from a shortcut file, as three lines
#   target: ...   arguments: ...   working directory: ...
# with "(not set)" for a part the file does not hold, or one line saying that
# lnkinfo could not read it.
lnk_summary() {
  local output
  if ! output=$(lnkinfo "$1" 2>&1); then
    echo "lnkinfo cannot read it: $(grep -m1 -v '^lnkinfo' <<<"$output")"
    return
  fi
  awk '
    function field(label,   at) {
      if (index($0, "\t" label) != 1) return 0
      at = index($0, ": "); value = substr($0, at + 2); return 1
    }
    /Contains a working directory string/ { has_wd = 1 }
    /Contains a command line arguments string/ { has_args = 1 }
    field("Local path") { target = value; has_target = 1 }
    field("Working directory") { wd = value }
    field("Command line arguments") { args = value }
    END {
      print "target: " (has_target ? target : "(not set)")
      print "arguments: " (has_args ? args : "(not set)")
      print "working directory: " (has_wd ? wd : "(not set)")
    }' <<<"$output"
}

# task_files DIR: the files below DIR, relative to it, sorted.
task_files() {
  (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# host_path WINPATH: the host path of a path on the prefix's drive C:.
host_path() {
  local rest=${1#[Cc]:}
  rest=${rest//\\//}
  echo "$prefix/drive_c$rest"
}

# game_folder WINPATH GDF: a fresh game folder on drive C: holding GDF packed
# into game_gdf.dll; prints its host path, exits the test when packing fails.
game_folder() {
  local host
  host=$(host_path "$1")
  rm -rf "$host" && mkdir -p "$host"
  "$gdfpack" "$2" -o "$host/game_gdf.dll" >&2 || exit 1
  echo "$host"
}

# sample_tasks INSTALL_DIR URL_TARGET: the task shortcuts that
# samples/demo_game.xml gives, as task_files and lnk_summary list them, for a
# game installed in INSTALL_DIR (ending with "\").  URL_TARGET is what the
# support task's link reads back as.  The shared launcher's task is based on
# the common files folder, which is below Program Files (x86) for a 32-bit
# program.
sample_tasks() {
  local d=$1 url=$2 common="$program_files\\Common Files\\Lantern Works\\"
  printf '%s\n' \
    'PlayTasks/0/Play.lnk' \
    "target: ${d}Bin\\ostry.exe" 'arguments: -fullscreen' "working directory: ${d}Bin\\" \
    'PlayTasks/1/Play windowed.lnk' \
    "target: ${d}Bin\\ostry.exe" 'arguments: -windowed -width 1280 -height 720' \
    "working directory: ${d}Bin\\" \
    'PlayTasks/2/Level editor.lnk' \
    "target: ${d}Tools\\editor.exe" 'arguments: ' "working directory: ${d}Tools\\" \
    'SupportTasks/0/Read me.lnk' \
    "target: ${d}Docs\\readme.txt" 'arguments: ' "working directory: ${d}Docs\\" \
    'SupportTasks/1/Lantern Works on the web.lnk' \
    "target: $url" 'arguments: (not set)' 'working directory: (not set)' \
    'SupportTasks/2/Shared launcher settings.lnk' \
    "target: ${common}launcher.exe" 'arguments: --settings' "working directory: $common"
}

# task_tree DIR: every file below DIR with what lnkinfo reads from it, in the
# form of sample_tasks.
task_tree() {
  local file
  while IFS= read -r file; do
    echo "$file"
    lnk_summary "$1/$file"
  done < <(task_files "$1")
}

# check_task_tree DESCRIPTION DIR EXPECTED: one check for the list of files and
# one per expected shortcut, so that a failure names the shortcut.
check_task_tree() {
  local what=$1 dir=$2 expected=$3
  check "$what: shortcut files" "$(task_files "$dir")" "$(grep -v '^[a-z ]*: ' <<<"$expected")"
  local actual file
  actual=$(task_tree "$dir")
  while IFS= read -r file; do
    check "$what: $file" "$(grep -A3 -Fx "$file" <<<"$actual" | tail -n +2)" \
      "$(grep -A3 -Fx "$file" <<<"$expected" | tail -n +2)"
  done < <(grep -v '^[a-z ]*: ' <<<"$expected")
}

# entries_for DUMP GDFPATH: the entry keys of a reg_values dump whose
# GDFBinaryPath is GDFPATH.
entries_for() {
  path=$2 awk -F'|' '$2 == "GDFBinaryPath" && $4 == ENVIRON["path"] { print $1 }' <<<"$1"
}

# check_absent DESCRIPTION HOSTPATH: nothing is at HOSTPATH (a path that ends
# with "/" means that a name was missing, and fails).
check_absent() {
  if [[ $2 == */ ]]; then
    fail "$1: no name to look for"
  elif [ -e "$2" ]; then
    fail "$1: $2 exists"
  else
    pass "$1"
  fi
}

# check_registration LABEL MODULE ID DIR TITLE: Wine's Games Explorer (which
# keeps its games in the registry's 64-bit view) holds one registration of
# MODULE, in $scope's place (all users: GameUX\Games; the current user:
# GameUX\<the user's SID>), with the game's ID, title, folder DIR and module.
# Each check's description starts with LABEL.
check_registration() {
  local label=$1 module=$2 dump key
  dump=$(reg_dump "${explorer_games_key%\\Games}" /reg:64)
  key=$(keys_with "$dump" ConfigGDFBinaryPath "$module")
  check "${label}the game is registered once with the Games Explorer" "$(line_count "$key")" 1
  if [ "$scope" == user ]; then
    check "${label}the registration is the current user's" \
      "$(grep -c '\\GameUX\\S-1-5-21-[0-9-]*\\{[^\\]*}$' <<<"$key")" 1
  else
    check "${label}the registration is for all users" "${key%\\*}" "$explorer_games_key"
  fi
  check "${label}the registration holds the game's ID, title, folder and module" \
    "$(values_of "$dump" "$key" | grep -v '^Description=')" \
    "ApplicationId=$3
ConfigApplicationPath=$4\\
ConfigGDFBinaryPath=$module
Title=$5"
}

# check_sample_game ROUTE LABEL DIR TOOL_FOLDER: what installing the sample
# game (samples/demo_game.xml) into DIR in $scope leaves, its module being
# DIR\game_gdf.dll.  ROUTE explorer: one registration with Wine's Games
# Explorer (check_registration) with the game's ID, title, folder and module.
# ROUTE upgrade: one upgrade entry of the scope naming the module and the
# folder, and the six task shortcuts in the scope's task folder, the URL
# task's link resolved against TOOL_FOLDER, the tool's current directory
# ending with "\" (see upgrade_route_test.sh), and nothing in the other
# scope's; sets `sample_id` to the entry's instance ID.  Each check's
# description starts with LABEL.
check_sample_game() {
  local route=$1 label=$2 dir=$3 tool_folder=$4 module="$3\\game_gdf.dll" dump key
  if [ "$route" == explorer ]; then
    check_registration "$label" "$module" "{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}" "$dir" \
      "Lanterns of Ostrý"
  else
    dump=$(reg_dump "$(upgrade_key_of "$scope")")
    key=$(keys_with "$dump" GDFBinaryPath "$module")
    check "${label}one upgrade entry names the game's module" "$(line_count "$key")" 1
    sample_id=${key##*\\}
    check "${label}the upgrade entry's values" "$(values_of "$dump" "$key")" \
      "GDFBinaryPath=$module
GameInstallPath=$dir\\"
    check_task_tree "${label}installed" "$(host_path "$(tasks_root_of "$scope")")/$sample_id" \
      "$(sample_tasks "$dir\\" "${tool_folder}https:\\www.example.com\\lantern-works\\ostry")"
    check "${label}no upgrade entry of the other scope names the module" \
      "$(keys_with "$(reg_dump "$(upgrade_key_of "$(other_scope)")")" GDFBinaryPath "$module")" ""
    check "${label}no task shortcut in the other scope's folder" \
      "$(task_files "$(host_path "$(tasks_root_of "$(other_scope)")")")" ""
  fi
}

# check_sample_game_gone ROUTE LABEL DIR: after uninstalling, none of what
# check_sample_game checked is left, in either scope (sample_id as it set it).
check_sample_game_gone() {
  local route=$1 label=$2 module="$3\\game_gdf.dll" ge_root each
  if [ "$route" == explorer ]; then
    check "${label}the Games Explorer registration is gone" \
      "$(keys_with "$(reg_dump "${explorer_games_key%\\Games}" /reg:64)" ConfigGDFBinaryPath "$module")" ""
  else
    ge_root=$(host_path "$(tasks_root_of "$scope")")
    for each in all user; do
      check "${label}no upgrade entry ($each) names the game's module" \
        "$(keys_with "$(reg_dump "$(upgrade_key_of "$each")")" GDFBinaryPath "$module")" ""
    done
    check_absent "${label}the game's task folder is gone" "$ge_root/${sample_id:-}"
    check "${label}no task shortcut is left" \
      "$(task_files "$(host_path "$(tasks_root_of all)")")$(task_files "$(host_path "$(tasks_root_of user)")")" ""
  fi
}

# start_display WORKDIR: starts an X server of the test's own (Xvfb, the first
# free display number from 90 on) for the Windows programs that need one, and
# sets `display` (":N") and `xvfb_pid`; stop_display ends it.  Xvfb reports on
# fd 3 once it takes connections, and exits if another server took the number
# first.  Returns non-zero when no display could be started.
start_display() {
  local work=$1 number i
  for ((number = 90; number < 190; number++)); do
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for ((i = 0; i < 100; i++)); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      display=":$number"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  done
  xvfb_pid=""
  cat "$work/xvfb.log" >&2
  return 1
}

stop_display() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}
