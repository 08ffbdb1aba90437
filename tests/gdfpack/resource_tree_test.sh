#!/bin/bash
# resource_tree.py against a resource compiler's module, for the sample
# game's whole GDF binary: a DLL that windres and a MinGW link make from an
# .rc (the neutral GDF, its box art and the icon; the German GDF and its box
# art) lists exactly what expected_tree.py computes from the files the .rc
# names (the icon's images and group included); gdfpack's module for the
# same inputs lists exactly what windres's does; and a resource without a
# LANGUAGE statement gets windres's default language.
#   resource_tree_test.sh GDFPACK SOURCE_DIR SCRATCH
# Exit status 77 (skipped) without the MinGW tools or Debian's python3-pefile.
set -u
gdfpack=$1
source_dir=$2
scratch=$3
tree="/usr/bin/python3 $source_dir/tests/gdfpack/resource_tree.py"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in x86_64-w64-mingw32-windres x86_64-w64-mingw32-gcc; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "SKIP: no python3-pefile"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1
samples=$source_dir/samples
cp "$samples/demo_game.xml" gdf.xml
cp "$samples/demo_game_de.xml" gdf_de.xml
cp "$samples/box_art.png" box.png
cp "$samples/box_art_de.png" box_de.png
cp "$samples/ostry.ico" game.ico

# The module a resource compiler makes: windres, then a DLL without code or
# entry point (binutils 2.40's ld has no --no-entry; -e 0 leaves it 0).
module() {  # module NAME: NAME.rc -> NAME.dll
  x86_64-w64-mingw32-windres -i "$1.rc" -o "$1.o" || fail "windres $1.rc"
  x86_64-w64-mingw32-gcc -shared -nostdlib -Wl,-e,0 -o "$1.dll" "$1.o" || fail "link $1.dll"
}
cat >reference.rc <<'RC'
LANGUAGE 0, 0
__ICON_ICO ICON "game.ico"

LANGUAGE 0x09, 0x01
__GDF_XML DATA "gdf.xml"
__GDF_THUMBNAIL DATA "box.png"

LANGUAGE 0x07, 0x01
__GDF_XML DATA "gdf_de.xml"
__GDF_THUMBNAIL DATA "box_de.png"
RC
cat >default.rc <<'RC'
__GDF_XML DATA "gdf.xml"
RC
module reference
module default

line() {  # line TYPE NAME LANGUAGE FILE
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$(stat -c %s "$4")" "$(sha256sum <"$4" | cut -d' ' -f1)"
}
/usr/bin/python3 "$source_dir/tests/gdfpack/expected_tree.py" --icon game.ico \
  __GDF_XML:0x0409:gdf.xml __GDF_XML:0x0407:gdf_de.xml \
  __GDF_THUMBNAIL:0x0409:box.png __GDF_THUMBNAIL:0x0407:box_de.png >expected.txt ||
  fail "expected_tree.py"
$tree reference.dll >reference.txt || fail "resource_tree.py reference.dll"
diff expected.txt reference.txt || fail "reference.dll's tree differs from its .rc's files"
grep -q "^#14"$'\t'"__ICON_ICO"$'\t'"0x0000"$'\t' reference.txt || fail "no icon group in reference.dll"
grep -q "^#3"$'\t'"#1"$'\t' reference.txt || fail "no icon image in reference.dll"

# windres's language when the .rc names none: 0x0409 (English, United States).
[ "$($tree default.dll)" = "$(line DATA __GDF_XML 0x0409 gdf.xml)" ] ||
  fail "default.dll: $($tree default.dll)"

# gdfpack's module for the same inputs lists what windres's does, leaf for
# leaf (for either machine).
for machine in x64 x86; do
  "$gdfpack" en-US=gdf.xml de-DE=gdf_de.xml --thumbnail en-US=box.png --thumbnail de-DE=box_de.png \
    --icon game.ico --machine $machine -o gdfpack-$machine.dll || fail "gdfpack, $machine"
  $tree gdfpack-$machine.dll >gdfpack-$machine.txt || fail "resource_tree.py gdfpack-$machine.dll"
  diff reference.txt gdfpack-$machine.txt || fail "gdfpack-$machine.dll differs from reference.dll"
done

# Not a PE file: a message, status 1.
$tree gdf.xml 2>err.txt && fail "resource_tree.py took gdf.xml"
grep -q "gdf.xml" err.txt || fail "no message naming gdf.xml: $(cat err.txt)"
echo "PASS: resource_tree"
