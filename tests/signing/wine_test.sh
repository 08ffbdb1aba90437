#!/usr/bin/env bash
# A signed quorvane.exe registers the game from a signed game_gdf.dll under
# Wine, with Wine's Games Explorer, and removes it: both signed by
# samples/signing/sign.sh with a throwaway certificate, and verified first.
#   wine_test.sh PREFIX QUORVANE_EXE GDFPACK SOURCE_DIR SCRATCH
# SCRATCH must be a folder the prefix's Wine sees (the build folder is one).
set -uo pipefail
prefix=$1 unsigned_exe=$2 gdfpack=$3 source=$4 scratch=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
exe=$scratch/quorvane.exe
cp "$unsigned_exe" "$exe" || exit 1
source "$here/../wine/lib.sh"
export WINEDLLOVERRIDES="mscoree="

bash "$here/make_certificate.sh" "$scratch/cert" || { echo "FAILED: no throwaway certificate"; exit 1; }
dir='C:\Games\Signed Ostry'
host=$(game_folder "$dir" "$source/samples/demo_game.xml") || exit 1
for file in "$exe" "$host/game_gdf.dll"; do
  bash "$source/samples/signing/sign.sh" --cert "$scratch/cert/signer.pem" \
    --key "$scratch/cert/signer.key" --ca "$scratch/cert/ca.pem" "$file" >/dev/null
  check "$(basename "$file") signed and verified" "$?" 0
done
osslsigncode verify -CAfile "$scratch/cert/ca.pem" -in "$exe" >/dev/null 2>&1
check "the quorvane.exe run below carries a signature that verifies" "$?" 0

check_exit "the signed quorvane.exe installs the signed module" 0 "$host"
check_registration "signed: " "$dir\\game_gdf.dll" "{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}" \
  "$dir" "Lanterns of Ostrý"
check_exit "the signed quorvane.exe removes it" 0 "$host" -remove
check "the registration is gone" \
  "$(keys_with "$(reg_dump "$explorer_games_key" /reg:64)" ConfigGDFBinaryPath "$dir\\game_gdf.dll")" ""
rm -rf "$host"
finish
