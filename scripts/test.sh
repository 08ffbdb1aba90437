#!/usr/bin/env bash
# Builds both targets and runs every test: first the release archives (the
# tool and its tools alone, without the test and benchmark libraries); then
# the native suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (with the fuzz targets), then the native suite with the Windows programs
# under Wine.  Ends with
# CTest's summary; the exit status is non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

# The release archives (scripts/release.sh), tested below as their users use
# them.  Its native programs are built without GoogleTest and Google
# Benchmark, which shows that the tool and its tools need neither.
echo "== The release archives (scripts/release.sh)"
release_dir=$(bash scripts/release.sh build/release)

# The rest of the Windows programs (the conformance program, the sample
# game), in the release's Windows build folders: the quorvane.exe tested
# under Wine below, x64 under Wine 8 and x86 under Wine 10 in the root made
# below, is the one the release ships.
for arch in x64 x86; do
  echo "== Windows target, $arch (MinGW-w64)"
  cmake --build "build/release/windows-$arch" -j "$jobs"
done

# A compiler cache, where the machine has one, as release.sh uses it.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

echo "== Native, AddressSanitizer + UndefinedBehaviorSanitizer (clang)"
cmake -S . -B build/sanitize "${launcher[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_FUZZ=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# Wine 10 for the 32-bit programs: made once, kept outside the build folders.
echo "== Wine 10 root (scripts/wine10_root.sh)"
wine10_root=$(bash scripts/wine10_root.sh)

# The Inno Setup compiler for the sample Inno Setup installer, from the npm
# registry, kept outside the build folders as well.
echo "== Inno Setup compiler (scripts/innosetup.sh)"
iscc=$(bash scripts/innosetup.sh)

echo "== Native (g++), with the Windows programs under Wine"
cmake -S . -B build/native "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_WINDOWS_BUILD="$root/build/release/windows-x64" \
  -DQUORVANE_WINDOWS_X86_BUILD="$root/build/release/windows-x86" \
  -DQUORVANE_WINE10_ROOT="$wine10_root" -DQUORVANE_ISCC="$iscc" \
  -DQUORVANE_RELEASE_DIR="$release_dir" >/dev/null
cmake --build build/native -j "$jobs"
ctest --test-dir build/native --output-on-failure -j "$jobs"
