#!/usr/bin/env bash
# Fails when the files of a folder include each other in a circle.  A source
# file and its header (foo.cc, foo.h, foo-posix.cc, foo_test.cc aside) count
# as one unit, so that foo.cc including bar.h while bar.cc includes foo.h is
# a circle too.  Usage: check_include_cycles.sh <repository> <folder>...
set -euo pipefail

root=$1
shift
[[ $# -gt 0 ]] || { echo "usage: $0 <repository> <folder>..." >&2; exit 2; }

# The unit of a path: its name without the extension and platform suffix.
unit() {
  local name=${1%.*}
  echo "${name%-posix}"
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
cd "$root"
for folder in "$@"; do
  while IFS= read -r file; do
    case $file in *_test.cc) continue ;; esac
    from=$(unit "$file")
    echo "$from $from" >>"$edges"
    while IFS= read -r included; do
      to=$(unit "$included")
      [[ $to != "$from" ]] && echo "$from $to" >>"$edges"
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -name '*.h' -o -name '*.cc' | sort)
done

if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  echo "include cycle among:" >&2
  sed -n 's/^tsort: //p' "$edges.loops" | grep -v 'input contains a loop' >&2 || true
  rm -f "$edges.loops"
  exit 1
fi
rm -f "$edges.loops"
echo "no include cycle in: $*"
