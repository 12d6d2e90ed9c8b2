#!/usr/bin/env bash
# Writes the version.txt of one release: the version, the SHA-256 of the build, and the ECDSA P-256
# signature over both that builds made with ZELK_UPDATE_PUBKEY require (raw r||s, 128 hex digits).
#
#   scripts/sign-update.sh PRIVATE_KEY.pem VERSION EXE > version.txt
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 PRIVATE_KEY.pem VERSION EXE > version.txt" >&2
  exit 2
fi
key=$1 version=$2 exe=$3
case "$version" in
  "" | *[[:space:]]*)
    echo "$0: the version must be one word, such as 1.8.0" >&2
    exit 2
    ;;
esac
hash=$(openssl dgst -sha256 -r "$exe" | cut -d' ' -f1)
# The signed text: "velqor-update", the version as written in the file, the hash in lower case.
parsed=$(printf 'velqor-update\n%s\n%s\n' "$version" "$hash" | openssl dgst -sha256 -sign "$key" |
  openssl asn1parse -inform DER)
# The DER signature holds r and s as two INTEGERs; each becomes 64 hex digits.
raw=""
while read -r n; do
  n=$(printf '%s' "$n" | sed 's/^0*//' | tr 'a-f' 'A-F')
  while [ ${#n} -lt 64 ]; do n="0$n"; done
  if [ ${#n} -ne 64 ]; then
    echo "$0: $key is not an ECDSA P-256 private key" >&2
    exit 1
  fi
  raw="$raw$n"
done < <(printf '%s\n' "$parsed" | awk -F: '/INTEGER/ {print $NF}')
if [ ${#raw} -ne 128 ]; then
  echo "$0: could not sign with $key" >&2
  exit 1
fi
printf '%s\n%s\n%s\n' "$version" "$hash" "$(printf '%s' "$raw" | tr 'A-F' 'a-f')"
