#!/usr/bin/env bash
# Fails when a C++ file of the tree (build folders aside) differs from what
# clang-format makes of it under the root's .clang-format, naming each file.
# Usage: check_format.sh <repository>
set -euo pipefail

root=$(cd "${1:?usage: $0 <repository>}" && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check_format: $format not found" >&2; exit 1; }

# One clang-format for all the files; it names each line that would change.
if find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o \
     \( -name '*.cc' -o -name '*.h' \) -print0 |
   sort -z | xargs -0 "$format" --style=file --dry-run --Werror; then
  echo "every C++ file follows .clang-format"
else
  echo "check_format: format the files named above with clang-format -i" >&2
  exit 1
fi
