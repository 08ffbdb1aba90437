#!/usr/bin/env bash
# Lists the command lines that README.md and docs/*.md show in code blocks
# (indented by four spaces, or fenced, except a file quoted word for word
# after "<!-- quoted from ... -->"), one per line as "FILE<TAB>LINE<TAB>COMMAND":
# a line that starts with a command word (or "$ " and one), with the lines
# it continues onto ("\" at the end) joined by single spaces.
#   doc_commands.sh SOURCE_DIR
set -euo pipefail
cd "$1"
for doc in README.md docs/*.md; do
  awk -v doc="$doc" '
    function command_line(text) {
      sub(/^\$ /, "", text)
      return text ~ /^(bash|sh|cmake|ctest|make|makensis|wixl|ISCC\.exe|msiexec|wine|wineboot|gdfpack(\.exe)?|quorvane(-machine|\.exe)?|valgrind|git|diff|export|cd|\(cd|iconv|time|lnkinfo|x86_64-w64-mingw32-[a-z]+|[A-Za-z_][A-Za-z_0-9]*=[^ ]*|(\.\/)?(bin|build|benchmarks|scripts|tests|tools|release)\/[^ ]+)( |$)/
    }
    /^<!-- quoted from / { quoted = 1; next }
    /^```/ { fenced = !fenced; if (!fenced) quoted = 0; next }
    fenced && quoted { next }
    {
      code = fenced || ($0 ~ /^    / && (blank || in_block))
      in_block = code && !fenced
      if ($0 ~ /^[ \t]*$/) { blank = 1; next }
      blank = 0
      if (!code) { in_block = 0; next }
      line = $0
      sub(/^ +/, "", line)
      if (joining) { held = held " " line }
      else if (command_line(line)) { held = line; at = NR }
      else next
      if (held ~ /\\$/) { sub(/ *\\$/, "", held); joining = 1; next }
      joining = 0
      sub(/^\$ /, "", held)
      print doc "\t" at "\t" held
    }' "$doc"
done
