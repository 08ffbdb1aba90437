#!/usr/bin/env bash
# The refusals docs/gdf.md lists for the whole binary ("The whole binary",
# Exit status), one case each: gdfpack exits 2, names the file and why on
# standard error, and writes no module.
#   gdfpack_refusals.sh GDFPACK SOURCE_DIR SCRATCH
set -uo pipefail
gdfpack=$(realpath "$1") samples=$(realpath "$2/samples") scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1
cp "$samples/demo_game.xml" "$samples/demo_game_de.xml" "$samples/box_art.png" \
  "$samples/box_art_de.png" "$samples/ostry.ico" .
printf '<?xml version="1.0"?>\n<GameDefinitionFile>\n' >broken.xml
printf '<?xml version="1.0"?>\n<Game/>\n' >other_root.xml
sed 's/gameID="{[^}]*}"/gameID="{00000000-0000-0000-0000-000000000001}"/' demo_game_de.xml >other_game.xml
cmp -s demo_game_de.xml other_game.xml && { echo "FAIL: other_game.xml kept the gameID"; exit 1; }

failures=0
# refused WHAT FRAGMENT ARGUMENTS...: exit status 2, FRAGMENT on standard
# error beside the gdfpack: prefix, no game_gdf.dll.
refused() {
  local what=$1 fragment=$2
  shift 2
  rm -f game_gdf.dll
  "$gdfpack" "$@" -o game_gdf.dll >out.txt 2>err.txt
  local status=$?
  if [ "$status" != 2 ] || ! grep -qF -- "$fragment" err.txt || [ -e game_gdf.dll ] ||
     ! grep -q '^gdfpack: ' err.txt; then
    echo "FAIL: $what: status $status, $( [ -e game_gdf.dll ] && echo 'a module written, ')said: $(cat err.txt)"
    failures=$((failures + 1))
  else
    echo "ok: $what: $(head -1 err.txt)"
  fi
}
refused "an image in none of the six formats" "'demo_game.xml' is not an image" \
  demo_game.xml --thumbnail demo_game.xml
refused "a file that is not an icon" "'box_art.png': not an icon file" \
  demo_game.xml --icon box_art.png
refused "a GDF that is not well formed" "'broken.xml': not well-formed XML" broken.xml
refused "a GDF whose root element is not GameDefinitionFile" "'other_root.xml': " other_root.xml
refused "a language given twice" "the de-DE GDF is given twice" \
  demo_game.xml de-DE=demo_game_de.xml 0x0407=demo_game_de.xml
refused "an unknown locale name" "'de-XX=demo_game_de.xml'" demo_game.xml de-XX=demo_game_de.xml
refused "a thumbnail for a language that has no GDF" "'box_art_de.png': a thumbnail for the de-DE GDF" \
  demo_game.xml --thumbnail de-DE=box_art_de.png
refused "GDFs whose gameID differ" "give each GDF the same gameID" \
  demo_game.xml de-DE=other_game.xml
# And the same files, given rightly, pack (so the refusals above are theirs).
"$gdfpack" demo_game.xml de-DE=demo_game_de.xml --thumbnail box_art.png \
  --thumbnail de-DE=box_art_de.png --icon ostry.ico -o game_gdf.dll ||
  { echo "FAIL: the sample's whole binary did not pack"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
