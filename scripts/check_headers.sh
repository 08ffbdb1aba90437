#!/usr/bin/env bash
# Fails when a header does not compile on its own: for every *.h of the tree
# (build folders aside), a translation unit holding only its #include is
# checked with the project's flags.  Headers of the folders built for both
# targets are checked with the MinGW-w64 compiler too, but for one that
# reaches the stand-in without a _WIN32 guard, itself or through headers of
# the tree it includes (the Linux side of a tool built for both); a header that reaches <windows.h> without a _WIN32 guard
# is checked with MinGW-w64 only.
# Usage: check_headers.sh <repository> [jobs]
set -euo pipefail

root=$(cd "${1:?usage: $0 <repository> [jobs]}" && pwd)
jobs=${2:-2}

# Folders whose sources the Windows target compiles as well.
both_targets=(platform common gdf identity tasks entry registration tests/conformance tools/gdfpack
  tools/images tools/languages)

native_cxx=${CXX:-g++}
mingw_cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-win32}
command -v "$mingw_cxx" >/dev/null || mingw_cxx=x86_64-w64-mingw32-g++
command -v "$mingw_cxx" >/dev/null || mingw_cxx=""

common_flags="-std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c++ -I$root"
native_flags="$common_flags $(pkg-config --cflags libxml-2.0 sqlite3)"

list=$(mktemp)
trap 'rm -f "$list"' EXIT
cd "$root"

# Whether a header reaches the stand-in without a _WIN32 guard: it includes
# a stand-in header, or a header of the tree that does.
declare -A reaches=()
reaches_standin() {
  local header=$1 included
  [[ -n ${reaches[$header]:-} ]] && { [[ ${reaches[$header]} == yes ]]; return; }
  reaches[$header]=no
  grep -q '_WIN32' "$header" && return 1
  while IFS= read -r included; do
    if [[ $included == standin/* ]] || { [[ -f $included ]] && reaches_standin "$included"; }; then
      reaches[$header]=yes
      return 0
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\.h\)".*/\1/p' "$header")
  return 1
}
while IFS= read -r header; do
  header=${header#./}
  windows_only=no
  if grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*<windows\.h>' "$header" &&
     ! grep -q '_WIN32' "$header"; then
    windows_only=yes
  fi
  [[ $windows_only == no ]] && echo "native $header" >>"$list"
  windows=$windows_only
  for folder in "${both_targets[@]}"; do
    [[ $header == "$folder"/* ]] && windows=yes
  done
  if [[ $windows_only == no ]] && reaches_standin "$header"; then
    windows=no
  fi
  if [[ $windows == yes ]]; then
    if [[ -z $mingw_cxx ]]; then
      echo "no MinGW-w64 compiler: $header not checked for Windows" >&2
    else
      echo "windows $header" >>"$list"
    fi
  fi
done < <(find . \( -name 'build*' -o -name '.git' \) -prune -o -name '*.h' -print | sort)

[[ -s $list ]] || { echo "no header found under $root" >&2; exit 1; }

export native_cxx mingw_cxx native_flags common_flags
# One compile per line "<target> <header>"; prints the failures.
check() {
  local target=$1 header=$2 compiler flags
  if [[ $target == native ]]; then compiler=$native_cxx flags=$native_flags
  else compiler=$mingw_cxx flags=$common_flags; fi
  # shellcheck disable=SC2086
  if ! output=$(printf '#include "%s"\n' "$header" | $compiler $flags - 2>&1); then
    printf 'FAILED (%s): %s\n%s\n' "$target" "$header" "$output"
    return 1
  fi
}
export -f check

count=$(wc -l <"$list")
if ! xargs -P "$jobs" -L 1 bash -c 'check "$@"' _ <"$list"; then
  echo "some headers do not compile on their own" >&2
  exit 1
fi
echo "$count header checks passed ($(grep -c '^native' "$list") native, $(grep -c '^windows' "$list") Windows)"
