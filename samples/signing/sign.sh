#!/usr/bin/env bash
# sign.sh: signs Windows files (game_gdf.dll, quorvane.exe, the game's own
# programs, an installer) with Authenticode from Linux, with osslsigncode,
# and verifies each signature before the file is replaced.
#
#   sign.sh (--pkcs12 FILE.p12 | --cert CERT.pem --key KEY.pem) [--pass-file FILE]
#           [--ca CA.pem] [--timestamp URL] [--name TEXT] [--url URL] FILE...
#
#   --pkcs12 FILE     the key and its certificate chain in one PKCS #12 file
#   --pass-file FILE  the password of the PKCS #12 file (or of an encrypted
#                     key), on the file's first line
#   --cert, --key     the certificate (with its chain) and the private key, as PEM
#   --ca CA.pem       the root to verify against (default: the system's roots,
#                     as for a certificate bought from a public authority)
#   --timestamp URL   a time-stamping server (Authenticode time stamp, which
#                     every Windows from XP on reads): the signature then
#                     outlives the certificate's expiry
#   --name, --url     the program name and web address Windows' consent
#                     prompt and file properties show
#
# Each FILE is signed (SHA-256) into a temporary folder beside it, the signed
# copy is verified, and only then renamed over FILE: an interrupted or failed
# run leaves every FILE as it was.  A FILE that is already signed is refused (its
# old signature would be replaced without a word).  Exit status 0 when every
# file was signed and verified, 1 when one was not (the files before it stay
# signed), 2 for wrong arguments.
set -uo pipefail

usage() {
  echo "usage: sign.sh (--pkcs12 FILE.p12 | --cert CERT.pem --key KEY.pem) [--pass-file FILE]" >&2
  echo "               [--ca CA.pem] [--timestamp URL] [--name TEXT] [--url URL] FILE..." >&2
  exit 2
}
die() {
  echo "sign.sh: $*" >&2
  exit 2
}

pkcs12="" pass_file="" cert="" key="" ca="" timestamp="" name="" url=""
files=()
while (($#)); do
  case $1 in
    --pkcs12 | --pass-file | --cert | --key | --ca | --timestamp | --name | --url)
      (($# >= 2)) || die "$1 needs a value"
      value=$2
      case $1 in
        --pkcs12) pkcs12=$value ;;
        --pass-file) pass_file=$value ;;
        --cert) cert=$value ;;
        --key) key=$value ;;
        --ca) ca=$value ;;
        --timestamp) timestamp=$value ;;
        --name) name=$value ;;
        --url) url=$value ;;
      esac
      shift 2
      ;;
    -h | --help) usage ;;
    --) shift; files+=("$@"); break ;;
    -*) die "unknown option $1" ;;
    *) files+=("$1"); shift ;;
  esac
done

command -v osslsigncode >/dev/null || die "osslsigncode is not installed (Debian: apt-get install osslsigncode)"
((${#files[@]})) || usage
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || die "give --pkcs12 or --cert and --key, not both"
  credentials=(-pkcs12 "$pkcs12")
elif [ -n "$cert" ] && [ -n "$key" ]; then
  credentials=(-certs "$cert" -key "$key")
else
  die "give --pkcs12 FILE, or --cert CERT.pem and --key KEY.pem"
fi
[ -n "$pass_file" ] && credentials+=(-readpass "$pass_file")
for input in "$pkcs12" "$pass_file" "$cert" "$key" "$ca"; do
  [ -z "$input" ] || [ -r "$input" ] || die "cannot read $input"
done

options=(-h sha256)
[ -n "$name" ] && options+=(-n "$name")
[ -n "$url" ] && options+=(-i "$url")
[ -n "$timestamp" ] && options+=(-t "$timestamp")
verify_options=()
[ -n "$ca" ] && verify_options+=(-CAfile "$ca")

# Each file is signed into a folder of its own beside it (osslsigncode
# writes no file that exists), on the same file system, so that the rename
# over the file is one step.
work=""
trap '[ -n "$work" ] && rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# sign_one FILE: 0 when FILE is now signed and its signature verified.
sign_one() {
  local file=$1 signed log
  if [ ! -f "$file" ] || [ ! -r "$file" ] || [ ! -w "$file" ]; then
    echo "sign.sh: $file: not a file that can be read and written" >&2
    return 1
  fi
  work=$(mktemp -d "$(dirname -- "$file")/.sign.XXXXXX") || return 1
  if osslsigncode extract-signature -in "$file" -out "$work/signature" >/dev/null 2>&1; then
    echo "sign.sh: $file: already signed; sign the unsigned file" \
      "(osslsigncode remove-signature makes one)" >&2
    return 1
  fi
  signed=$work/$(basename -- "$file")
  if ! log=$(osslsigncode sign "${credentials[@]}" "${options[@]}" -in "$file" -out "$signed" \
    2>&1 </dev/null); then
    echo "sign.sh: $file: not signed:" >&2
    echo "$log" >&2
    return 1
  fi
  if ! log=$(osslsigncode verify "${verify_options[@]}" -in "$signed" 2>&1); then
    echo "sign.sh: $file: signed, but the signature does not verify (the file is left as it was):" >&2
    grep -iE 'error|fail|verif' <<<"$log" | head -n 20 >&2
    return 1
  fi
  chmod --reference="$file" "$signed" && mv -f -- "$signed" "$file" || return 1
  rm -rf "$work"
  work=""
  echo "signed: $file"
}

for file in "${files[@]}"; do
  sign_one "$file" || exit 1
done
