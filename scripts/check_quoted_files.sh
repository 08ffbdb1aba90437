#!/usr/bin/env bash
# Fails unless DOC quotes each FILE word for word: the fenced code block right
# after the line "<!-- quoted from FILE -->" holds exactly the file's lines,
# and DOC has one such block per FILE.  So the lines a manual shows are the
# file the tests build from.
# Usage: check_quoted_files.sh <repository> DOC FILE...
set -uo pipefail
root=${1:?usage: $0 <repository> DOC FILE...}
doc=$root/${2:?usage: $0 <repository> DOC FILE...}
shift 2
failures=0
for file in "$@"; do
  count=$(grep -cFx "<!-- quoted from $file -->" "$doc")
  if [ "$count" != 1 ]; then
    echo "FAILED: $doc has $count blocks quoted from $file (one wanted)"
    failures=$((failures + 1))
    continue
  fi
  # The block: the lines between the fence after the marker and the next fence.
  quoted=$(awk -v marker="<!-- quoted from $file -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$doc")
  if diff -u --label "$file" --label "$doc (quoted)" "$root/$file" <(printf '%s\n' "$quoted"); then
    echo "ok: $doc quotes $file word for word"
  else
    echo "FAILED: $doc does not quote $file word for word"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
