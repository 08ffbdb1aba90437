#!/usr/bin/env bash
# The sample game's Inno Setup installer and MSI package (samples/installer/),
# built from the includes the documentation shows (Quorvane.iss, Quorvane.wxi),
# installed and uninstalled silently as a user's system would, on both routes
# in turn, in one prefix copied from a fresh one:
#   explorer  Wine's Games Explorer: the game is registered after installing,
#             no longer after uninstalling;
#   upgrade   no Games Explorer (gameux disabled): the upgrade entry and the
#             six task shortcuts after installing; after uninstalling none.
# After each uninstallation: no file, no install folder, no uninstall entry,
# and the tool's removal log says it ended with status 0.
#   package_test.sh TEMPLATE_PREFIX PREFIX inno ARCH ISCC ISS QUORVANE_EXE GAME_EXE GDF_DLL README
#   package_test.sh TEMPLATE_PREFIX PREFIX msi ARCH MSI
# inno-user and msi-user: the per-user installer (ostry-user.iss, whose
# QUORVANE_EXE is quorvane-user.exe) and package (ostry-user.wxs): the game in
# the user's local application data (Programs\Lanterns of Ostry), registered
# for the current user (upgrade: the user's upgrade entry and task folder),
# nothing in the all-users places; Inno Setup's uninstall entry below HKCU.
# inno: the test compiles ISS with ISCC (the Inno Setup compiler, a 32-bit
# program: Wine 10 runs it), then runs the installer and its uninstaller
# (/VERYSILENT /SUPPRESSMSGBOXES) on an X display of its own (Xvfb), as it runs
# every program of the prefix: Inno's programs need one even when silent.
# msi: msiexec /i PACKAGE /qn, and the uninstall entry's command with /qn.
set -uo pipefail
template=$1 prefix=$(realpath -m "$2") family=${3%-user} arch=$4
if [ "$3" == "$family-user" ]; then scope=user; else scope=all; fi
shift 4
case $arch in
  x86) bits=32 ;;
  x64) bits=64 ;;
  *) echo "package_test.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d /tmp/quorvane-package.XXXXXX)
xvfb_pid=""
cleanup() {
  # Wine first, while its display is still there; then the display.
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix timeout 60 bash "$wine_lib_here/wine.sh" wineserver --wait 2>/dev/null ||
      WINEPREFIX=$prefix bash "$wine_lib_here/wine.sh" wineserver -k 2>/dev/null
  fi
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# win_path HOSTPATH: the path of a host file as Wine's drive Z: names it.
win_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

# wait_for_prefix: every process of the prefix has ended (an uninstaller
# returns once it has started its copy in the temporary folder).
wait_for_prefix() {
  WINEPREFIX=$prefix bash "$wine_lib_here/wine.sh" wineserver --wait
}

# tool_log FILE: the tool's UTF-16 log as UTF-8 lines without the time of day
# that starts each step's line.
tool_log() {
  iconv -f UTF-16 -t UTF-8 "$1" 2>&1 | tr -d '\r' | sed 's/^[0-9:.]*  //'
}

# temp_file NAME: the host path of NAME in the user's temporary folder (which
# differs between Wine versions), or nothing.
temp_file() {
  find "$prefix/drive_c/users" -path '*/Temp/*' -name "$1" 2>/dev/null | head -n1
}

rm -rf "$prefix"
cp -a --reflink=auto "$template" "$prefix" || exit 1

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
if [ "$scope" == user ]; then
  dir="$(local_appdata)\\Programs\\Lanterns of Ostry"
  tool=quorvane-user.exe
  # Inno Setup writes a per-user installation's entry below HKCU.  Wine's
  # msiexec writes a per-user package's below HKLM, as it does a per-machine
  # one's: the MSI family looks in both.
  uninstall_roots=(HKEY_CURRENT_USER)
  [ "$family" == msi ] && uninstall_roots+=(HKEY_LOCAL_MACHINE)
  msi_codes=(C2A46E0B-93D1-4F7E-8B25-71E0D4A9F368 7D19B3F5-2E84-4A60-9C1F-58B6E2A07D43)
else
  dir="$program_files\\Lanterns of Ostry"
  tool=quorvane.exe
  uninstall_roots=(HKEY_LOCAL_MACHINE)
  msi_codes=(5E1A7C93-2B64-4F0D-8A15-C3D9B27E6F40 9B4D2E61-7F38-4C05-B1A2-6E8C05D3F917)
fi
module="$dir\\game_gdf.dll"
host=$(host_path "$dir")
case $family in
  inno)
    iscc=$1 iss=$2 quorvane_exe=$3 game_exe=$4 gdf_dll=$5 readme=$6
    arp_name_of_key="{6C0F2B7E-4A1D-4E58-9B3C-2D7E8F104A65}_is1"
    arp_name="Lanterns of Ostrý version 1.2.0.0"
    installed_files="Bin/ostry.exe
Docs/readme.txt
Tools/editor.exe
game_gdf.dll
$tool
quorvane.log
unins000.dat
unins000.exe"
    # The tool runs in the install folder ([Run]'s WorkingDir), where its
    # log stays (until [UninstallDelete] removes it).
    install_log() { echo "$host/quorvane.log"; }
    tool_folder="$dir\\"
    ;;
  msi)
    msi=$1
    if [ "$arch" == x64 ]; then
      arp_name_of_key="{${msi_codes[0]}}"
    else
      arp_name_of_key="{${msi_codes[1]}}"
    fi
    arp_name="Lanterns of Ostrý"
    installed_files="Bin/ostry.exe
Docs/readme.txt
Tools/editor.exe
game_gdf.dll
$tool"
    # The tool's log goes to the temporary folder: wixl has no RemoveFile
    # to delete one beside the game.
    install_log() { temp_file quorvane.log; }
    # A custom action that runs an installed file starts it in msiexec's
    # current directory, C:\ here.
    tool_folder='C:\'
    ;;
  *)
    echo "package_test.sh: unknown family '$family'" >&2
    exit 2
    ;;
esac
export WINEDLLOVERRIDES="mscoree="
# The uninstall entry's possible keys; arp_key, the one the installation
# wrote, is set after it (the first of them that exists).
arp_keys=()
for root in "${uninstall_roots[@]}"; do
  arp_keys+=("$root\\$uninstall_key\\$arp_name_of_key")
done

if [ "$family" == inno ]; then
  start_display "$work" || { fail "Xvfb did not start on any display from :90 to :189"; finish; exit; }
  export QUORVANE_WINE_DISPLAY=$display
  # Compiled in the prefix (ISCC needs no display), into the test's folder.
  wine_in / "$iscc" /Q "/DQuorvaneExe=$(win_path "$quorvane_exe")" \
    "/DGameExe=$(win_path "$game_exe")" "/DGdfDll=$(win_path "$gdf_dll")" \
    "/DReadme=$(win_path "$readme")" "/O$(win_path "$work")" /Fostry-setup "$(win_path "$iss")"
  check "ISCC compiles the sample script" "$?" 0
  setup="$work/ostry-setup.exe"
  check "the installer is a 32-bit program" "$(pe_bits "$setup")" 32
  [ -f "$setup" ] || { finish; exit; }
fi

# install ROUTE, uninstall ROUTE: one round of the package on one route.
# Inno Setup's own logs (/LOG) stay in C:\ of a prefix kept after a failure.
install() {
  if [ "$family" == inno ]; then
    wine_in / "$setup" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=C:\\setup-$1.log"
  else
    wine_in / msiexec /i "$(win_path "$msi")" /qn
  fi
  check "$1: the installation exits 0" "$?" 0
  wait_for_prefix
}

uninstall() {
  # As Add/Remove Programs starts it: the entry's UninstallString.
  local command program arguments
  # (read with reg query: reg export writes MSI's REG_EXPAND_SZ as hex)
  command=$(reg_values "$arp_key" | awk -F'|' '$2 == "UninstallString" { print $4 }')
  if [ "$family" == inno ]; then
    program=${command#\"}
    program=${program%%\"*}
    wine_in / "$program" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=C:\\uninst-$1.log"
  else
    # MsiExec.exe /X{PRODUCT-CODE}
    read -ra arguments <<<"$command"
    wine_in / "${arguments[@]}" /qn
  fi
  check "$1: the uninstallation exits 0" "$?" 0
  wait_for_prefix
}

for route in explorer upgrade; do
  if [ "$route" == upgrade ]; then
    WINEDLLOVERRIDES="mscoree=;gameux=d"
  fi
  rm -f "$(temp_file quorvane.log)" "$(temp_file quorvane-removal.log)"

  install "$route"
  check "$route: the game's files are installed" "$(task_files "$host")" "$installed_files"
  arp_key=${arp_keys[0]}
  for key in "${arp_keys[@]}"; do
    [ -n "$(reg_dump "$key")" ] && { arp_key=$key; break; }
  done
  dump=$(reg_dump "$arp_key")
  check "$route: the uninstall entry names the game" \
    "$(values_of "$dump" "$arp_key" | grep '^DisplayName=')" "DisplayName=$arp_name"
  log_file=$(install_log)
  if [ -n "$log_file" ] && [ -f "$log_file" ]; then
    log=$(tool_log "$log_file")
    check "$route: the tool's log names the installation" \
      "$(grep -cFx "Installation into $dir\\" <<<"$log")" 1
    check "$route: the tool's log ends with exit status 0" "$(tail -n1 <<<"$log")" "Exit status 0"
  else
    fail "$route: the tool left no log"
  fi

  check_sample_game "$route" "$route: " "$dir" "$tool_folder"

  uninstall "$route"
  check_absent "$route: the install folder is gone" "$host"
  for key in "${arp_keys[@]}"; do
    check "$route: the uninstall entry is gone ($key)" "$(reg_dump "$key")" ""
  done
  removal_log=$(temp_file quorvane-removal.log)
  if [ -n "$removal_log" ]; then
    log=$(tool_log "$removal_log")
    check "$route: the removal's log names the removal" \
      "$(grep -cFx "Removal only, of module $module" <<<"$log")" 1
    check "$route: the removal's log ends with exit status 0" "$(tail -n1 <<<"$log")" "Exit status 0"
  else
    fail "$route: the removal left no log in the temporary folder"
  fi
  check_sample_game_gone "$route" "$route: " "$dir"
done

if finish; then
  wait_for_prefix
  rm -rf "$prefix"
else
  echo "the prefix is kept for a look: $prefix"
  false
fi
