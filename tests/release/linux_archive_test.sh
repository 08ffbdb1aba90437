#!/usr/bin/env bash
# The release archives as they leave scripts/release.sh (its dist/ folder):
# the Linux archive unpacked into an empty folder and used from there (its
# programs static, `gdfpack check` on the sample), the Debian package's
# programs likewise, and every archive dated at the commit, with no build
# path in any program.
#   linux_archive_test.sh DIST VERSION SOURCE_DIR WORK
set -uo pipefail
dist=$(realpath "$1") version=$2 source=$(realpath "$3") work=$(realpath -m "$4")
source "$(dirname "$0")/../wine/lib.sh"

linux=quorvane-$version-linux-x86_64
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/deb"

check "the release's SHA256SUMS matches its archives" \
  "$(cd "$dist" && sha256sum --quiet -c SHA256SUMS 2>&1; echo "status $?")" "status 0"
check "the release's archives" "$(cd "$dist" && ls)" "SHA256SUMS
quorvane-$version-linux-x86_64.tar.xz
quorvane-$version-source.tar.gz
quorvane-$version-windows.zip
quorvane_${version}_amd64.deb"

# --- The Linux archive, unpacked into an empty folder ---------------------------
tar -C "$work/unpacked" -xJf "$dist/$linux.tar.xz" || exit 1
release=$work/unpacked/$linux
check "the archive holds one folder, named after it" "$(ls "$work/unpacked")" "$linux"
check "every file matches the archive's SHA256SUMS" \
  "$(cd "$release" && sha256sum --quiet -c SHA256SUMS 2>&1; echo "status $?")" "status 0"
check "SHA256SUMS lists every other file" \
  "$(cd "$release" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)" \
  "$(sed 's/^[0-9a-f]*  //' "$release/SHA256SUMS")"
for file in README.md LICENSE.txt THIRD-PARTY-NOTICES.txt notices/LGPL-2.1.txt docs/gdf.md \
            docs/machine.md docs/signing.md; do
  [ -s "$release/$file" ] && pass "it holds $file" || fail "it holds $file"
done
# The samples an author copies: the files of the sample game's whole GDF
# binary and the signing recipe, as the source has them.
for file in demo_game.xml demo_game_utf16.xml demo_game_de.xml box_art.png box_art_de.png \
            ostry.ico signing/sign.sh; do
  cmp -s "$release/samples/$file" "$source/samples/$file" && pass "it holds samples/$file" ||
    fail "it holds samples/$file as the source has it"
done
check "samples/signing/sign.sh may be run" "$(stat -c %a "$release/samples/signing/sign.sh")" 755
(cd "$release/samples" && bash signing/sign.sh >/dev/null 2>&1)
check "the archive's sign.sh runs: without a key, exit status 2" "$?" 2
check "the notices name only files the archive holds" \
  "$(grep -o 'notices/[A-Za-z0-9.+-]*\.txt' "$release/THIRD-PARTY-NOTICES.txt" | sort -u |
     while read -r notice; do [ -s "$release/$notice" ] || echo "missing: $notice"; done)" ""
for program in gdfpack quorvane-machine quorvane quorvane-user; do
  # A static program asks for no interpreter and no shared library.
  check "bin/$program is one static program" \
    "$(readelf -ld "$release/bin/$program" 2>&1 | grep -c 'interpreter\|(NEEDED)')" 0
done
check "gdfpack --version" "$("$release/bin/gdfpack" --version)" "gdfpack $version"
check "quorvane-machine --version" "$("$release/bin/quorvane-machine" --version)" \
  "quorvane-machine $version"

# gdfpack check of the sample, from the unpacked folder alone, with nothing
# of the build on the path.
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" TMPDIR="$work" \
   "$release/bin/gdfpack" check "$release/samples/demo_game.xml" >check.txt 2>&1)
check "gdfpack check of the sample exits 0" "$?" 0
check "it previews every edition, each run exiting 0" \
  "$(grep -o '^[a-z0-9]*: .*; exit status [0-9]*$' "$work/check.txt" | sed 's/: .*;/:/')" \
  "xp: exit status 0
vista: exit status 0
win7: exit status 0
win10: exit status 0"
check "it finds no problem" "$(grep -c '^Problems: none' "$work/check.txt")" 1
# The same for the current user (--per-user: the archive's quorvane-user).
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" TMPDIR="$work" \
   "$release/bin/gdfpack" check --per-user "$release/samples/demo_game.xml" >check-user.txt 2>&1)
check "gdfpack check --per-user of the sample exits 0" "$?" 0
check "it previews every edition for the current user, each run exiting 0" \
  "$(grep -o '^[a-z0-9]*: .*; exit status [0-9]*$' "$work/check-user.txt" | sed 's/: .*;/:/')" \
  "xp: exit status 0
vista: exit status 0
win7: exit status 0
win10: exit status 0"
# The sample's whole GDF binary, packed from the archive's samples alone, as
# docs/gdf.md shows it.
(cd "$release" && env -i PATH=/usr/bin:/bin bin/gdfpack en-US=samples/demo_game.xml \
   de-DE=samples/demo_game_de.xml --thumbnail en-US=samples/box_art.png \
   --thumbnail de-DE=samples/box_art_de.png --icon samples/ostry.ico -o "$work/game_gdf.dll")
check "gdfpack packs the sample's whole binary from the archive's samples" "$?" 0

# --- The Debian package -------------------------------------------------------
check "the package's name and version" \
  "$(dpkg-deb -f "$dist/quorvane_${version}_amd64.deb" Package Version)" "Package: quorvane
Version: $version"
dpkg-deb -x "$dist/quorvane_${version}_amd64.deb" "$work/deb" || exit 1
check "its programs are the archive's" \
  "$(cd "$work/deb/usr/bin" && sha256sum gdfpack quorvane-machine quorvane quorvane-user)" \
  "$(cd "$release/bin" && sha256sum gdfpack quorvane-machine quorvane quorvane-user)"
[ -s "$work/deb/usr/share/doc/quorvane/copyright" ] && pass "it carries its copyright file" ||
  fail "it carries its copyright file"

# --- Reproducible: the commit's date, no build path ---------------------------
# The commit is the one the source archive names (git archive records it).
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  commit=$(gzip -dc "$dist/quorvane-$version-source.tar.gz" | git get-tar-commit-id)
  epoch=$(git -C "$source" log -1 --format=%ct "$commit" 2>/dev/null)
  check "the source archive names a commit of this tree" "${epoch:+found}" found
  stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
  check "every entry of the Linux archive is dated at the commit" \
    "$(tar -tvJf "$dist/$linux.tar.xz" --full-time | awk '{ print $4 " " substr($5, 1, 5) }' | sort -u)" \
    "$stamp"
  check "every entry of the Windows archive is dated at the commit" \
    "$(unzip -Z -T "$dist/quorvane-$version-windows.zip" | awk '/^-/ { print substr($7, 1, 13) }' | sort -u)" \
    "$(date -u -d "@$epoch" '+%Y%m%d.%H%M')"
fi
unzip -q "$dist/quorvane-$version-windows.zip" -d "$work/windows" || exit 1
# The Windows archive's samples are those of the Linux one (its own tests,
# release.windows_zip.*, need Wine 10).
for file in demo_game.xml demo_game_de.xml box_art.png box_art_de.png ostry.ico signing/sign.sh; do
  cmp -s "$work/windows/quorvane-$version-windows/samples/$file" "$source/samples/$file" &&
    pass "the Windows archive holds samples/$file" ||
    fail "the Windows archive holds samples/$file as the source has it"
done
check "no program names the folder it was built in" \
  "$(grep -l -a -F "$source" "$release"/bin/* "$work"/windows/*/*.exe "$work"/windows/*/x*/*.exe)" ""

if finish; then
  rm -rf "$work"
else
  echo "kept for a look: $work"
  false
fi
