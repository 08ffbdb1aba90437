#!/usr/bin/env bash
# The Windows release archive as a game's author uses it: unpacked into an
# empty folder, its files checked against its SHA256SUMS, and then, from its
# contents alone, an installer made for a game of the test's own
# (data/tern_harbour.xml packed by the archive's gdfpack.exe under Wine,
# data/tern_harbour.nsi compiled by makensis with the archive's
# Quorvane.nsh), installed and uninstalled silently under Wine, leaving
# nothing behind.
#   windows_zip_test.sh ZIP TEMPLATE_PREFIX WORK ROUTE
# ROUTE explorer: Wine's Games Explorer registers the game; upgrade: without
# it (gameux disabled), the upgrade entry and the task shortcuts; user.explorer,
# user.upgrade: the same with the installer for the current user alone
# (makensis -DPER_USER: the archive's quorvane-user.exe, the game and its
# uninstall entry the user's, its registration, upgrade entry and task folder
# the user's).  The archive's 32-bit programs run under the Wine of
# QUORVANE_WINE_ROOT.
set -uo pipefail
zip=$(realpath "$1") template=$2 work=$(realpath -m "$3") route=$4
data=$(cd "$(dirname "$0")/data" && pwd)
prefix=$work/prefix
bits=32
scope=all
if [[ $route == user.* ]]; then
  scope=user route=${route#user.}
fi
source "$(dirname "$0")/../wine/lib.sh"

export WINEDLLOVERRIDES="mscoree="
case $route in
  explorer) ;;
  upgrade) WINEDLLOVERRIDES="mscoree=;gameux=d" ;;
  *) echo "windows_zip_test.sh: unknown route '$route'" >&2; exit 2 ;;
esac

# --- The archive, unpacked into an empty folder -------------------------------
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/game"
unzip -q "$zip" -d "$work/unpacked" || exit 1
release=$(find "$work/unpacked" -mindepth 1 -maxdepth 1)
check "the archive holds one folder, named after it" "$(basename "$release")" "$(basename "$zip" .zip)"
check "every file matches the archive's SHA256SUMS" \
  "$(cd "$release" && sha256sum --quiet -c SHA256SUMS 2>&1; echo "status $?")" "status 0"
check "SHA256SUMS lists every other file" \
  "$(cd "$release" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)" \
  "$(sed 's/^[0-9a-f]*  //' "$release/SHA256SUMS")"
for file in x86/quorvane.exe x64/quorvane.exe x86/quorvane-user.exe x64/quorvane-user.exe \
            gdfpack.exe samples/installer/Quorvane.nsh \
            samples/installer/Quorvane.iss samples/installer/Quorvane.wxi \
            samples/installer/ostry.nsi samples/installer/ostry.iss samples/installer/ostry.wxs \
            samples/installer/ostry-user.nsi samples/installer/ostry-user.iss \
            samples/installer/ostry-user.wxs docs/installers.md docs/gdf.md docs/signing.md \
            samples/demo_game.xml samples/demo_game_de.xml samples/box_art.png \
            samples/box_art_de.png samples/ostry.ico samples/signing/sign.sh README.md LICENSE.txt \
            THIRD-PARTY-NOTICES.txt notices/mingw-w64-runtime.txt notices/gcc-runtime.txt; do
  [ -s "$release/$file" ] && pass "it holds $file" || fail "it holds $file"
done
check "the programs' bitness: x86, x64 (quorvane.exe, quorvane-user.exe), gdfpack.exe" \
  "$(for program in x86/quorvane.exe x64/quorvane.exe x86/quorvane-user.exe x64/quorvane-user.exe \
       gdfpack.exe; do pe_bits "$release/$program"; done | xargs)" "32 64 32 64 32"
# Each name holds its program: quorvane.exe asks for administrator rights,
# quorvane-user.exe runs with the rights of whoever starts it.
check "the programs' manifests: the execution level each asks for" \
  "$(for program in x86/quorvane.exe x64/quorvane.exe x86/quorvane-user.exe x64/quorvane-user.exe; do
       grep -a -o 'requestedExecutionLevel level="[A-Za-z]*"' "$release/$program" | sed 's/.*="//; s/"$//'
     done | xargs)" "requireAdministrator requireAdministrator asInvoker asInvoker"
check "the notices name only files the archive holds" \
  "$(grep -o 'notices/[A-Za-z0-9.+-]*\.txt' "$release/THIRD-PARTY-NOTICES.txt" | sort -u |
     while read -r notice; do [ -s "$release/$notice" ] || echo "missing: $notice"; done)" ""

# --- The author's installer, from the archive's files alone -------------------
rm -rf "$prefix"
cp -a --reflink=auto "$template" "$prefix" || exit 1
cp "$data/tern_harbour.xml" "$data/tern_harbour.nsi" "$work/game/"
printf 'MZ: a stand-in for the game program\n' >"$work/game/tern.exe"
printf 'Tern Harbour: the manual\n' >"$work/game/manual.txt"
wine_in "$work/game" "$release/gdfpack.exe" tern_harbour.xml -o game_gdf.dll --machine x86
check "gdfpack.exe packs the game's GDF" "$?" 0
scope_define=()
[ "$scope" == user ] && scope_define=(-DPER_USER)
makensis -V2 "${scope_define[@]}" -DQUORVANE="$release" -DOUTFILE="$work/game/tern-setup.exe" \
  "$work/game/tern_harbour.nsi" >"$work/makensis.log" 2>&1
check "makensis makes the installer with the archive's Quorvane.nsh" "$?" 0

# --- Installation ---------------------------------------------------------------
if [ "$scope" == user ]; then
  dir="$(local_appdata)\\Programs\\Tern Harbour"
  tool=quorvane-user.exe arp_root=HKEY_CURRENT_USER
else
  dir="$program_files\\Tern Harbour"
  tool=quorvane.exe arp_root=HKEY_LOCAL_MACHINE
fi
host=$(host_path "$dir")
module="$dir\\game_gdf.dll"
game_id='{6B0E2F4D-1C93-4A57-8E2B-D7305A9C41F6}'
tasks_host=$(host_path "$(tasks_root_of "$scope")\\$game_id")
wine_in / "$work/game/tern-setup.exe" /S
check "the installer exits 0" "$?" 0
check "$tool exited 0 in the installer" "$(cat "$host/status.txt" 2>&1)" 0
check "the installed files" "$(task_files "$host")" "game_gdf.dll
manual.txt
$tool
quorvane.log
status.txt
tern.exe
uninstall.exe"
if [ "$route" == explorer ]; then
  check_registration "" "$module" "$game_id" "$dir" "Tern Harbour"
else
  dump=$(reg_dump "$(upgrade_key_of "$scope")")
  key=$(keys_with "$dump" GDFBinaryPath "$module")
  check "one upgrade entry names the game's module" "$(line_count "$key")" 1
  tasks_host=$(host_path "$(tasks_root_of "$scope")\\${key##*\\}")
  check_task_tree "the task shortcuts" "$tasks_host" "PlayTasks/0/Play.lnk
target: $dir\\tern.exe
arguments: 
working directory: $dir\\
PlayTasks/1/Harbour master mode.lnk
target: $dir\\tern.exe
arguments: --master
working directory: $dir\\
SupportTasks/0/Manual.lnk
target: $dir\\manual.txt
arguments: 
working directory: $dir\\"
fi

# --- Uninstallation -------------------------------------------------------------
wine_in / "$host/uninstall.exe" /S
check "the uninstaller exits 0" "$?" 0
# It has started its copy in the temporary folder and returned: wait for
# every process of the prefix to end.
WINEPREFIX=$prefix bash "$wine_lib_here/wine.sh" wineserver --wait

check_absent "the install folder is gone" "$host"
check_absent "the task folder is gone" "$tasks_host"
check "no task shortcut is left" \
  "$(task_files "$(host_path "$(tasks_root_of all)")")$(task_files "$(host_path "$(tasks_root_of user)")")" ""
check "no registration names the game" \
  "$(keys_with "$(reg_dump "${explorer_games_key%\\Games}" /reg:64)" ConfigGDFBinaryPath "$module")" ""
for each in all user; do
  check "no upgrade entry ($each) names the game" \
    "$(keys_with "$(reg_dump "$(upgrade_key_of "$each")")" GDFBinaryPath "$module")" ""
done
check "the uninstall entry is gone" \
  "$(reg_dump "$arp_root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TernHarbour")" ""
removal_log=$(find "$prefix/drive_c/users" -name quorvane-removal.log 2>/dev/null | head -n1)
check "the removal's log ends with exit status 0" \
  "$(iconv -f UTF-16 -t UTF-8 "$removal_log" 2>&1 | tr -d '\r' | tail -n1 | sed 's/^[0-9:.]*  //')" \
  "Exit status 0"

if finish; then
  WINEPREFIX=$prefix bash "$wine_lib_here/wine.sh" wineserver --wait
  rm -rf "$work"
else
  echo "kept for a look: $work"
  false
fi
