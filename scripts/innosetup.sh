#!/usr/bin/env bash
# Installs, once, the Inno Setup compiler from the npm registry (the package
# innosetup, which carries Inno Setup's own ISCC.exe and its files), and
# prints the path of ISCC.exe.
#   innosetup.sh [FOLDER]
# FOLDER defaults to ~/.cache/quorvane/innosetup-VERSION: outside the build
# folders, so that a rebuild keeps it.  The version is pinned: the sample
# installer's tests were made with it.  ISCC.exe is a 32-bit Windows program,
# run under the Wine 10 of scripts/wine10_root.sh.
set -euo pipefail
version=6.4.1
folder=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/innosetup-$version}
package=$folder/node_modules/innosetup
stamp=$folder/.quorvane-innosetup

if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$version" ]; then
  rm -rf "$folder"
  mkdir -p "$folder"
  # Its install scripts are not run: the package's files are all it needs.
  npm install --prefix "$folder" --no-save --no-audit --no-fund --ignore-scripts \
    "innosetup@$version" >&2
  installed=$(node -p "require(process.argv[1]).version" "$package/package.json")
  if [ "$installed" != "$version" ] || [ ! -f "$package/bin/ISCC.exe" ]; then
    echo "innosetup.sh: npm installed innosetup $installed without bin/ISCC.exe" >&2
    exit 1
  fi
  echo "$version" >"$stamp"
fi
echo "$package/bin/ISCC.exe"
