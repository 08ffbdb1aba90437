#!/usr/bin/env bash
# The conformance program's resource_languages (resource_language_cases.h)
# for a user of LANGUAGE (a Windows locale name: de-AT): it must see that
# language as the user's, and its checks pass.
#   language_test.sh LANGUAGE native QUORVANE_MACHINE MACHINE CONFORMANCE DATA
#     natively, on a machine of that language made afresh in MACHINE
#   language_test.sh LANGUAGE wine RUN_SH PREFIX CONFORMANCE_EXE DATA
#     the Windows program under Wine (tests/wine/run.sh PREFIX ...), with LANG
#     and LC_ALL set to the locale (de_AT.UTF-8), whence Wine takes the user's
#     language; no such locale need be installed on the host.
set -uo pipefail
language=$1 mode=$2
shift 2
source "$(dirname "$0")/../testing/checks.sh"

status=0
case $mode in
  native)
    tool=$1 machine=$2 conformance=$3 data=$4
    "$tool" init --language "$language" --force "$machine" >/dev/null || exit 1
    out=$(QUORVANE_MACHINE=$machine "$conformance" "$data" resource_languages) || status=$?
    ;;
  wine)
    run=$1 prefix=$2 conformance=$3 data=$4
    locale=${language//-/_}.UTF-8
    # The shells on the way warn that the host lacks the locale: not the
    # program's output, and no failure.
    out=$(LANG=$locale LC_ALL=$locale bash "$run" "$prefix" "$conformance" "$data" \
      resource_languages 2> >(grep -v 'setlocale: LC_ALL: cannot change locale' >&2)) ||
      status=$?
    out=$(tr -d '\r' <<<"$out")
    ;;
  *)
    echo "language_test.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
echo "$out"
check "the program sees $language as the user's language" \
  "$(grep -x "resource_languages: the user's language is .*" <<<"$out")" \
  "resource_languages: the user's language is $language"
check "resource_languages passes" \
  "$(grep -x 'resource_languages: \(ok\|FAILED\)' <<<"$out")" "resource_languages: ok"
check "exit status" "$status" 0
finish
