#!/usr/bin/env bash
# The sample game's art and German GDF, one case per run:
#   samples_test.sh CASE SOURCE_DIR SCRATCH PYTHON3 GDFPACK
# CASE box_art, game_icon or german_gdf (tests/samples/CMakeLists.txt says what each shows).
set -uo pipefail
case_name=$1 source=$2 scratch=$3 python=$4 gdfpack=$5
samples=$source/samples
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$source/tests/testing/checks.sh"

# same_bytes COMMITTED DRAWN: the committed file is what the script draws now.
same_bytes() {
  if cmp -s "$1" "$2"; then
    pass "$(basename "$1") is what its script draws"
  else
    fail "$(basename "$1") differs from what its script draws now (run the script again and commit its output)"
  fi
}

# png_facts FILE...: "NAME FORMAT WIDTHxHEIGHT MODE" per file, as PIL reads
# it, after decoding every pixel; a line "NAME unreadable: ..." when it cannot.
png_facts() {
  "$python" - "$@" <<'PY'
import os, sys
from PIL import Image
for path in sys.argv[1:]:
    name = os.path.basename(path)
    try:
        with Image.open(path) as image:
            image.verify()
        with Image.open(path) as image:
            image.load()
            print(name, image.format, "%dx%d" % image.size, image.mode)
    except Exception as error:
        print(name, "unreadable:", error)
PY
}

case $case_name in
  box_art)
    "$python" "$samples/make_box_art.py" en.png de.png || fail "make_box_art.py failed"
    same_bytes "$samples/box_art.png" en.png
    same_bytes "$samples/box_art_de.png" de.png
    facts=$(png_facts "$samples/box_art.png" "$samples/box_art_de.png")
    expected="box_art.png PNG 256x256 RGB
box_art_de.png PNG 256x256 RGB"
    [ "$facts" == "$expected" ] && pass "both are 256x256 PNG images" ||
      fail "not two 256x256 PNG images: $facts"
    cmp -s "$samples/box_art.png" "$samples/box_art_de.png" &&
      fail "the English and the German box art are the same" ||
      pass "each language has its own box art"
    ;;
  game_icon)
    "$python" "$samples/make_game_icon.py" ostry.ico || fail "make_game_icon.py failed"
    same_bytes "$samples/ostry.ico" ostry.ico
    listed=$(icotool -l "$samples/ostry.ico" 2>&1 | sed 's/--index=[0-9]* //')
    expected=""
    for size in 16 24 32 48 64 256; do
      expected+="--icon --width=$size --height=$size --bit-depth=32 --palette-size=0"$'\n'
    done
    [ "$listed" == "${expected%$'\n'}" ] && pass "icotool lists its six images" ||
      fail "icotool lists: $listed"
    mkdir extracted
    if icotool -x -o extracted "$samples/ostry.ico"; then
      facts=$(png_facts extracted/*.png | sed 's/^ostry_[0-9]*_//' | sort -n)
      expected=$(printf '%s\n' 16 24 32 48 64 256 | sed 's/.*/&x&x32.png PNG &x& RGBA/')
      [ "$facts" == "$expected" ] && pass "every image extracts whole, at its size" ||
        fail "extracted: $facts"
    else
      fail "icotool cannot extract the images"
    fi
    ;;
  german_gdf)
    # Parallel to demo_game.xml: the same elements and the same attributes but
    # the task names, in the same order; its own names and texts.
    "$python" - "$samples/demo_game.xml" "$samples/demo_game_de.xml" <<'PY' || failures=$((failures + 1))
import sys
import xml.etree.ElementTree as ET

def walk(element, path=""):
    path += "/" + element.tag.split("}")[-1]
    attributes = {k: v for k, v in element.attrib.items() if k != "name"}
    yield path, sorted(attributes.items()), "name" in element.attrib
    for child in element:
        yield from walk(child, path)

def texts(root):
    return [(e.tag, (e.text or "").strip(), e.get("name")) for e in root.iter()
            if (e.text or "").strip() or e.get("name")]

english = ET.parse(sys.argv[1]).getroot()
german = ET.parse(sys.argv[2]).getroot()  # raises, and fails, unless well-formed
faults = []
if list(walk(english)) != list(walk(german)):
    faults.append("its elements or attributes are not demo_game.xml's")
ns = "{urn:schemas-microsoft-com:GameDescription.v1}"
ids = [root.find(ns + "GameDefinition").get("gameID") for root in (english, german)]
if ids[0] != ids[1] or not ids[0]:
    faults.append("gameID %s, not demo_game.xml's %s" % (ids[1], ids[0]))
name = german.find(ns + "GameDefinition/" + ns + "Name").text
if name != "Die Laternen von Ostrý":
    faults.append("Name is %r" % name)
# Every name and description is German; the makers' names and the version stay.
kept = {"Lantern Works", "Quorvane Demo Publishing", "2026-11-20"}
for (tag, en_text, en_name), (_, de_text, de_name) in zip(texts(english), texts(german)):
    if en_text and en_text == de_text and en_text not in kept:
        faults.append("%s keeps the English text %r" % (tag.split("}")[-1], en_text))
    if en_name is not None and en_name == de_name:
        faults.append("task %r keeps its English name" % en_name)
print("\n".join("FAILED: " + f for f in faults) or "ok: demo_game_de.xml is demo_game.xml's game in German")
sys.exit(1 if faults else 0)
PY
    "$gdfpack" check "$samples/demo_game_de.xml" >check.txt 2>&1
    status=$?
    [ "$status" -eq 0 ] && grep -qx 'Problems: none: every task is made as written.' check.txt &&
      pass "gdfpack check finds no problem" || fail "gdfpack check (status $status): $(cat check.txt)"
    grep -q 'Gemeinsame Launcher-Einstellungen' check.txt &&
      pass "the preview shows the German task names" || fail "no German task name in: $(cat check.txt)"
    "$gdfpack" "$samples/demo_game_de.xml" -o game_gdf.dll && pass "gdfpack packs it" ||
      fail "gdfpack cannot pack it"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
[ "$failures" -eq 0 ] && echo "PASS ($case_name)" || { echo "$failures failed ($case_name)"; exit 1; }
