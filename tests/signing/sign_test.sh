#!/usr/bin/env bash
# The signing recipe (samples/signing/sign.sh) with a throwaway certificate
# (make_certificate.sh), one case per run:
#   sign_test.sh module SOURCE SCRATCH GDFPACK QUORVANE QUORVANE_MACHINE PROBE
#     game_gdf.dll packed from the sample GDF and signed, with PEM files and
#     with PKCS #12: osslsigncode verifies it against the throwaway root; a
#     byte changed after signing fails that check; the stand-in's loader reads
#     its certificate table (PROBE); sign.sh refuses a signed file and a
#     signature that does not verify, leaving the file as it was; `gdfpack
#     check` previews the signed module; the native quorvane registers the
#     game from it on fresh simulated win7 and xp machines, and removes it.
#   sign_test.sh installers SOURCE SCRATCH GDFPACK MAKENSIS WIXL
#     an NSIS installer whose script signs it (!finalize) and its uninstaller
#     (!uninstfinalize) with sign.sh, as docs/signing.md shows: both verify;
#     a signing that fails stops makensis.  An MSI package built by wixl from
#     a signed game_gdf.dll, then signed itself: it verifies.
#   sign_test.sh programs SOURCE SCRATCH IMPORTS_TEST PROBE X64_EXE [X86_EXE]
#     quorvane.exe of each Windows build signed and verified; the import and
#     XP checks of tests/imports (IMPORTS_TEST) on the signed files.
set -uo pipefail
case_name=$1 source=$2 scratch=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
sign=$source/samples/signing/sign.sh
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$here/../testing/checks.sh"
verifies() {  # verifies FILE: osslsigncode verifies FILE against the throwaway root
  osslsigncode verify -CAfile ca.pem -in "$1" >"$1.verify.txt" 2>&1 &&
    grep -q '^Signature verification: ok' "$1.verify.txt"
}

bash "$here/make_certificate.sh" . || { echo "FAILED: no throwaway certificate"; exit 1; }

case $case_name in
  module)
    gdfpack=$1 quorvane=$2 machine_tool=$3 probe=$4
    # The recipe's two forms, as docs/signing.md shows them: PEM certificate
    # and key, and PKCS #12 with its password.
    "$gdfpack" "$source/samples/demo_game.xml" -o game_gdf.dll || exit 1
    cp game_gdf.dll unsigned.dll
    check "the unsigned module carries no certificate table" "$("$probe" unsigned.dll)" "not signed"
    bash "$sign" --cert signer.pem --key signer.key --ca ca.pem \
      --name "Lanterns of Ostrý" --url https://www.example.com/lantern-works game_gdf.dll
    check "sign.sh with PEM files: exit status" "$?" 0
    verifies game_gdf.dll && pass "the signed module verifies" ||
      fail "the signed module does not verify: $(cat game_gdf.dll.verify.txt)"
    cp unsigned.dll p12.dll
    bash "$sign" --pkcs12 signer.p12 --pass-file pass.txt --ca ca.pem p12.dll
    check "sign.sh with PKCS #12: exit status" "$?" 0
    verifies p12.dll && pass "the PKCS #12-signed module verifies" ||
      fail "the PKCS #12-signed module does not verify: $(cat p12.dll.verify.txt)"
    check "the loader reads the signed module's certificate table" "$("$probe" game_gdf.dll)" \
      "signed: 1 signature"
    check "no temporary file is left beside the signed files" "$(ls -A | grep -c '^\.sign')" 0

    "$gdfpack" check game_gdf.dll >check.txt 2>&1
    check "gdfpack check previews the signed module: exit status" "$?" 0

    # A change after signing: the check fails (so it can), the table still reads sound.
    cp game_gdf.dll tampered.dll
    at=$(grep -aob 'flooded city' tampered.dll | head -n 1 | cut -d: -f1)
    printf 'F' | dd of=tampered.dll bs=1 seek="$at" conv=notrunc status=none
    verifies tampered.dll && fail "a module changed after signing still verifies" ||
      pass "a module changed after signing fails verification"
    check "the changed module's table still reads sound (the loader checks no signature)" \
      "$("$probe" tampered.dll)" "signed: 1 signature"

    # Refusals leave the file as it was.
    cp game_gdf.dll again.dll
    bash "$sign" --cert signer.pem --key signer.key --ca ca.pem again.dll 2>err.txt
    check "sign.sh refuses a signed file: exit status" "$?" 1
    cmp -s again.dll game_gdf.dll && pass "the signed file is left as it was" ||
      fail "sign.sh changed a signed file"
    cp unsigned.dll untrusted.dll
    bash "$sign" --cert signer.pem --key signer.key untrusted.dll 2>err.txt
    check "sign.sh with a signature that does not verify (no --ca): exit status" "$?" 1
    cmp -s untrusted.dll unsigned.dll && pass "the file whose signature did not verify is unchanged" ||
      fail "sign.sh replaced a file whose signature did not verify"
    grep -q 'does not verify' err.txt && pass "sign.sh says why" || fail "sign.sh says: $(cat err.txt)"
    check "no temporary file is left after the refusals" "$(ls -A | grep -c '^\.sign')" 0
    bash "$sign" --cert signer.pem game_gdf.dll 2>err.txt
    check "sign.sh without a key: exit status" "$?" 2

    # The native tool registers the game from the signed module, and removes it.
    for edition in win7 xp; do
      machine=$PWD/machine-$edition
      "$machine_tool" init --edition "$edition" --skip-pause "$machine" >/dev/null || exit 1
      game="$machine/drive_c/Games/Lanterns of Ostry"
      mkdir -p "$game" && cp game_gdf.dll "$game/"
      (cd "$game" && QUORVANE_MACHINE=$machine "$quorvane")
      check "$edition: the signed module installs: exit status" "$?" 0
      "$machine_tool" show "$machine" >"show-$edition.txt"
      if [ "$edition" == win7 ]; then
        grep -q 'Lanterns of Ostrý' "show-$edition.txt" &&
          grep -qF 'C:\Games\Lanterns of Ostry\game_gdf.dll' "show-$edition.txt" &&
          pass "win7: the Games Explorer holds the game, read from the signed module" ||
          fail "win7: no registration in: $(cat "show-$edition.txt")"
      else
        check "xp: the upgrade entry and the six task shortcuts" \
          "$(grep -c '\.lnk' "show-$edition.txt"):$(grep -cF 'GDFBinaryPath' "show-$edition.txt")" "6:1"
      fi
      (cd "$game" && QUORVANE_MACHINE=$machine "$quorvane" -remove)
      check "$edition: the signed module's game is removed: exit status" "$?" 0
      "$machine_tool" show "$machine" >"show-$edition-removed.txt"
      grep -qF 'game_gdf.dll' "show-$edition-removed.txt" &&
        fail "$edition: something of the game is left: $(cat "show-$edition-removed.txt")" ||
        pass "$edition: nothing of the game is left"
    done
    ;;
  installers)
    gdfpack=$1 makensis=$2 wixl=$3
    # installer.nsi CA: a small installer signed as docs/signing.md says, its
    # signed uninstaller copied out by the same command, verified against CA.
    installer() {
      cat <<NSI
OutFile "setup.exe"
RequestExecutionLevel user
!define SIGN 'bash "$sign" --pkcs12 signer.p12 --pass-file pass.txt $1'
!finalize '\${SIGN} "%1"' = 0
!uninstfinalize '\${SIGN} "%1" && cp "%1" uninstaller.exe' = 0
Section
  WriteUninstaller "\$INSTDIR\\uninstall.exe"
SectionEnd
Section "Uninstall"
SectionEnd
NSI
    }
    installer "--ca ca.pem" >signed.nsi
    "$makensis" -V2 signed.nsi >makensis.txt 2>&1
    check "makensis with !finalize and !uninstfinalize: exit status" "$?" 0
    verifies setup.exe && pass "the installer (!finalize) verifies" ||
      fail "the installer does not verify: $(cat setup.exe.verify.txt makensis.txt)"
    verifies uninstaller.exe && pass "the uninstaller it carries (!uninstfinalize) verifies" ||
      fail "the uninstaller does not verify: $(cat uninstaller.exe.verify.txt makensis.txt)"
    rm -f setup.exe
    installer "" >unverified.nsi  # no --ca: the throwaway root is trusted by nothing
    "$makensis" -V2 unverified.nsi >makensis.txt 2>&1
    [ $? -ne 0 ] && pass "a signing that fails stops makensis" ||
      fail "makensis carried on after sign.sh failed: $(cat makensis.txt)"

    # MSI: the files go in signed, then the package is signed.
    "$gdfpack" "$source/samples/demo_game.xml" -o game_gdf.dll || exit 1
    bash "$sign" --cert signer.pem --key signer.key --ca ca.pem game_gdf.dll
    check "game_gdf.dll signed before it goes into the package: exit status" "$?" 0
    cat >game.wxs <<'WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Signed Ostry" Language="1033" Version="1.2.0" Manufacturer="Lantern Works"
           UpgradeCode="5E0C4A13-2B7D-4F61-9A38-C1D2E3F40516">
    <Package InstallerVersion="200" Compressed="yes"/>
    <Media Id="1" Cabinet="game.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLFOLDER" Name="Signed Ostry">
          <Component Id="Gdf" Guid="7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9">
            <File Id="game_gdf.dll" Source="game_gdf.dll"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Game" Level="1"><ComponentRef Id="Gdf"/></Feature>
  </Product>
</Wix>
WXS
    "$wixl" -o game.msi game.wxs >wixl.txt 2>&1 || fail "wixl: $(cat wixl.txt)"
    bash "$sign" --cert signer.pem --key signer.key --ca ca.pem game.msi
    check "sign.sh on the MSI package: exit status" "$?" 0
    verifies game.msi && pass "the MSI package verifies" ||
      fail "the MSI package does not verify: $(cat game.msi.verify.txt)"
    ;;
  programs)
    imports_test=$1 probe=$2
    shift 2
    extra=""
    for exe in "$@"; do
      arch=x64
      [ "$(od -An -t x2 -j $(($(od -An -t u4 -j 60 -N 4 "$exe") + 4)) -N 2 "$exe" | tr -d ' ')" == 014c ] &&
        arch=x86
      copy=$PWD/quorvane-$arch.exe
      cp "$exe" "$copy"
      bash "$sign" --cert signer.pem --key signer.key --ca ca.pem \
        --name "Quorvane" "$copy"
      check "$arch quorvane.exe: sign.sh's exit status" "$?" 0
      verifies "$copy" && pass "$arch quorvane.exe: the signature verifies" ||
        fail "$arch quorvane.exe does not verify: $(cat "$copy.verify.txt")"
      check "$arch quorvane.exe: the loader reads its certificate table" "$("$probe" "$copy")" \
        "signed: 1 signature"
      extra+="$arch=$copy;"
    done
    QUORVANE_EXTRA_PROGRAMS=$extra "$imports_test" --gtest_filter='ExtraPrograms.*' >imports.txt 2>&1
    status=$?
    grep -qx "\[  PASSED  \] $# tests\?\." imports.txt && [ $status -eq 0 ] &&
      pass "the import and XP checks hold for the signed quorvane.exe ($extra)" ||
      fail "the import and XP checks on the signed files: $(cat imports.txt)"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
finish
