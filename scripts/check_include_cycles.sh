#!/usr/bin/env bash
# Fails when the files below the given folders include each other in a
# circle, at two levels:
#   units: a source file and its header (foo.cc, foo.h, foo-posix.cc, foo-win32.cc;
#     foo_test.cc aside) count as one unit, so that foo.cc including bar.h
#     while bar.cc includes foo.h is a circle too;
#   folders: a file of folder A including a header of folder B while a file
#     of B includes one of A, directly or through other folders, is a circle
#     between the folders.
# Tests (*_test.cc) are left out: they sit beside the code and may include
# whatever they exercise.  Usage: check_include_cycles.sh <repository> <folder>...
set -euo pipefail

root=$1
shift
[[ $# -gt 0 ]] || { echo "usage: $0 <repository> <folder>..." >&2; exit 2; }

# The unit of a path: its name without the extension and platform suffix.
unit() {
  local name=${1%.*}
  name=${name%-posix}
  echo "${name%-win32}"
}

# True when `path` lies below one of the folders checked.
checked() {
  local folder
  for folder in "${folders[@]}"; do
    [[ $1 == "$folder"/* ]] && return 0
  done
  return 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
units=$work/units
dirs=$work/folders
: >"$units"
: >"$dirs"
folders=("${@%/}")
cd "$root"
for folder in "${folders[@]}"; do
  while IFS= read -r file; do
    case $file in *_test.cc) continue ;; esac
    from=$(unit "$file")
    echo "$from $from" >>"$units"
    echo "${file%/*} ${file%/*}" >>"$dirs"
    while IFS= read -r included; do
      to=$(unit "$included")
      [[ $to != "$from" ]] && echo "$from $to" >>"$units"
      if checked "$included" && [[ ${included%/*} != "${file%/*}" ]]; then
        echo "${file%/*} ${included%/*}" >>"$dirs"
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -name '*.h' -o -name '*.cc' | sort)
done

# tsort names the members of each circle it finds, one a line.
status=0
for level in units folders; do
  edges=$work/$level
  if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
    echo "include cycle among $level:" >&2
    sed -n 's/^tsort: //p' "$edges.loops" | grep -v 'input contains a loop' >&2 || true
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "no include cycle among the units or the folders of: $*"
exit $status
