#!/bin/sh
# Tests of gdfpack's command line, one case per run:
#   cli_test.sh GDFPACK READ_BACK SCRATCH CASE
set -u
gdfpack=$1
read_back=$2
scratch=$3
case_name=$4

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
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
