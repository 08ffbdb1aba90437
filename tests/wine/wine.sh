#!/usr/bin/env bash
# Runs one of Wine's commands in the Wine the test asks for:
#   wine.sh wine|wineboot|wineserver [ARGS...]
# Debian 12's Wine 8 from the host by default.  When QUORVANE_WINE_ROOT names
# a root made by scripts/wine10_root.sh, that root's Wine 10 instead, which
# runs 32-bit Windows programs too: their 32-bit Wine loader is an i386 ELF
# program, which this machine cannot execute, so it runs under the root's
# qemu-i386, registered for i386 ELF programs in a user namespace of the
# command's own (the host's binfmt settings stay as they are).  There the
# command runs chrooted, in the caller's current directory, with the host's
# /tmp, /dev, /proc, /sys and the folders listed in QUORVANE_WINE_SHARE
# (separated by ":") at their own paths, each bound with whatever is mounted
# below it (a tmpfs under /tmp, another tool's chroot: a bind without them is
# refused in a user namespace).  The environment passed in is WINE*, DISPLAY,
# TZ and the locale (LANG, LC_ALL, LC_*: Wine takes its user's language from
# them), LANG=C.UTF-8 when the caller sets none.  The namespaces and their
# mounts are the command's own: the host never sees them, and they go with the
# command's last process (a wineserver that outlives the command keeps them
# until it exits).
set -euo pipefail
command=$1
shift

if [ -z "${QUORVANE_WINE_ROOT:-}" ]; then
  exec "$command" "$@"
fi

root=$QUORVANE_WINE_ROOT
if [ ! -f "$root/.quorvane-wine10-root" ]; then
  echo "wine.sh: $root is not a finished Wine 10 root (scripts/wine10_root.sh makes it)" >&2
  exit 125
fi
case $command in
  wine) program=(/usr/lib/wine/wine64) ;;
  wineboot) program=(/usr/lib/wine/wine64 wineboot) ;;
  wineserver) program=(/usr/lib/wine/wineserver) ;;
  *)
    echo "wine.sh: unknown Wine command $command" >&2
    exit 125
    ;;
esac

# Wine 10's Wayland driver prints an error on every start without a runtime
# folder; an empty one of its own (in the shared /tmp) keeps it quiet.
runtime=/tmp/.quorvane-wine10-runtime-$(id -u)
mkdir -p -m 700 "$runtime"
environment=(PATH=/usr/lib/wine:/usr/bin:/bin HOME=/root LANG="${LANG:-C.UTF-8}"
  XDG_RUNTIME_DIR="$runtime")
while IFS= read -r -d '' variable; do
  case $variable in
    WINE*=* | DISPLAY=* | TZ=* | LC_*=*) environment+=("$variable") ;;
  esac
done < <(env -0)

# QEMU's usual registration for i386 ELF programs; F opens the emulator now,
# so that it also serves inside the chroot.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
i386=":quorvane-i386:M::$magic:$mask:$root/usr/bin/qemu-i386:FP"

# Now and then a 32-bit helper process of Wine's (never the program run: its
# exit status would show it) dies under emulation, and QEMU says so on the
# standard error the program shares.  That line is dropped, so that a test
# that wants the program silent hears the program alone.
exec 2> >(grep --line-buffered -v '^qemu: uncaught target signal' >&2)

# In the new namespaces: mount, register, then chroot into the root and the
# caller's folder.  Arguments: ROOT FOLDER SHARES I386 COUNT ENVIRONMENT...
# PROGRAM...
# shellcheck disable=SC2016
exec unshare --user --map-root-user --mount bash -c '
  set -e
  root=$1 folder=$2 shares=$3 i386=$4 count=$5
  shift 5
  mount --rbind /proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount --rbind /tmp "$root/tmp"
  mount -t binfmt_misc binfmt_misc "$root/mnt"
  printf "%s" "$i386" >"$root/mnt/register"
  IFS=: read -r -a list <<<"$shares"
  for share in "${list[@]}"; do
    [ -n "$share" ] || continue
    share=$(realpath "$share")
    case $share/ in /tmp/*) continue ;; esac
    mkdir -p "$root$share"
    mount --rbind "$share" "$root$share"
  done
  environment=("${@:1:$count}")
  shift "$count"
  exec chroot "$root" /usr/bin/env -i "${environment[@]}" \
    /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$folder" "$@"
' wine.sh "$root" "$PWD" "${QUORVANE_WINE_SHARE:-}" "$i386" "${#environment[@]}" \
  "${environment[@]}" "${program[@]}" "$@"
