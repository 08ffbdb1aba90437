#!/bin/bash
# resource_tree.py against a resource compiler's module: a DLL that windres
# and a MinGW link make from an .rc (DATA in two languages, an icon, a
# resource without a LANGUAGE statement) lists exactly the resources the
# .rc names, with the bytes of the files it names; and gdfpack's module for
# a GDF lists the same leaf as windres's module for that GDF.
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
printf '<?xml version="1.0" encoding="utf-8"?>\n<GameDefinitionFile/>\n' >gdf.xml
printf '<?xml version="1.0" encoding="utf-8"?>\n<GameDefinitionFile lang="de"/>\n' >gdf_de.xml
cp "$source_dir/tests/gdfpack/images/box_256x256.png" box.png
cp "$source_dir/resources/quorvane.ico" game.ico

# The module a resource compiler makes: windres, then a DLL without code or
# entry point (binutils 2.40's ld has no --no-entry; -e 0 leaves it 0).
module() {  # module NAME: NAME.rc -> NAME.dll
  x86_64-w64-mingw32-windres -i "$1.rc" -o "$1.o" || fail "windres $1.rc"
  x86_64-w64-mingw32-gcc -shared -nostdlib -Wl,-e,0 -o "$1.dll" "$1.o" || fail "link $1.dll"
}
cat >reference.rc <<'RC'
LANGUAGE 0, 0
__GDF_XML DATA "gdf.xml"
__GDF_THUMBNAIL DATA "box.png"
__ICON_ICO ICON "game.ico"

LANGUAGE 0x07, 0x01
__GDF_XML DATA "gdf_de.xml"
RC
cat >default.rc <<'RC'
__GDF_XML DATA "gdf.xml"
RC
module reference
module default

line() {  # line TYPE NAME LANGUAGE FILE
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$(stat -c %s "$4")" "$(sha256sum <"$4" | cut -d' ' -f1)"
}
# The icon's images, and its group (the group's bytes are icon_file_test.cc's
# business; here only that it is there, with the size of 5 entries).
/usr/bin/python3 - game.ico <<'PY' || fail "splitting game.ico"
import struct, sys
data = open(sys.argv[1], "rb").read()
for i in range(struct.unpack_from("<H", data, 4)[0]):
    size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
    open("image%d.bin" % (i + 1), "wb").write(data[offset:offset + size])
PY
{
  for i in 1 2 3 4 5; do line '#3' "#$i" 0x0000 image$i.bin; done
  line DATA __GDF_THUMBNAIL 0x0000 box.png
  line DATA __GDF_XML 0x0000 gdf.xml
  line DATA __GDF_XML 0x0407 gdf_de.xml
} | sort >expected.txt
$tree reference.dll >reference.txt || fail "resource_tree.py reference.dll"
grep -v '^#14' reference.txt >reference_leaves.txt
diff expected.txt reference_leaves.txt || fail "reference.dll's tree differs from its .rc's files"
grep -q "^#14"$'\t'"__ICON_ICO"$'\t'"0x0000"$'\t'"76"$'\t' reference.txt || fail "no icon group in reference.dll"

# windres's language when the .rc names none: 0x0409 (English, United States).
[ "$($tree default.dll)" = "$(line DATA __GDF_XML 0x0409 gdf.xml)" ] ||
  fail "default.dll: $($tree default.dll)"

# gdfpack's module for the GDF lists what windres's does for it.
cat >plain.rc <<'RC'
LANGUAGE 0, 0
__GDF_XML DATA "gdf.xml"
RC
module plain
"$gdfpack" gdf.xml -o gdfpack.dll || fail "gdfpack gdf.xml"
diff <($tree plain.dll) <($tree gdfpack.dll) || fail "gdfpack.dll differs from plain.dll"

# Not a PE file: a message, status 1.
$tree gdf.xml 2>err.txt && fail "resource_tree.py took gdf.xml"
grep -q "gdf.xml" err.txt || fail "no message naming gdf.xml: $(cat err.txt)"
echo "PASS: resource_tree"
