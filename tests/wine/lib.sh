# Shared helpers of the Wine end-to-end scripts (sourced, not run).
#
# The scripts run quorvane.exe in the test run's prefix and read back what it
# left: registry values through Wine's reg.exe, shortcut files through lnkinfo.
# Each check prints "ok: ..." or "FAILED: ..."; `finish` ends the script with
# the summary and a non-zero status after any failure.

wine_lib_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
passed=0
failures=0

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
# registry's 64-bit view, also when a 32-bit program registers them.
explorer_games_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\GameUX\Games'

pass() {
  echo "ok: $1"
  passed=$((passed + 1))
}

fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

# check DESCRIPTION ACTUAL EXPECTED: exact comparison of two texts.
check() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    echo "    got:      $(printf '%q' "$2")"
    echo "    expected: $(printf '%q' "$3")"
  fi
}

finish() {
  echo "$passed passed, $failures failed"
  [ "$failures" -eq 0 ]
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

# entry_values DUMP KEY: the "NAME=DATA" lines of one key in a reg_values dump.
entry_values() {
  awk -F'|' -v key="$2" '$1 == key && NF > 2 { print $2 "=" $3 ":" $4 }' <<<"$1" | LC_ALL=C sort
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
  awk -F'|' -v path="$2" '$2 == "GDFBinaryPath" && $4 == path { print $1 }' <<<"$1"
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
