#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages. Safe to run again.
set -euo pipefail
packages=(
  cmake g++ make clang libclang-rt-14-dev googletest libssl-dev openssl libcurl4-openssl-dev
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64
  xvfb xdotool xclip imagemagick
  iproute2 nftables dnsmasq-base mtr-tiny iptables libnetfilter-queue-dev libmnl-dev
  python3 util-linux procps
  dpkg-dev lintian mandoc man-db python3-jsonschema
  pkg-config libboost-dev nlohmann-json3-dev libvalijson-dev libsqlite3-dev libpq-dev
  postgresql-15 chromium chromium-driver python3-selenium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
