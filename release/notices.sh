#!/usr/bin/env bash
# Writes the third-party notices of one release archive into FOLDER:
# THIRD-PARTY-NOTICES.txt (what of whom the programs carry, under which
# licence, what that licence asks and how the archive meets it) and
# notices/, each library's copyright file as this machine's Debian package
# has it, with the licence texts those files refer to.
#
#   notices.sh windows|linux FOLDER
#
# The Windows programs are linked statically with the MinGW-w64 runtime and
# GCC's runtime libraries; the Linux programs with the C and C++ runtimes,
# libxml2 and what it needs, and SQLite.  The notices name the very package
# versions the programs were linked from.
set -euo pipefail
kind=$1 folder=$2

# One row per library: the Debian package whose copyright file is its
# notice, the archive's name for that notice, and what it is.
case $kind in
  windows)
    programs="quorvane.exe and quorvane-user.exe (each x86 and x64), and gdfpack.exe"
    rows=(
      "mingw-w64-i686-dev|mingw-w64-runtime|MinGW-w64 runtime (the C runtime start-up, libmingwex, import libraries)"
      "gcc-mingw-w64-base|gcc-runtime|GCC runtime libraries (libgcc, libstdc++) of MinGW-w64's GCC"
    )
    ;;
  linux)
    programs="bin/gdfpack, bin/quorvane-machine and bin/quorvane"
    rows=(
      "libc6|glibc|GNU C Library (glibc)"
      "gcc-12-base|gcc-runtime|GCC runtime libraries (libgcc, libstdc++)"
      "libxml2|libxml2|libxml2"
      "libsqlite3-0|sqlite|SQLite"
      "libicu72|icu|ICU (International Components for Unicode), which libxml2 uses"
      "zlib1g|zlib|zlib, which libxml2 uses"
      "liblzma5|liblzma|liblzma (XZ Utils), which libxml2 uses"
    )
    ;;
  *)
    echo "notices.sh: windows or linux, not '$kind'" >&2
    exit 2
    ;;
esac

mkdir -p "$folder/notices"
out=$folder/THIRD-PARTY-NOTICES.txt
{
  cat <<EOF
Third-party notices
===================

Quorvane itself is under the MIT licence (LICENSE.txt).  The programs of this
archive, $programs, are each linked statically
with the libraries below, so each program contains parts of them.  For each:
the licence, what it asks of a program that contains it, and how this archive
meets that.  notices/ holds each library's copyright file as Debian, whose
packages the programs were linked from, states it in full.

EOF
  for row in "${rows[@]}"; do
    IFS='|' read -r package notice title <<<"$row"
    version=$(dpkg-query -W -f='${Version}' "$package")
    source=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$package")
    cp "/usr/share/doc/$package/copyright" "$folder/notices/$notice.txt"
    echo "$title"
    echo "  Debian package $package $version (source package $source)"
    echo "  Notice: notices/$notice.txt"
    case $notice in
      mingw-w64-runtime)
        cat <<'EOF'
  Licence: mostly the Zope Public License 2.1, with parts in the public domain
  and parts under BSD- and MIT-style licences (each named in the notice).
  Asks: a binary redistribution reproduces the copyright notices, the
  conditions and the disclaimer in its documentation.  Met: notices/ carries
  them all.
EOF
        ;;
      gcc-runtime)
        cat <<'EOF'
  Licence: GNU GPL version 3 with the GCC Runtime Library Exception 3.1 (its
  text is in the notice).
  Asks: nothing of a program compiled by GCC through an "Eligible Compilation
  Process", which may carry the runtime under terms of its own choice.  These
  programs are compiled by the unmodified GCC of Debian's packages.  The
  notice is included all the same.
EOF
        ;;
      glibc)
        cat <<'EOF'
  Licence: GNU LGPL version 2.1 or later (notices/LGPL-2.1.txt), with parts
  under other free licences named in the notice.
  Asks (section 6, a program linked with the library): a prominent notice that
  the library is used and is under the LGPL, with a copy of the licence; and a
  way for the user to relink the program with a changed library: the
  program's own source or object files, with the library's source.  Met: this
  notice and notices/LGPL-2.1.txt; the program's complete source is the
  release's quorvane-VERSION-source.tar.gz, which builds these programs
  (docs/release.md), and glibc's source is the Debian source package named
  above (apt-get source glibc=VERSION, or
  https://snapshot.debian.org/package/glibc/).
EOF
        ;;
      libxml2 | icu)
        cat <<'EOF'
  Licence: MIT-style (the notice has the exact terms).
  Asks: the copyright notice and the permission notice in all copies or
  substantial portions.  Met: notices/ carries them.
EOF
        ;;
      zlib)
        cat <<'EOF'
  Licence: the zlib licence.
  Asks: nothing of a binary (an acknowledgement in the documentation would be
  appreciated, it says); the notice may not be removed from a source
  distribution.  Met: notices/ carries it.
EOF
        ;;
      sqlite | liblzma)
        cat <<'EOF'
  Licence: the public domain.
  Asks: nothing.  The notice is included all the same.
EOF
        ;;
    esac
    echo
  done
} >"$out"

if [ "$kind" == linux ]; then
  cp /usr/share/common-licenses/LGPL-2.1 "$folder/notices/LGPL-2.1.txt"
fi
