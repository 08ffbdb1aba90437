#!/usr/bin/env bash
# The docs test: every command line that README.md and docs/ show in a code
# block (tests/docs/doc_commands.sh finds them) has a record in
# tests/docs/commands.txt, and each record is taken as it says: run in a
# tree of the test's own (the source's folders, the builds' programs where
# the documents put them), then checked; or left to the CTest test it names;
# or not run, with the document saying why beside the command.  A command the
# table does not know, or a record whose command is gone, fails the test.
#   docs_test.sh SOURCE_DIR BUILD_DIR SCRATCH [WINDOWS_X64_BUILD [WINDOWS_X86_BUILD]]
set -uo pipefail
source_dir=$(realpath "$1") build=$(realpath "$2") scratch=$3
windows_x64=${4:+$(realpath "$4")} windows_x86=${5:+$(realpath "$5")}
here=$(dirname "$(realpath "$0")")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/tmp" "$scratch/tree/build/release" "$scratch/tree/bin"
scratch=$(realpath "$scratch")
tree=$scratch/tree
# The tree the commands run in, from its top as the documents have it: what
# they may write into (samples, benchmarks) copied, the rest linked.
cp -a "$source_dir/samples" "$source_dir/benchmarks" "$tree/"
for name in README.md docs scripts tests cmake tools; do ln -s "$source_dir/$name" "$tree/$name"; done
ln -s "$build" "$tree/build/native"
[ -n "$windows_x64" ] && ln -s "$windows_x64" "$tree/build/release/windows-x64"
[ -n "$windows_x86" ] && ln -s "$windows_x86" "$tree/build/release/windows-x86"
# bin/: the Linux archive's programs are the build's.
for tool in gdfpack quorvane quorvane-machine; do ln -s "$build/$tool" "$tree/bin/$tool"; done

# The documents' command lines, and each document as one line of words (for
# sentences wrapped over several lines).
commands=$(bash "$here/doc_commands.sh" "$source_dir") || { echo "FAIL: doc_commands.sh"; exit 1; }
words() { tr '\n' ' ' <"$source_dir/$1" | tr -s ' '; }
# near FILE LINE TEXT: TEXT stands within 15 lines of LINE of FILE.
near() {
  sed -n "$(($2 > 15 ? $2 - 15 : 1)),$(($2 + 15))p" "$source_dir/$1" | tr '\n' ' ' | tr -s ' ' |
    grep -qF -- "$3"
}

# Every command the documents show has a record.
declare -A known=()
while IFS= read -r header; do known[$header]=1; done < <(sed -n 's/^@ //p' "$here/commands.txt")
while IFS=$'\t' read -r doc line command; do
  [ -n "${known["$doc: $command"]:-}" ] ||
    fail "$doc:$line shows a command that tests/docs/commands.txt does not know: $command"
done <<<"$commands"

# take_record: one record of the table, in doc, shown, how, what, checks[],
# claims[].  A command is found among the documents' command lines; another
# shown line (output) anywhere in its document's code.
take_record() {
  [ -n "$doc" ] || return 0
  local line=""
  line=$(d=$doc c=$shown awk -F'\t' '$1 == ENVIRON["d"] && $3 == ENVIRON["c"] { print $2; exit }' \
    <<<"$commands")
  if [ -z "$line" ]; then
    line=$(grep -nxF -- "    $shown" "$source_dir/$doc" | head -1 | cut -d: -f1)
  fi
  if [ -z "$line" ]; then
    fail "$doc no longer shows: $shown"
    return
  fi
  local claim
  for claim in "${claims[@]}"; do
    words "$doc" | grep -qF -- "$claim" || fail "$doc:$line: the document no longer says: $claim"
  done
  case $how in
    note)
      near "$doc" "$line" "$what" || fail "$doc:$line: no note \"$what\" beside: $shown"
      [ "${#checks[@]}" -eq 0 ] || run_checks ;;
    test)
      grep -rqE --include=CMakeLists.txt "add_test\(NAME ${what//./\\.}( |\$)" "$source_dir" ||
        fail "$doc:$line: no test $what, which is to run \"$shown\"" ;;
    run)
      [ "$what" = "=" ] && what=$shown
      # /tmp/ is the test's own.
      what=${what//\/tmp\//$scratch/tmp/}
      echo "+ $what"
      (cd "$tree" && export PATH="$tree/build/native:$PATH" \
         QUORVANE_MACHINE="$scratch/tmp/default-machine" && timeout 300 bash -c "$what") \
        >"$scratch/out" 2>"$scratch/err"
      status=$?
      run_checks ;;
    *) fail "$doc:$line: no run:, test: or note: for: $shown" ;;
  esac
}

# run_checks: each check of the record, in the tree, with $status, $out and
# $err (the run's exit status, standard output and error), and has_targets.
has_targets='has_targets() {
  local help t
  help=$(cmake --build build/native --target help) || return 1
  for t; do grep -qE "^(\.\.\. )?$t(:| |\$)" <<<"$help" || { echo "no target $t"; return 1; }; done
}'
run_checks() {
  local check said
  for check in "${checks[@]}"; do
    said=$(cd "$tree" && out=$scratch/out err=$scratch/err status=${status:-} scratch=$scratch \
       source_dir=$source_dir bash -c "$has_targets
$check" 2>&1) ||
      fail "$doc: \"$shown\": check failed: $check
$said
$(head -c 2000 "$scratch/out" 2>/dev/null)
$(head -c 2000 "$scratch/err" 2>/dev/null)"
  done
}

# Records needing the Windows build are taken only when it is given.
doc="" skip=""
while IFS= read -r entry || [ -n "$entry" ]; do
  case $entry in
    '@ '*)
      [ -z "$skip" ] && take_record
      doc=${entry#@ } doc=${doc%%: *} shown=${entry#@ "$doc": } how="" what="" skip=""
      checks=() claims=() status="" ;;
    '  run: '*) how=run what=${entry#  run: } ;;
    '  test: '*) how=test what=${entry#  test: } ;;
    '  note: '*) how=note what=${entry#  note: } ;;
    '  check: '*) checks+=("${entry#  check: }") ;;
    '  claim: '*) claims+=("${entry#  claim: }") ;;
    '  needs: windows')
      [ -z "$windows_x64" ] && { echo "(not taken without the Windows build: $shown)"; skip=1; } ;;
  esac
done <"$here/commands.txt"
[ -z "$skip" ] && take_record

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "every command the documents show is run, left to its test, or noted"
