#!/bin/sh
# Tests of gdfpack's command line, one case per run:
#   cli_test.sh GDFPACK READ_BACK SCRATCH CASE SOURCE_DIR
# whole_binary reads its listings with Debian's python3-pefile
# (resource_tree.py): without it, that case is skipped (exit status 77).
set -u
gdfpack=$1
read_back=$2
scratch=$3
case_name=$4
source_dir=$5
tree_tools=$source_dir/tests/gdfpack

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

# Runs gdfpack; keeps its exit status, standard output and standard error.
run() {
  "$gdfpack" "$@" >out.txt 2>err.txt
  status=$?
}

# gdfpack must fail, say so on standard error, and leave no output behind.
expect_failure() {
  run "$@"
  [ "$status" -ne 0 ] || fail "gdfpack $* succeeded"
  [ -s err.txt ] || fail "gdfpack $* failed without a message"
  [ ! -e module.dll ] || fail "gdfpack $* left module.dll"
  leftovers=$(find . -name '*.tmp' | head -n 1)
  [ -z "$leftovers" ] || fail "gdfpack $* left $leftovers"
}

# A GDF with bytes that any re-encoding would change: a BOM, CRLF line
# ends, UTF-8 text, and no final line end.
make_gdf() {
  printf '\357\273\277<?xml version="1.0" encoding="UTF-8"?>\r\n<GameDefinitionFile>\r\n  <Name>Caf\303\251 \342\230\225</Name>\r\n</GameDefinitionFile>' >"$1"
}

case $case_name in
  help)
    for option in --help -h; do
      run "$option"
      [ "$status" -eq 0 ] || fail "$option exited with $status"
      grep -q '^Usage: gdfpack' out.txt || fail "$option printed no usage"
      [ ! -s err.txt ] || fail "$option wrote to standard error"
    done
    ;;
  bad_arguments)
    make_gdf game.xml
    expect_failure
    expect_failure game.xml
    expect_failure -o module.dll
    expect_failure game.xml -o
    expect_failure game.xml other.xml -o module.dll
    expect_failure game.xml -o module.dll --machine arm64
    expect_failure game.xml -o module.dll --machine
    expect_failure game.xml -o module.dll --verbose
    expect_failure game.xml -o module.dll -o other.dll
    grep -q 'gdfpack' err.txt || fail "the message does not name the tool"
    ;;
  missing_input)
    expect_failure no-such-file.xml -o module.dll
    grep -q 'no-such-file.xml' err.txt || fail "the message does not name the input"
    ;;
  empty_input)
    : >empty.xml
    expect_failure empty.xml -o module.dll
    grep -q 'is empty' err.txt || fail "the message does not say the input is empty"
    ;;
  unreadable_input)
    mkdir folder.xml
    expect_failure folder.xml -o module.dll
    ;;
  unwritable_output)
    make_gdf game.xml
    expect_failure game.xml -o no-such-folder/module.dll
    grep -q 'no-such-folder/module.dll' err.txt || fail "the message does not name the output"
    mkdir module.dll
    run game.xml -o module.dll
    [ "$status" -ne 0 ] || fail "gdfpack wrote over a folder"
    [ -d module.dll ] || fail "the folder is gone"
    leftovers=$(find . -name '*.tmp' | head -n 1)
    [ -z "$leftovers" ] || fail "gdfpack left $leftovers"
    ;;
  output_is_input)
    # The same file by its own name, another spelling, a symbolic link or a
    # hard link: refused, the GDF untouched.
    make_gdf game.xml
    cp game.xml original.xml
    mkdir sub
    ln -s ../game.xml sub/link.dll
    ln game.xml hard.dll
    for output in game.xml ./game.xml sub/../game.xml "$PWD/game.xml" sub/link.dll hard.dll; do
      run game.xml -o "$output"
      [ "$status" -ne 0 ] || fail "gdfpack game.xml -o $output succeeded"
      grep -q 'is the input' err.txt || fail "-o $output: the message does not say why: $(cat err.txt)"
      cmp -s game.xml original.xml || fail "-o $output changed the input"
      [ -L sub/link.dll ] || fail "-o $output replaced the link"
    done
    # The input reached through a link is the same file too.
    run sub/link.dll -o game.xml
    [ "$status" -ne 0 ] || fail "gdfpack sub/link.dll -o game.xml succeeded"
    cmp -s game.xml original.xml || fail "packing through a link changed the input"
    leftovers=$(find . -name '*.tmp' | head -n 1)
    [ -z "$leftovers" ] || fail "gdfpack left $leftovers"
    ;;
  special_output)
    # Anything at the output that is not a regular file stays as it is.  The
    # device is reached through a link only: a gdfpack that wrongly replaced
    # it then replaces the link, never the machine's own /dev/null.
    make_gdf game.xml
    mkfifo pipe.dll
    mkdir folder.dll
    ln -s /dev/null null.dll
    for output in null.dll pipe.dll folder.dll; do
      run game.xml -o "$output"
      [ "$status" -ne 0 ] || fail "gdfpack game.xml -o $output succeeded"
      grep -q 'not a regular file' err.txt || fail "-o $output: the message does not say why: $(cat err.txt)"
    done
    [ -c /dev/null ] || fail "/dev/null is no longer a device"
    [ -L null.dll ] || fail "the link to /dev/null was replaced"
    [ -p pipe.dll ] || fail "the FIFO was replaced"
    [ -d folder.dll ] || fail "the folder was replaced"
    leftovers=$(find . -name '*.tmp' | head -n 1)
    [ -z "$leftovers" ] || fail "gdfpack left $leftovers"
    # A link to a module that does not exist yet names a new file.
    ln -s fresh.dll dangling.dll
    run game.xml -o dangling.dll
    [ "$status" -eq 0 ] || fail "a link to no file was refused: $(cat err.txt)"
    ;;
  special_input)
    # A FIFO nobody writes to, and a device: refused at once, not waited on.
    mkfifo pipe.xml
    timeout 20 "$gdfpack" pipe.xml -o module.dll >out.txt 2>err.txt
    status=$?
    [ "$status" -ne 124 ] || fail "gdfpack waited on a FIFO"
    [ "$status" -ne 0 ] || fail "gdfpack packed a FIFO"
    grep -q 'FIFO' err.txt || fail "the message does not say it is a FIFO: $(cat err.txt)"
    [ ! -e module.dll ] || fail "a FIFO left module.dll"
    expect_failure /dev/zero -o module.dll
    grep -q 'character device' err.txt || fail "the message does not say it is a device: $(cat err.txt)"
    ;;
  round_trip)
    make_gdf game.xml
    for machine in x64 x86; do
      run game.xml -o "game_$machine.dll" --machine "$machine"
      [ "$status" -eq 0 ] || fail "packing for $machine failed: $(cat err.txt)"
      "$read_back" "game_$machine.dll" "$machine" >back.xml || fail "reading back the $machine module failed"
      cmp game.xml back.xml || fail "the $machine module does not hold the GDF byte for byte"
    done
    # The default is x64; an existing module is replaced whole.
    printf '<GameDefinitionFile/>' >small.xml
    cp game_x64.dll module.dll
    run small.xml -o module.dll
    [ "$status" -eq 0 ] || fail "replacing a module failed: $(cat err.txt)"
    "$read_back" module.dll x64 >back.xml || fail "reading back the replaced module failed"
    cmp small.xml back.xml || fail "the replaced module does not hold the new GDF"
    leftovers=$(find . -name '*.tmp' | head -n 1)
    [ -z "$leftovers" ] || fail "gdfpack left $leftovers"
    ;;
  whole_binary)
    # The sample game's whole binary: both languages' GDFs and box art, and
    # the icon; every leaf's type, name, language and bytes as the input
    # files make them, in each machine's module, the same bytes every run.
    /usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "SKIP: no python3-pefile"; exit 77; }
    samples=$source_dir/samples
    /usr/bin/python3 "$tree_tools/expected_tree.py" --icon "$samples/ostry.ico" \
      "__GDF_XML:0x0000:$samples/demo_game.xml" "__GDF_XML:0x0407:$samples/demo_game_de.xml" \
      "__GDF_THUMBNAIL:0x0000:$samples/box_art.png" \
      "__GDF_THUMBNAIL:0x0407:$samples/box_art_de.png" >expected.txt || fail "expected_tree.py"
    for machine in x64 x86; do
      for run in 1 2; do
        run "$samples/demo_game.xml" de-DE="$samples/demo_game_de.xml" \
          --thumbnail "$samples/box_art.png" --thumbnail de-DE="$samples/box_art_de.png" \
          --icon "$samples/ostry.ico" --machine "$machine" -o "game_$machine.$run.dll"
        [ "$status" -eq 0 ] || fail "packing the whole binary for $machine failed: $(cat err.txt)"
      done
      /usr/bin/python3 "$tree_tools/resource_tree.py" "game_$machine.1.dll" >listed.txt ||
        fail "resource_tree.py game_$machine.1.dll"
      diff expected.txt listed.txt || fail "the $machine module's resources are not the inputs'"
      cmp "game_$machine.1.dll" "game_$machine.2.dll" || fail "two $machine runs differ"
      "$read_back" "game_$machine.1.dll" "$machine" >back.xml || fail "reading back the $machine module"
      cmp "$samples/demo_game.xml" back.xml || fail "the $machine module does not read back as the neutral GDF"
    done
    # The order of the options changes nothing; 0x0407 names de-DE.
    run --icon "$samples/ostry.ico" --thumbnail 0x0407="$samples/box_art_de.png" \
      0x0407="$samples/demo_game_de.xml" --thumbnail "$samples/box_art.png" \
      -o reordered.dll "$samples/demo_game.xml"
    [ "$status" -eq 0 ] || fail "packing in another order failed: $(cat err.txt)"
    cmp reordered.dll game_x64.1.dll || fail "another order of the arguments gives other bytes"
    ;;
  refusals)
    # One refusal a line: what is wrong | the arguments | the file the
    # message names | a phrase of its reason.  Each exits with status 2,
    # writes no module and leaves no temporary file.
    make_gdf plain.xml
    id='{11111111-2222-3333-4444-555555555555}'
    other='{99999999-8888-7777-6666-555555555555}'
    printf '<GameDefinitionFile><GameDefinition gameID="%s"/></GameDefinitionFile>' "$id" >game.xml
    printf '<GameDefinitionFile><GameDefinition gameID="%s"/></GameDefinitionFile>' "$id" >game_de.xml
    printf '<GameDefinitionFile><GameDefinition gameID="%s"/></GameDefinitionFile>' "$other" >other.xml
    printf '<GameDefinitionFile>\n  <Name>Lanterns\n</GameDefinitionFile>\n' >broken.xml
    printf 'this is no picture at all' >notes.png
    printf 'RIFF\0\0\0\0WEBPVP8 ' >art.webp
    cp "$source_dir/samples/box_art.png" box.png
    cp box.png notes.ico
    cp "$source_dir/samples/ostry.ico" game.ico
    head -c 40 game.ico >short.ico
    while IFS='|' read -r what arguments names reason; do
      [ -n "$what" ] || continue
      # shellcheck disable=SC2086
      run $arguments -o module.dll
      [ "$status" -eq 2 ] || fail "$what: exit status $status, not 2: $(cat err.txt)"
      grep -qF "$names" err.txt || fail "$what: the message does not name $names: $(cat err.txt)"
      grep -qF "$reason" err.txt || fail "$what: the message does not say '$reason': $(cat err.txt)"
      [ ! -e module.dll ] || fail "$what: module.dll left"
      leftovers=$(find . -name '*.tmp' | head -n 1)
      [ -z "$leftovers" ] || fail "$what: $leftovers left"
    done <<'TABLE'
a thumbnail in no image format|game.xml --thumbnail notes.png|'notes.png'|not an image in a format
a WebP thumbnail|game.xml --thumbnail art.webp|'art.webp'|BMP, GIF, JPEG, PNG or TIFF
a German thumbnail in no image format|game.xml de-DE=game_de.xml --thumbnail de-DE=notes.png|'notes.png'|not an image in a format
an icon that is a PNG|game.xml --icon notes.ico|notes.ico|not an icon file
an icon cut short|game.xml --icon short.ico|short.ico|cut short
a GDF not well formed|broken.xml|'broken.xml'|not well-formed
a German GDF not well formed|game.xml de-DE=broken.xml|'broken.xml'|not well-formed
the neutral GDF twice|game.xml game_de.xml|'game_de.xml'|the neutral GDF is given twice
a language twice|game.xml de-DE=game_de.xml de-DE=game.xml|'game.xml'|the de-DE GDF is given twice
a locale name and its ID|game.xml de-DE=game_de.xml 0x0407=game.xml|'game.xml'|the de-DE GDF is given twice
a thumbnail twice|game.xml --thumbnail box.png --thumbnail box.png|'box.png'|given twice
an unknown locale name|game.xml xx-YY=game_de.xml|'xx-YY=game_de.xml'|unknown locale name
an unknown locale for a thumbnail|game.xml --thumbnail zz-ZZ=box.png|'zz-ZZ=box.png'|unknown locale name
a thumbnail without its GDF|game.xml --thumbnail de-DE=box.png|box.png|which is not packed
gameIDs that differ|game.xml de-DE=other.xml|'other.xml'|same gameID
TABLE
    # A file whose name holds '=' is reached through a path: ./a=b.xml.
    cp game.xml a=b.xml
    run ./a=b.xml -o module.dll
    [ "$status" -eq 0 ] || fail "./a=b.xml was refused: $(cat err.txt)"
    "$read_back" module.dll >back.xml || fail "reading back ./a=b.xml's module"
    cmp game.xml back.xml || fail "./a=b.xml's module does not hold it"
    # A refused run leaves the module already there as it was.
    cp module.dll before.dll
    run game.xml --thumbnail notes.png -o module.dll
    [ "$status" -eq 2 ] || fail "the refusal over a module: exit status $status"
    cmp module.dll before.dll || fail "a refused run changed the module already there"
    leftovers=$(find . -name '*.tmp' | head -n 1)
    [ -z "$leftovers" ] || fail "a refusal over a module left $leftovers"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
