#!/usr/bin/env bash
# One scenario, two platforms: the sample game installed in C:\Games\Lanterns
# of Ostry without a Games Explorer, by the native build on a fresh simulated
# Windows 10 machine and by quorvane.exe under Wine with gameux disabled.
# Both must leave the same upgrade entry values and the same shortcut tree
# (folders, file names, and each shortcut's target, arguments and working
# directory as lnkinfo reads them), the instance ID aside.
#   differential_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR QUORVANE QUORVANE_MACHINE
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4 native=$5 machine_tool=$6
source "$(dirname "$0")/lib.sh"
export WINEDLLOVERRIDES="mscoree=;gameux=d"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dir='C:\Games\Lanterns of Ostry'
module="$dir\\game_gdf.dll"
url='https://www.example.com/lantern-works/ostry'
url_file='SupportTasks/1/Lantern Works on the web.lnk'

# --- The native build on a fresh machine -----------------------------------------
export QUORVANE_MACHINE=$work/machine
"$machine_tool" init --edition win10 --skip-pause "$QUORVANE_MACHINE" >/dev/null || exit 1
native_host=$("$machine_tool" path "$dir") || exit 1
mkdir -p "$native_host"
"$gdfpack" "$source/samples/demo_game.xml" -o "$native_host/game_gdf.dll" || exit 1
(cd "$native_host" && "$native")
check "native: install the sample" "$?" 0
# The native upgrade entry from the machine's .reg export, as entry_values
# lists Wine's.
native_export=$("$machine_tool" reg export "$upgrade_key" | tr -d '\r')
native_key=$(awk -v module="\"GDFBinaryPath\"=\"${module//\\/\\\\\\\\}\"" '
  /^\[/ { key = substr($0, 2, length($0) - 2) } $0 == module { print key }' <<<"$native_export")
native_id=${native_key##*\\}
native_values=$(awk -v key="[$native_key]" '
  $0 == key { inside = 1; next } /^\[/ { inside = 0 }
  inside && /^"/ {
    at = index($0, "\"=\""); name = substr($0, 2, at - 2); data = substr($0, at + 3)
    data = substr(data, 1, length(data) - 1); gsub(/\\\\/, "\\", data)
    print name "=REG_SZ:" data
  }' <<<"$native_export" | LC_ALL=C sort)
native_tree=$(task_tree "$QUORVANE_MACHINE/drive_c/ProgramData/Microsoft/Windows/GameExplorer/$native_id")
unset QUORVANE_MACHINE

# --- quorvane.exe under Wine ----------------------------------------------------------
wine_host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
check_exit "Wine: install the sample" 0 "$wine_host"
dump=$(reg_values "$upgrade_key")
wine_key=$(entries_for "$dump" "$module")
wine_values=$(entry_values "$dump" "$wine_key")
wine_id=${wine_key##*\\}
wine_tree=$(task_tree "$(host_path 'C:\ProgramData\Microsoft\Windows\GameExplorer')/$wine_id")

# --- The comparison ---------------------------------------------------------------------
check "both name the entry by a braced instance ID" \
  "$(grep -cE '^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$' <<<"$native_id
$wine_id")" 2
check "the upgrade entry's values: native and Wine agree" "$native_values" "$wine_values"
check "the upgrade entry holds the module path and the install directory" "$native_values" \
  "GDFBinaryPath=REG_SZ:$module
GameInstallPath=REG_SZ:$dir\\"

files() { grep -v '^[a-z ]*: ' <<<"$1"; }
summary() { grep -A3 -Fx "$2" <<<"$1" | tail -n +2; }
check "the shortcut files: native and Wine agree" "$(files "$native_tree")" "$(files "$wine_tree")"
check "the shortcut files are the sample's six" "$(files "$native_tree")" \
  "$(files "$(sample_tasks "$dir\\" "$url")")"
while IFS= read -r file; do
  native_link=$(summary "$native_tree" "$file")
  wine_link=$(summary "$wine_tree" "$file")
  if [ "$file" == "$url_file" ]; then
    # Where they part: Wine's shell link resolves the URL against the current
    # directory as a file name; the stand-in keeps it as given.  Everything
    # else about this shortcut agrees.
    check "native: $file keeps the URL" "$(head -n1 <<<"$native_link")" "target: $url"
    check "Wine: $file resolves the URL as a path" "$(head -n1 <<<"$wine_link")" \
      "target: $dir\\https:\\www.example.com\\lantern-works\\ostry"
    native_link=$(tail -n +2 <<<"$native_link")
    wine_link=$(tail -n +2 <<<"$wine_link")
  fi
  check "$file: native and Wine agree" "$native_link" "$wine_link"
done < <(files "$native_tree")

check_exit "Wine: remove the sample" 0 "$wine_host" -remove
rm -rf "$wine_host"
finish
