#!/usr/bin/env bash
# scripts/run.sh's example lines, as README.md and docs/machine.md write
# them, run as written with the tools of this build (QUORVANE_BUILD_DIR:
# nothing installed or built), each "/tmp/m" a folder of this test's own;
# then what the docs claim of them: the tool's exit status, and whether the
# game stands registered afterwards.  Then installation and -- -remove on a
# new machine of each edition: exit status 0 both, as docs/machine.md says.
#   run_script_test.sh SOURCE_DIR BUILD_DIR SCRATCH
set -u
source=$1 build=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/build"
for tool in quorvane quorvane-user quorvane-machine gdfpack; do ln -s "$build/$tool" "$scratch/build/$tool"; done
export QUORVANE_BUILD_DIR=$scratch/build

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# run LINE: one example line (without its comment), its /tmp/m this test's
# own; its output in out.txt, its exit status returned.
run() {
  local line=${1%%#*}
  line=${line//\/tmp\/m/$scratch/m}
  echo "+ $line"
  (cd "$source" && eval "$line") >"$scratch/out.txt" 2>&1
}

tool_status() { sed -n 's/^quorvane\(-user\)\? exited with status //p' "$scratch/out.txt"; }

# Whether show, in out.txt, lists a Games Explorer registration or an
# upgrade entry.
registered() {
  sed -n '/^Games Explorer registrations:/,/^$/p;/^Upgrade entries:/,/^$/p' "$scratch/out.txt" |
    grep -q '^  [^ (H]\|^    {'
}

# The example lines, in the order the docs give them.
mapfile -t lines < <(cat "$source/README.md" "$source/docs/machine.md" | grep '^    bash scripts/run.sh')
[ "${#lines[@]}" -ge 4 ] || fail "found ${#lines[@]} example lines of scripts/run.sh"
for line in "${lines[@]}"; do
  run "$line" || fail "$line: run.sh failed: $(cat "$scratch/out.txt")"
  [ "$(tool_status)" = 0 ] || fail "$line: quorvane exited with status $(tool_status)"
  case $line in
    *"-- -remove"*)
      grep -q '^Using the machine in ' "$scratch/out.txt" || fail "$line: not the machine of the line before"
      registered && fail "$line: the game is still registered: $(cat "$scratch/out.txt")" ;;
    *--edition\ vista*)
      grep -q '^  Windows Vista' "$scratch/out.txt" || fail "$line: not a Vista machine: $(cat "$scratch/out.txt")"
      registered || fail "$line: nothing registered" ;;
    *)
      registered || fail "$line: nothing registered: $(cat "$scratch/out.txt")" ;;
  esac
done
# The default machine was kept from the first line to the second, until
# --fresh made a new one.
[ -e "$scratch/build/demo/machine/machine.db" ] || fail "no machine in the build's demo folder"

# Installation, then -- -remove, on a new machine of each edition, by
# quorvane and by quorvane-user (--per-user: on a machine of a standard user).
for edition in xp vista win7 win10; do
  for per_user in "" " --per-user"; do
    what="$edition$per_user"
    run "bash scripts/run.sh --fresh --edition $edition$per_user --machine /tmp/m" || fail "$what: run.sh failed"
    [ "$(tool_status)" = 0 ] || fail "$what: installation exited with status $(tool_status)"
    registered || fail "$what: nothing registered"
    if [ -n "$per_user" ]; then
      grep -q '^quorvane-user exited' "$scratch/out.txt" || fail "$what: quorvane-user did not run"
      grep -q ', standard user, ' "$scratch/out.txt" || fail "$what: not a standard user's machine"
    fi
    run "bash scripts/run.sh$per_user --machine /tmp/m -- -remove" || fail "$what: run.sh -- -remove failed"
    [ "$(tool_status)" = 0 ] || fail "$what: -- -remove exited with status $(tool_status)"
    registered && fail "$what: still registered after -- -remove"
  done
done

# An edition for a machine that is there is refused, the machine kept.
run "bash scripts/run.sh --edition xp --machine /tmp/m" && fail "--edition on an existing machine was taken"
grep -q 'holds a machine already; --fresh makes a new one' "$scratch/out.txt" || fail "$(cat "$scratch/out.txt")"
rm -rf "$scratch"
echo PASS
