#!/usr/bin/env bash
# Runs a link command and passes its output on, without glibc's notices
# that a function in a static executable needs the same glibc at run time
# (and the "in function" line that names where each comes from).  Every
# other line, and the link's exit status, are kept.
#
#   static_link_filter.sh LINK-COMMAND...
set -uo pipefail
output=$("$@" 2>&1)
status=$?
[ -z "$output" ] || printf '%s\n' "$output" | awk '
  /: in function `[^'\'']*'\'':$/ { held = $0; next }
  /statically linked applications requires at runtime the shared libraries from the glibc version used for linking/ { held = ""; next }
  { if (held != "") print held; held = ""; print }
  END { if (held != "") print held }' >&2
exit "$status"
