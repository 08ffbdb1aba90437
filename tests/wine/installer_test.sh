#!/usr/bin/env bash
# The sample game's installer (samples/installer/), run silently (/S) under
# Wine as a user's system would run it, in a prefix of its own copied from a
# fresh one; then its uninstaller, started from the Add/Remove Programs
# entry's quiet command as Windows starts it.
#   installer_test.sh TEMPLATE_PREFIX PREFIX SETUP_EXE CASE
# CASE:
#   explorer    Wine's Games Explorer, the default folder: the game is
#               registered after installing, no longer after uninstalling.
#   upgrade     no Games Explorer (gameux disabled), the default folder: the
#               upgrade entry and the six task shortcuts after installing;
#               after uninstalling no entry, no task folder, no file.
#   named       as upgrade, in a folder (/D=) whose name holds spaces and
#               non-ASCII letters.
#   incomplete  Wine's Games Explorer and a GDF without a primary play task,
#               whose registration Wine cannot complete (it has no WMI games
#               namespace): quorvane.exe exits 1, the installation completes
#               and its log says so; uninstalling still removes the files.
#   user.explorer, user.upgrade
#               the per-user installer (ostry-user.nsi, quorvane-user.exe), as
#               explorer and upgrade: into the user's own folder, its
#               uninstall entry below HKCU, the game registered for the
#               current user (upgrade: the user's upgrade entry and task
#               folder), nothing in the all-users places; after uninstalling
#               nothing in either.
set -uo pipefail
template=$1 prefix=$(realpath -m "$2") setup=$(realpath -m "$3") case=$4
if [[ $case == user.* ]]; then
  scope=user route=${case#user.}
else
  scope=all route=$case
fi
source "$(dirname "$0")/lib.sh"

rm -rf "$prefix"
cp -a --reflink=auto "$template" "$prefix" || exit 1

if [ "$scope" == user ]; then
  default_dir="$(local_appdata)\\Programs\\Lanterns of Ostry"
  arp_root=HKEY_CURRENT_USER tool=quorvane-user.exe
else
  default_dir="$program_files\\Lanterns of Ostry"
  arp_root=HKEY_LOCAL_MACHINE tool=quorvane.exe
fi
arp_key="$arp_root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LanternsOfOstry"
export WINEDLLOVERRIDES="mscoree="
case $route in
  explorer|incomplete) dir=$default_dir ;;
  upgrade) dir=$default_dir; WINEDLLOVERRIDES="mscoree=;gameux=d" ;;
  named) dir='C:\Games\Lanterns of Ostrý Édition'; WINEDLLOVERRIDES="mscoree=;gameux=d" ;;
  *) echo "installer_test.sh: unknown case '$case'" >&2; exit 2 ;;
esac
host=$(host_path "$dir")

# install_log: the installation's log as UTF-8 text without carriage returns;
# iconv needs the byte order mark to read it as little-endian.
install_log() {
  iconv -f UTF-16 -t UTF-8 "$host/install.log" 2>&1 | tr -d '\r'
}

# --- Installation --------------------------------------------------------------
if [ "$dir" == "$default_dir" ]; then
  wine_in / "$setup" /S
else
  # NSIS takes the rest of its command line after /D= as the folder and
  # refuses quotes there, while wine quotes an argument holding spaces: the
  # folder goes in word by word, which wine joins with single spaces.
  read -ra folder_words <<<"/D=$dir"
  wine_in / "$setup" /S "${folder_words[@]}"
fi
check "the installer exits 0" "$?" 0

check "the game's files are installed" "$(task_files "$host")" "Bin/ostry.exe
Docs/readme.txt
Tools/editor.exe
game_gdf.dll
install.log
$tool
quorvane.log
uninstall.exe"

dump=$(reg_dump "$arp_key")
check "the Add/Remove Programs entry" "$(values_of "$dump" "$arp_key")" \
  "DisplayIcon=$dir\\Bin\\ostry.exe
DisplayName=Lanterns of Ostrý
DisplayVersion=1.2.0.0
InstallLocation=$dir
NoModify=dword:00000001
NoRepair=dword:00000001
Publisher=Quorvane Demo Publishing
QuietUninstallString=\"$dir\\uninstall.exe\" /S
UninstallString=\"$dir\\uninstall.exe\""

if [ "$route" == incomplete ]; then
  check "the log states that the game could not be added" "$(install_log)" \
    "Lanterns of Ostrý 1.2.0.0 installed in $dir
$tool's own log: $dir\\quorvane.log
$tool exited with status 1: the game could not be added to the Games folder; it is installed and plays from $dir\\Bin\\ostry.exe."
else
  check "the log states that the game was added" "$(install_log)" \
    "Lanterns of Ostrý 1.2.0.0 installed in $dir
$tool's own log: $dir\\quorvane.log
$tool exited with status 0: the game was added to the Games folder."
fi

# The tool's own log, beside the game, says how it ended (on Wine, without a
# primary play task, the removal fails as the installation does).
tool_log=$(iconv -f UTF-16 -t UTF-8 "$host/quorvane.log" 2>&1 | tr -d '\r')
if [ "$route" == incomplete ]; then want_status=1; else want_status=0; fi
check "the tool's log ends with its exit status" "$(tail -n1 <<<"$tool_log" | sed 's/^[0-9:.]*  //')" \
  "Exit status $want_status"
check "the tool's log names the installation" \
  "$(sed 's/^[0-9:.]*  //' <<<"$tool_log" | grep -cFx "Installation into $dir\\")" 1

# The tool ran in the install folder, where Wine's shell link resolves the
# URL task's link.
case $route in
  explorer) check_sample_game explorer "" "$dir" "$dir\\" ;;
  upgrade|named) check_sample_game upgrade "" "$dir" "$dir\\" ;;
esac

# --- Uninstallation, as Add/Remove Programs starts it ---------------------------
quiet=$(values_of "$(reg_dump "$arp_key")" "$arp_key" | sed -n 's/^QuietUninstallString=//p')
uninstaller=${quiet#\"}
uninstaller=${uninstaller%%\"*}
wine_in / "$uninstaller" ${quiet##*\" }
check "the uninstaller exits 0" "$?" 0
# It has started its copy in the temporary folder and returned: wait for
# every process of the prefix to end.
WINEPREFIX=$prefix wineserver --wait

check_absent "the install folder is gone" "$host"
removal_log=$(find "$prefix/drive_c/users" -name ostry-quorvane-removal.log 2>/dev/null | head -n1)
if [ -n "$removal_log" ]; then
  removal_text=$(iconv -f UTF-16 -t UTF-8 "$removal_log" 2>&1 | tr -d '\r')
  check "the removal's log, in the temporary folder, names the removal" \
    "$(sed 's/^[0-9:.]*  //' <<<"$removal_text" | grep -cFx "Removal only, of module $dir\\game_gdf.dll")" 1
  check "the removal's log ends with its exit status" \
    "$(tail -n1 <<<"$removal_text" | sed 's/^[0-9:.]*  //')" "Exit status $want_status"
else
  fail "the removal's log is not in the temporary folder"
fi
check "the Add/Remove Programs entry is gone" "$(reg_dump "$arp_key")" ""
case $route in
  explorer) check_sample_game_gone explorer "" "$dir" ;;
  upgrade|named) check_sample_game_gone upgrade "" "$dir" ;;
esac

if finish; then
  # The prefix's server saves the registry as it ends: let it end first.
  WINEPREFIX=$prefix wineserver --wait
  rm -rf "$prefix"
else
  echo "the prefix is kept for a look: $prefix"
  false
fi
