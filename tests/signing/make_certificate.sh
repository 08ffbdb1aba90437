#!/usr/bin/env bash
# make_certificate.sh DIR: a throwaway code-signing certificate for the
# signing tests, made with openssl in DIR, valid for two days:
#   ca.pem                  a root of its own (trusted by nothing but the tests' -CAfile)
#   signer.pem, signer.key  the code-signing certificate (extendedKeyUsage codeSigning),
#                           issued by that root, and its key
#   signer.p12, pass.txt    the same key and certificates as PKCS #12, and its password
# For tests only: a real game is signed with a certificate from a public authority.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Quorvane Test Root (throwaway)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
  -subj "/CN=Lantern Works (throwaway test signer)" 2>/dev/null
printf '%s\n' 'basicConstraints=CA:FALSE' 'keyUsage=critical,digitalSignature' \
  'extendedKeyUsage=codeSigning' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile signer.ext -out signer.pem 2>/dev/null
echo "throwaway-$$" >pass.txt
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
  -passout file:pass.txt
