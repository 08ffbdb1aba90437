#!/usr/bin/env bash
# gdfpack.exe under Wine, held against the native gdfpack:
#   gdfpack_exe_test.sh PREFIX GDFPACK_EXE GDFPACK SOURCE_DIR SCRATCH
# - the modules it packs (the sample GDF, its UTF-16 copy, a UTF-16 GDF
#   with non-ASCII task names; 64-bit, --machine x64 and x86) are
#   byte-identical to the native gdfpack's, under non-ASCII file names too;
# - a GDF that is not well-formed, or has another root element, is refused
#   with exit status 2 and the native gdfpack's kind of message, and packed
#   with --force as the native gdfpack packs it;
# - what it never writes (the input by any name, a folder, the null device)
#   and never reads (a folder, a missing file, the null device) are refused,
#   as natively where Linux has the same;
# - `check` lists the same task problems as the native check, with the
#   native exit status, says plainly that the per-edition preview needs
#   Linux, and shows no edition's run; it refuses --html and --per-user,
#   which need that preview.
# - the sample's whole GDF binary (two languages' GDFs and box art, the
#   icon), packed with the native command line, is byte-identical to the
#   native gdfpack's, for each machine; a refusal of one of its files exits
#   with status 2 and leaves nothing, as natively;
# - `check` reads the Signature through imagehlp's ImageEnumerateCertificates
#   as Wine provides it: a module signed with samples/signing/sign.sh is
#   signed, an unsigned one is not, and a rating in an unsigned one is
#   warned of.
set -uo pipefail
prefix=$1 exe=$2 gdfpack=$3 source=$4 work=$5
. "$(dirname "$0")/lib.sh"

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# packed NAME ARGS...: runs gdfpack.exe in the work folder; keeps its exit
# status in `status`, its standard output and error (line ends as on Linux)
# in NAME.out and NAME.err.  gdfpack.exe says why whenever it fails, so a
# failure without a word is Wine's, starting it (seen once, under a full
# test run's load): the run is then made once more, and says so.
packed() {
  local name=$1 attempt
  shift
  for attempt in 1 2; do
    wine_in "$work" "$exe" "$@" >"$name.out.crlf" 2>"$name.err.crlf"
    status=$?
    if [ "$attempt" -eq 1 ] && [ "$status" -ne 0 ] && [ ! -s "$name.out.crlf" ] &&
       [ ! -s "$name.err.crlf" ]; then
      echo "note: gdfpack.exe $* ended with status $status and not a word: run once more"
      continue
    fi
    break
  done
  tr -d '\r' <"$name.out.crlf" >"$name.out"
  tr -d '\r' <"$name.err.crlf" >"$name.err"
  rm -f "$name.out.crlf" "$name.err.crlf"
}

# same_module DESCRIPTION WINDOWS NATIVE: the two files are byte for byte
# the same, and a module at all.
same_module() {
  if [ -s "$2" ] && [ "$(head -c 2 "$2")" == MZ ] && cmp -s "$2" "$3"; then
    pass "$1: the same bytes as the native gdfpack's"
  else
    fail "$1: $(cmp "$2" "$3" 2>&1 | head -n 1)"
  fi
}

# --- Packing: the same module as the native gdfpack's -------------------------
cp "$source/samples/demo_game.xml" sample.xml
cp "$source/samples/demo_game_utf16.xml" sample-utf16.xml
# A UTF-16 GDF whose task names and text are not ASCII.
printf '%s' '<?xml version="1.0" encoding="UTF-16"?>
<GameDefinitionFile xmlns="urn:schemas-microsoft-com:GameDescription.v1">
  <GameDefinition gameID="{6C1E6A2B-0D55-4E7A-9C3B-2B8F4D1E7A11}">
    <Name>Café ☕ Фонарь 灯笼</Name>
    <ExtendedProperties><GameTasks>
      <Play>
        <Primary><FileTask path="spiel.exe"/></Primary>
        <Task index="1" name="Éditeur de niveaux"><FileTask path="редактор.exe"/></Task>
        <Task index="2" name="游戏设置"><FileTask path="設定.exe" arguments="--ß"/></Task>
      </Play>
    </GameTasks></ExtendedProperties>
  </GameDefinition>
</GameDefinitionFile>' | iconv -f UTF-8 -t UTF-16 >names-utf16.xml

for gdf in sample.xml sample-utf16.xml names-utf16.xml; do
  for machine in default x64 x86; do
    options=()
    [ "$machine" == default ] || options=(--machine "$machine")
    "$gdfpack" "$gdf" -o "native-$machine-$gdf.dll" "${options[@]}" || fail "native gdfpack $gdf $machine"
    packed pack "$gdf" -o "exe-$machine-$gdf.dll" "${options[@]}"
    check "$gdf, machine $machine: exit status" "$status" 0
    same_module "$gdf, machine $machine" "exe-$machine-$gdf.dll" "native-$machine-$gdf.dll"
  done
done

# Non-ASCII file names, in and out; an earlier module is replaced.
name='Spiel Ä ö 灯笼 ☕'
cp names-utf16.xml "$name.xml"
printf 'an earlier module' >"$name.dll"
packed unicode "$name.xml" -o "$name.dll" --machine x86
check "non-ASCII file names: exit status" "$status" 0
same_module "non-ASCII file names" "$name.dll" native-x86-names-utf16.xml.dll
leftovers=$(find . -name '*.tmp' | head -n 1)
check "nothing left beside the module" "$leftovers" ""

# --- The whole GDF binary ----------------------------------------------------------
cp "$source/samples/demo_game_de.xml" sample_de.xml
cp "$source/samples/box_art.png" box_art.png
cp "$source/samples/box_art_de.png" box_art_de.png
cp "$source/samples/ostry.ico" ostry.ico
whole=(sample.xml de-DE=sample_de.xml --thumbnail box_art.png --thumbnail de-DE=box_art_de.png
  --icon ostry.ico)
for machine in x64 x86; do
  "$gdfpack" "${whole[@]}" --machine $machine -o native-whole-$machine.dll ||
    fail "native gdfpack, whole binary, $machine"
  packed whole "${whole[@]}" --machine $machine -o exe-whole-$machine.dll
  check "the whole binary, machine $machine: exit status" "$status" 0
  same_module "the whole binary, machine $machine" exe-whole-$machine.dll native-whole-$machine.dll
done
# A thumbnail that is no image: refused with status 2, no module, no
# temporary file, the native message.
printf 'no picture' >notes.png
rm -f out.dll
packed refused sample.xml --thumbnail notes.png -o out.dll
check "a thumbnail that is no image: exit status" "$status" 2
grep -q "^gdfpack: 'notes.png'.*not an image in a format" refused.err &&
  pass "a thumbnail that is no image: the message" || fail "notes.png: $(cat refused.err)"
[ ! -e out.dll ] && pass "a thumbnail that is no image: no module" || fail "notes.png: out.dll left"
check "a thumbnail that is no image: no temporary file" "$(find . -name '*.tmp' | head -n 1)" ""
"$gdfpack" sample.xml --thumbnail notes.png -o out.dll 2>native.err
check "a thumbnail that is no image: the native exit status" "$?" 2
check "a thumbnail that is no image: the native message" "$(cat refused.err)" "$(cat native.err)"

# --- Refusals, as natively ------------------------------------------------------
# refused DESCRIPTION PATTERN ARGS...: gdfpack.exe exits with 2, says
# PATTERN (an extended regular expression) on standard error, and leaves no
# out.dll and no temporary file; the native gdfpack does the same.
refused() {
  local what=$1 pattern=$2
  shift 2
  rm -f out.dll
  packed refused "$@"
  check "$what: exit status" "$status" 2
  if grep -Eq "^gdfpack: .*$pattern" refused.err; then
    pass "$what: the message"
  else
    fail "$what: the message: $(cat refused.err)"
  fi
  [ ! -e out.dll ] || fail "$what: out.dll left"
  check "$what: no temporary file left" "$(find . -name '*.tmp' | head -n 1)" ""
  "$gdfpack" "$@" >/dev/null 2>native.err
  check "$what: the native gdfpack's exit status" "$?" 2
  grep -Eq "^gdfpack: .*$pattern" native.err || fail "$what: the native message: $(cat native.err)"
}

printf '<GameDefinitionFile>\n  <Name>Lanterns\n</GameDefinitionFile>\n' >malformed.xml
# Real MSXML names the line and column of the fault; Wine's DOM document
# reports no position (its parse error carries line 0), so the position is
# asked for only where the reader gives one.
refused "a GDF that is not well-formed" \
  "'malformed.xml': not well-formed XML( at line [0-9]+, column [0-9]+)?: .*\(--force packs it all the same\)$" \
  malformed.xml -o out.dll
# Another root element, after a declaration, a comment over two lines and a
# processing instruction, CR LF line ends: the native message word for word,
# the root's line included; in UTF-8 and in UTF-16.
printf '<?xml version="1.0"?>\r\n<!-- a\r\n <b> -->\r\n<?pi x?>\r\n<Game>\r\n</Game>\r\n' >other-root.xml
iconv -f UTF-8 -t UTF-16 other-root.xml >other-root-utf16.xml
for gdf in other-root.xml other-root-utf16.xml; do
  refused "another root element ($gdf)" "'$gdf': the root element is 'Game' \(line 5\)" \
    "$gdf" -o out.dll
  check "another root element ($gdf): the native message" "$(cat refused.err)" "$(cat native.err)"
done
mkdir -p folder.xml out-folder.dll
refused "a folder as the input" "'folder.xml'" folder.xml -o out.dll
refused "a missing input" "'missing.xml'" missing.xml -o out.dll
refused "a folder as the output" "refusing to write 'out-folder.dll': it is a folder" \
  sample.xml -o out-folder.dll
cp sample.xml itself.xml
refused "the input as the output" "refusing to write 'itself.xml': it is the input" \
  itself.xml -o itself.xml
cmp -s itself.xml sample.xml && pass "the input is left as it was" || fail "the input changed"
ln -f itself.xml hard-link.xml
refused "the input by another name (a hard link)" \
  "refusing to write 'hard-link.xml': it is the input 'itself.xml' itself" itself.xml -o hard-link.xml
cmp -s itself.xml sample.xml && pass "the linked input is left as it was" || fail "the input changed"
# Windows' null device: never read, never written (on Linux, NUL is a file name like any other).
refused "the null device as the input" "'NUL'" NUL -o out.dll
packed null sample.xml -o NUL
check "the null device as the output: exit status" "$status" 2
grep -q "refusing to write 'NUL': it is a character device" null.err &&
  pass "the null device as the output: the message" || fail "NUL as the output: $(cat null.err)"

for gdf in malformed.xml other-root-utf16.xml; do
  "$gdfpack" "$gdf" -o "native-forced-$gdf.dll" --force || fail "native --force $gdf"
  packed forced "$gdf" -o "exe-forced-$gdf.dll" --force
  check "$gdf with --force: exit status" "$status" 0
  same_module "$gdf with --force" "exe-forced-$gdf.dll" "native-forced-$gdf.dll"
done

# --- The command line -----------------------------------------------------------
packed version --version
check "--version" "$(cat version.out)" "$("$gdfpack" --version)"
packed help --help
check "--help: exit status" "$status" 0
grep -qF 'Usage: gdfpack GDF.xml [LANG=GDF.xml ...] -o MODULE.dll [--thumbnail [LANG=]IMAGE ...]' help.out && pass "--help: the usage" ||
  fail "--help: $(cat help.out)"
packed bad --machine arm64 sample.xml -o out.dll
check "an unknown machine: exit status" "$status" 2

# --- check ----------------------------------------------------------------------
preview_line="The per-edition preview (what each Windows edition gets) needs the simulated Windows machine, which gdfpack has on Linux only: run \`gdfpack check\` there."
# checked DESCRIPTION STATUS FILE [ARGS...]: `gdfpack.exe check FILE` exits
# with STATUS, ends with the statement that the preview needs Linux, shows
# no edition's run and claims no edition checked.
checked() {
  local what=$1 want=$2
  shift 2
  packed check check "$@"
  check "check $what: exit status" "$status" "$want"
  check "check $what: the last line" "$(tail -n 1 check.out)" "$preview_line"
  if grep -Eq '^(xp|vista|win7|win10):|registers|on (xp|vista|win7|win10)' check.out; then
    fail "check $what: an edition is reported: $(cat check.out)"
  else
    pass "check $what: no edition is reported"
  fi
}

checked "the sample" 0 sample.xml
grep -qx "Problems in the GDF's tasks: none: the task walk reads every task as written." check.out &&
  pass "check the sample: no problem" || fail "check the sample: $(cat check.out)"
checked "the sample's x86 module" 0 exe-x86-sample.xml.dll
checked "the non-ASCII GDF from a non-ASCII name" 0 "$name.xml"

# A GDF with task problems: the same problem lines as the native check's,
# whose list also holds what its runs found.
printf '%s' '<GameDefinitionFile><GameDefinition gameID="{6C1E6A2B-0D55-4E7A-9C3B-2B8F4D1E7A11}">
<ExtendedProperties><GameTasks><Play>
  <Primary><FileTask path="game.exe"/></Primary>
  <Task index="1" name="Editor: Pro"><FileTask path="editor.exe"/></Task>
  <Task index="x2" name="Über"><FileTask path="ueber.exe"/></Task>
  <Task index="3" name="Elsewhere"><FileTask path="e.exe" baseKnownFolderID="{00000000-0000-0000-0000-000000000000}"/></Task>
</Play></GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>' >problems.xml
checked "a GDF with task problems" 1 problems.xml
"$gdfpack" check problems.xml >native-check.out 2>/dev/null
check "check a GDF with task problems: the native exit status" "$?" 1
sed -n '/^Problems/,$p' check.out | sed 1d | grep '^  ' >exe-problems.txt
sed -n '/^Problems/,$p' native-check.out | sed 1d | grep '^  play task' >native-problems.txt
check "check a GDF with task problems: three problems" "$(wc -l <exe-problems.txt)" 3
check "check a GDF with task problems: the native check's lines" \
  "$(cat exe-problems.txt)" "$(cat native-problems.txt)"

packed check check malformed.xml
check "check a GDF that is not well-formed: exit status" "$status" 2
grep -q "^gdfpack check: 'malformed.xml': not well-formed XML" check.err &&
  pass "check a GDF that is not well-formed: the message" || fail "check malformed: $(cat check.err)"
packed check check sample.xml --folder 'Games\Game'
check "check with a folder without its drive: exit status" "$status" 2
grep -q -- "--folder must be a folder with its drive" check.err &&
  pass "check with a folder without its drive: the message" || fail "check --folder: $(cat check.err)"
packed check check --help
check "check --help: exit status" "$status" 0
grep -q 'Linux' check.out && pass "check --help: names Linux for the preview" ||
  fail "check --help: $(cat check.out)"
# What needs the simulated machines (the page, the current user's preview) is refused
# with exit status 2, naming the check to run on Linux instead.
for option in '--html page.html' --per-user; do
  # shellcheck disable=SC2086
  packed check check sample.xml $option
  check "check $option: exit status" "$status" 2
  grep -qF "run \`gdfpack check ${option%% *}\` there" check.err &&
    pass "check $option: says where to run it" || fail "check $option: $(cat check.err)"
done
[ ! -e page.html ] && pass "check --html: no page written" || fail "check --html: a page written"

# --- check: the signature, read through Wine's imagehlp -------------------------
# signature FILE LINE: `gdfpack.exe check FILE` has the Signature line LINE.
signature() {
  packed check check "$1"
  if grep -qF "Signature: $2" check.out; then
    pass "check $1: Signature: $2"
  else
    fail "check $1: no 'Signature: $2' in: $(cat check.out check.err)"
  fi
}
rating_warning='Warning: the GDF declares a rating and the module is not signed'
sed 's|<GameDefinition gameID="\([^"]*\)">|&<Ratings><Rating ratingSystemID="{768BD93D-63BE-46A9-8994-0B53C4B5248F}" ratingID="{85D0D7D7-F5B2-4D5A-8C0C-0A5A4F1A5E3E}"/></Ratings>|' \
  sample.xml >rated.xml
grep -q '<Rating ' rated.xml || fail "no rating in rated.xml"
"$gdfpack" rated.xml -o rated.dll || fail "native gdfpack rated.xml"
signature exe-whole-x64.dll "none: the module is not signed"
signature rated.dll "none: the module is not signed"
grep -qF "$rating_warning" check.out && pass "check rated.dll: the rating warning" ||
  fail "check rated.dll: no rating warning: $(cat check.out)"
signature sample.xml "none: a GDF file"
if command -v osslsigncode >/dev/null && command -v openssl >/dev/null; then
  bash "$source/tests/signing/make_certificate.sh" certificate >/dev/null ||
    fail "no throwaway certificate"
  cp rated.dll signed.dll
  bash "$source/samples/signing/sign.sh" --cert certificate/signer.pem \
    --key certificate/signer.key --ca certificate/ca.pem signed.dll >/dev/null ||
    fail "sign.sh signed.dll"
  signature signed.dll "the module is signed"
  grep -qF "$rating_warning" check.out && fail "check signed.dll: a rating warning: $(cat check.out)" ||
    pass "check signed.dll: no rating warning"
else
  echo "note: osslsigncode or openssl missing (scripts/setup.sh installs them): no signed module checked"
fi

finish
