#!/usr/bin/env bash
# Makes the release archives of the checked-out commit, in OUTPUT (default
# build/release; its folder dist/ receives them):
#
#   quorvane-VERSION-windows.zip         quorvane.exe and quorvane-user.exe (x86,
#                                        x64), gdfpack.exe, the installer includes
#                                        and samples, the sample game's whole GDF
#                                        binary's files
#   quorvane-VERSION-linux-x86_64.tar.xz gdfpack, quorvane-machine, quorvane, quorvane-user
#   quorvane_VERSION_amd64.deb           the same Linux programs, in /usr/bin
#   quorvane-VERSION-source.tar.gz       the source of the commit
#   SHA256SUMS                           of the four
#
# Each archive also carries README.md, docs/, LICENSE, the third-party notices
# (release/) and a SHA256SUMS of its own files.  Two runs on the same commit,
# in different folders and at different times, give the same bytes: every
# date is the commit's (SOURCE_DATE_EPOCH, when set, wins), no build path
# enters a program, and the archives list their files in one order, with one
# owner and fixed modes.  docs/release.md says what is in each and why.
#
#   bash scripts/release.sh [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
output=$(realpath -m "${1:-build/release}")
jobs=$(nproc)

bash scripts/setup.sh >&2

# The commit is taken once, here: the dates and the source archive are both
# its, even if another commit is made while the programs build.
commit=$(git -C "$root" rev-parse --verify -q HEAD 2>/dev/null || true)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ -z "$commit" ] || ! SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit"); then
    echo "release.sh: not a git checkout: set SOURCE_DATE_EPOCH to the release's date" >&2
    exit 2
  fi
fi
export SOURCE_DATE_EPOCH
# A release is made from a commit: the programs are built from the tree as
# it stands, the source archive and the dates come from the commit.
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release.sh: warning: the tree has changes not committed: the programs hold them, the" \
    "source archive does not; make a release from a clean checkout" >&2
fi
# Everything below that sorts or formats does it the same way everywhere.
export LC_ALL=C TZ=UTC
umask 022

# --- The programs ---------------------------------------------------------------
# Builds of their own, optimised as the tested ones, stripped; the compiler
# writes no source or build path into them (-ffile-prefix-map), and the
# Windows linker no time stamp.  The Windows folders are also those that
# scripts/test.sh completes and tests, so that the files tested are the files
# shipped; the native one is built without the tests, as if GoogleTest and
# Google Benchmark were not installed, which shows that the tool and its
# tools need neither.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build() {  # build FOLDER TARGETS [CMAKE-ARGUMENTS...]
  local folder=$output/$1 targets=$2
  shift 2
  echo "== release: building $targets in $folder" >&2
  local maps="-ffile-prefix-map=$root/= -ffile-prefix-map=$folder/="
  cmake -S "$root" -B "$folder" --no-warn-unused-cli -DCMAKE_C_FLAGS="$maps" \
    -DCMAKE_CXX_FLAGS="$maps" "${launcher[@]}" "$@" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$folder" -j "$jobs" --target $targets >&2
}
# BUILD_TESTING=ON: the conformance program, which test.sh builds there too.
windows_link="-s -Wl,--no-insert-timestamp"
build windows-x86 "quorvane quorvane-user gdfpack" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" -DCMAKE_EXE_LINKER_FLAGS="$windows_link"
build windows-x64 "quorvane quorvane-user" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_EXE_LINKER_FLAGS="$windows_link"
# The native programs as the tests build them (-O2; GCC 12 at -O3 warns
# wrongly of overlapping copies in std::string), stripped of the debugging
# information.
build linux "quorvane quorvane-user quorvane-machine gdfpack" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_EXE_LINKER_FLAGS="-s" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

version=$("$output/linux/gdfpack" --version | sed -n 's/^gdfpack //p')
[ -n "$version" ] || { echo "release.sh: gdfpack gives no version" >&2; exit 1; }

# --- What each archive holds ----------------------------------------------------
stage=$output/stage
dist=$output/dist
rm -rf "$stage" "$dist"
mkdir -p "$stage" "$dist"

# common FOLDER windows|linux: the documents every archive carries, the
# samples an author copies (the sample game's GDF in English, UTF-16 and
# German, its box art and icon: the files of its whole GDF binary, which
# docs/gdf.md packs; and the signing recipe), and the notices of the
# libraries linked into the programs of this kind.
common() {
  local folder=$1 kind=$2
  mkdir -p "$folder/docs" "$folder/samples/signing"
  cp README.md "$folder/README.md"
  cp LICENSE "$folder/LICENSE.txt"
  cp docs/*.md "$folder/docs/"
  cp samples/demo_game.xml samples/demo_game_utf16.xml samples/demo_game_de.xml \
    samples/box_art.png samples/box_art_de.png samples/ostry.ico "$folder/samples/"
  cp samples/signing/sign.sh "$folder/samples/signing/"
  bash release/notices.sh "$kind" "$folder"
}

windows=quorvane-$version-windows
w=$stage/$windows
mkdir -p "$w/x86" "$w/x64" "$w/samples/installer"
for arch in x86 x64; do
  for program in quorvane.exe quorvane-user.exe; do
    cp "$output/windows-$arch/$program" "$w/$arch/$program"
  done
done
cp "$output/windows-x86/gdfpack.exe" "$w/gdfpack.exe"
cp samples/installer/Quorvane.nsh samples/installer/Quorvane.iss samples/installer/Quorvane.wxi \
  samples/installer/ostry.nsi samples/installer/ostry.iss samples/installer/ostry.wxs \
  samples/installer/ostry-user.nsi samples/installer/ostry-user.iss \
  samples/installer/ostry-user.wxs "$w/samples/installer/"
common "$w" windows

linux=quorvane-$version-linux-x86_64
l=$stage/$linux
mkdir -p "$l/bin"
for program in gdfpack quorvane-machine quorvane quorvane-user; do
  cp "$output/linux/$program" "$l/bin/$program"
done
common "$l" linux

# Fixed modes and dates, and each archive's own SHA256SUMS.
for folder in "$w" "$l"; do
  find "$folder" -type d -exec chmod 755 {} +
  find "$folder" -type f -exec chmod 644 {} +
  find "$folder" -type f \( -name '*.exe' -o -name '*.sh' -o -path '*/bin/*' \) -exec chmod 755 {} +
  (cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort |
     xargs -d '\n' sha256sum >SHA256SUMS)
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done

# --- The archives ----------------------------------------------------------------
# zip: the files in one order, without folder entries (-D) or extra fields
# (-X: no Unix owner or second time stamp); its times are local time, here UTC.
(cd "$stage" && find "$windows" -type f | sort | zip -q -X -D -@ "$dist/$windows.zip")
tar_of() {  # tar_of FOLDER: a tar of FOLDER below $stage on standard output
  tar -C "$stage" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$1"
}
# One thread, so that xz's output does not depend on the machine.  A window
# of 64 MiB spans the three programs, which share most of their bytes (ICU's
# data, which libxml2 brings, above all): about 12 MB instead of 30, in 20 s.
tar_of "$linux" | xz --lzma2=preset=3,dict=64MiB -T1 >"$dist/$linux.tar.xz"

# The Debian package: the same programs in /usr/bin, the documents in
# /usr/share/doc/quorvane (its copyright the notices).
deb=$stage/deb
mkdir -p "$deb/DEBIAN" "$deb/usr/bin" "$deb/usr/share/doc/quorvane"
cp "$l"/bin/* "$deb/usr/bin/"
cp -r "$l/docs" "$l/samples" "$l/README.md" "$deb/usr/share/doc/quorvane/"
cat "$l/LICENSE.txt" "$l/THIRD-PARTY-NOTICES.txt" >"$deb/usr/share/doc/quorvane/copyright"
cp -r "$l/notices" "$deb/usr/share/doc/quorvane/"
installed_size=$(du -sk --apparent-size "$deb/usr" | cut -f1)
cat >"$deb/DEBIAN/control" <<EOF
Package: quorvane
Version: $version
Architecture: amd64
Maintainer: The Quorvane developers
Installed-Size: $installed_size
Section: devel
Priority: optional
Description: Games Explorer registration tool, simulated on Linux
 gdfpack packs a game's Game Definition File into game_gdf.dll and checks
 what it gives on each Windows edition; quorvane-machine makes and shows the
 simulated Windows machines on which the native quorvane and quorvane-user
 run as quorvane.exe and quorvane-user.exe run on Windows.  The programs are
 linked statically.
EOF
find "$deb" -type d -exec chmod 755 {} +
find "$deb" -type f -exec chmod 644 {} +
chmod 755 "$deb"/usr/bin/*
find "$deb" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# dpkg-deb takes only xz's presets, whose windows are too small to share the
# programs' common bytes: -z3 is about 32 MB in 12 s, -z9 10 MB in a minute.
dpkg-deb --root-owner-group -Zxz -z3 --build "$deb" "$dist/quorvane_${version}_amd64.deb" >/dev/null

# The source, as git keeps it (its dates are the commit's).
if [ -n "$commit" ]; then
  git -C "$root" archive --format=tar --prefix="quorvane-$version/" "$commit" |
    gzip -n -9 >"$dist/quorvane-$version-source.tar.gz"
fi

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "== release: $dist" >&2
ls -l "$dist" >&2
echo "$dist"
