#!/usr/bin/env bash
# Makes, once, a Debian 13 root holding Wine 10 that runs 32-bit Windows
# programs on this machine, and prints its path.
#   wine10_root.sh [ROOT]
#
# This machine cannot execute 32-bit x86 code at all: its kernel starts no
# 32-bit ELF program, and a far jump into a 32-bit code segment faults, so
# neither Debian 12's wine32 nor Wine's WoW64 mode (which runs the 32-bit
# code in that segment) works here.  The root therefore holds Debian 13's
# Wine 10 with both halves, wine64 and wine32:i386, and QEMU's user-mode
# emulator (qemu-user, static): tests/wine/wine.sh registers qemu-i386 for
# 32-bit ELF programs in a user namespace of its own, so Wine's 32-bit loader
# runs emulated while everything 64-bit runs natively.  Only this root's
# files are used; the host's binfmt settings are never touched.  Wine's own
# 32-bit loader is replaced (dpkg-divert) by tests/wine/wine10/wine_loader.c,
# built here with the host's gcc -m32 at a fixed address: QEMU would load
# Debian's, a position-independent program, at 0x00400000, where Windows
# programs without relocations must load.
#
# ROOT defaults to $QUORVANE_WINE10_ROOT, else ~/.cache/quorvane/wine10-root:
# outside the build folders, so that a rebuild keeps it.  A finished root is
# reused as it is; an unfinished one (a failed or interrupted run) is thrown
# away and made again.  Every mount the making needs lives in a mount
# namespace of its own, so none outlives this script, however it ends.
# Packages come from the Debian mirror of this machine's apt sources
# ($QUORVANE_DEBIAN_MIRROR overrides it), through apt's proxy settings.
set -euo pipefail

root=${1:-${QUORVANE_WINE10_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/wine10-root}}
# Changing what the root holds changes this line, which makes existing roots
# be made again.
loader_source=$(cd "$(dirname "$0")/.." && pwd)/tests/wine/wine10/wine_loader.c
recipe="trixie minbase; wine64 wine32:i386 qemu-user; 3; loader $(sha256sum <"$loader_source" | cut -c1-16)"
stamp=.quorvane-wine10-root

if [ -f "$root/$stamp" ] && [ "$(cat "$root/$stamp")" == "$recipe" ]; then
  echo "$root"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "wine10_root: making $root needs root (debootstrap and chroot); run as root or sudo" >&2
  exit 1
fi

# The Debian mirror the machine's own apt sources name (not the security one).
mirror() {
  if [ -n "${QUORVANE_DEBIAN_MIRROR:-}" ]; then
    echo "$QUORVANE_DEBIAN_MIRROR"
    return
  fi
  {
    grep -hE '^[[:space:]]*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk '{ for (i = 2; i <= NF; i++) print $i }'
    grep -hE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      2>/dev/null | awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }'
    echo http://deb.debian.org/debian
  } | grep -v security | grep -m1 -E '/debian/?$'
}

partial=$root.partial
log=$partial.log
# Everything below runs in a mount namespace of its own.
if [ -z "${QUORVANE_WINE10_IN_NAMESPACE:-}" ]; then
  if ! printf 'int main(void){return 0;}' | gcc -m32 -x c -o /dev/null - 2>/dev/null; then
    echo "wine10_root: gcc -m32 cannot build 32-bit programs (scripts/setup.sh installs gcc-multilib)" >&2
    exit 1
  fi
  for tool in debootstrap unshare chroot; do
    if ! command -v "$tool" >/dev/null; then
      echo "wine10_root: $tool is missing (scripts/setup.sh installs debootstrap)" >&2
      exit 1
    fi
  done
  mkdir -p "$(dirname "$root")"
  # unshare runs the script in this very process, so that a signal sent to
  # it reaches the steps' clean-up below.
  QUORVANE_WINE10_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$root"
fi

# Each step runs in a process group of its own, which an interruption ends
# before the script does: nothing of the step carries on alone.
current="" child=""
interrupted() {
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  echo "wine10_root: step \"$current\" was interrupted; the next run starts again" >&2
  exit 130
}
trap interrupted INT TERM HUP
step() {  # step NAME COMMAND...: one step, its output in the log
  current=$1
  shift
  echo "wine10_root: $current" >&2
  set -m  # the job gets a process group of its own
  "$@" >>"$log" 2>&1 &
  child=$!
  set +m
  local status=0
  wait "$child" || status=$?
  child=""
  if [ "$status" -ne 0 ]; then
    echo "wine10_root: step \"$current\" failed; its output, the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

in_root() {  # in_root COMMAND...: a command inside the unfinished root
  chroot "$partial" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

mount_system() {
  mount -t proc proc "$partial/proc" && mount --rbind /dev "$partial/dev" &&
    mount -t sysfs sysfs "$partial/sys"
}

# The host's apt proxy and validity settings, for the root's apt.
apt_settings() {
  apt-config dump | grep -E '^Acquire::(https?::Proxy|Check-Valid-Until|Check-Date|Retries) ' \
    >"$partial/etc/apt/apt.conf.d/00host" || true
  echo 'Acquire::Languages "none";' >>"$partial/etc/apt/apt.conf.d/00host"
  in_root dpkg --add-architecture i386
}

# Wine's 32-bit loader, linked at 0x7c000000 (where Wine's own preloader once
# lived), in place of Debian's.
wine_loader() {
  in_root dpkg-divert --quiet --rename --divert /usr/lib/wine/wine.debian --add /usr/lib/wine/wine &&
    gcc -m32 -O2 -no-pie -Wl,-Ttext-segment=0x7c000000 -o "$partial/usr/lib/wine/wine" \
      "$loader_source" -ldl
}

finish() {
  test -x "$partial/usr/lib/wine/wine64" && test -x "$partial/usr/lib/wine/wine" &&
    test -x "$partial/usr/bin/qemu-i386" &&
    umount -R "$partial/proc" "$partial/dev" "$partial/sys" &&
    in_root apt-get clean && rm -rf "$partial"/var/lib/apt/lists/*
}

export http_proxy=${http_proxy:-$(apt-config dump | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p')}
# A mount under the unfinished root (made by hand: this script's own never
# reach the host) would let the clean-up below delete through it.
if findmnt -rn -o TARGET | grep -qF "$partial/"; then
  echo "wine10_root: something is mounted under $partial; unmount it first" >&2
  exit 1
fi
rm -rf "$partial" "$log"
mkdir -p "$partial"
started=$SECONDS
step "debootstrap Debian 13 (trixie) from $(mirror)" \
  debootstrap --variant=minbase trixie "$partial" "$(mirror)"
step "mount /proc, /dev and /sys in the root" mount_system
step "apt settings and the i386 architecture" apt_settings
step "apt-get update" in_root apt-get update -q
step "install wine64, wine32:i386 and qemu-user" \
  in_root apt-get install -y -q --no-install-recommends wine64 wine32:i386 qemu-user
step "Wine's 32-bit loader" wine_loader
step "check and tidy the root" finish
echo "$recipe" >"$partial/$stamp"
rm -rf "$root"
mv "$partial" "$root"
mv "$log" "$root.log"
echo "wine10_root: made $root in $((SECONDS - started)) s ($(du -sh "$root" | cut -f1)); log in $root.log" >&2
echo "$root"
