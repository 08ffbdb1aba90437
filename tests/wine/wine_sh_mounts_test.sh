#!/usr/bin/env bash
# wine.sh with something mounted below /tmp (a tmpfs, another tool's
# chroot): it binds the host's /tmp into its Wine 10 root, and a bind that
# leaves out the mounts below is refused in its user namespace, which would
# stop every Wine 10 command.  In a user and mount namespace of the test's
# own, a tmpfs is mounted on a folder under /tmp, a file written in it, and
# Wine 10 reads that file back through wine.sh.
#   wine_sh_mounts_test.sh FRESH_PREFIX PREFIX
# PREFIX is made a copy of FRESH_PREFIX: a prefix of its own, whose Wine server
# starts in the test's namespace.  Wine opens files through its server, and a
# server another test left running in the shared prefix, started in another
# namespace, would not see the tmpfs.  (QUORVANE_WINE_ROOT names the Wine 10
# root.)  Skipped (status 77) where this machine gives no user namespaces.
set -uo pipefail
rm -rf "$2" && cp -a "$1" "$2" || exit 1
export WINEPREFIX=$2
wine_sh=$(realpath "$(dirname "$0")/wine.sh")
source "$(dirname "$0")/../testing/checks.sh"

if ! unshare --user --map-root-user --mount true 2>/dev/null; then
  echo "SKIP: no user namespaces here (unshare --user --map-root-user --mount fails)"
  exit 77
fi
below=$(mktemp -d /tmp/quorvane-wine-sh-mounts.XXXXXX)
trap 'rm -rf "$below"' EXIT

# In the namespace: the tmpfs, a file in it, then Wine's cmd types the file
# (Z: is the host's root).  Prints the mount's file system type first.
# shellcheck disable=SC2016
out=$(unshare --user --map-root-user --mount bash -c '
  set -e
  below=$1 wine_sh=$2
  mount -t tmpfs quorvane-test "$below"
  stat -f -c %T "$below"
  echo "seen through the mount" >"$below/note.txt"
  windows=Z:${below//\//\\}\\note.txt
  cd "$below"  # wine.sh runs the command in the current folder, which the root must have
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=" bash "$wine_sh" wine cmd /c type "$windows"
' wine_sh_mounts "$below" "$wine_sh" 2>&1)
status=$?
out=$(tr -d '\r' <<<"$out")
echo "$out"
check "a tmpfs is mounted below /tmp" "$(head -n 1 <<<"$out")" tmpfs
check "Wine 10 runs through wine.sh and reads the file in it" \
  "$(grep -x 'seen through the mount' <<<"$out")" "seen through the mount"
check "exit status" "$status" 0
check "the host never saw the mount" "$(stat -f -c %T "$below")" "$(stat -f -c %T /tmp)"
finish
