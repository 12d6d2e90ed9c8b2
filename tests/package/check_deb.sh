#!/usr/bin/env bash
# The command as a Debian package: its manual page renders without a warning, the package builds and
# lintian finds no error in it; where this runs as root it installs, answers --version, has its manual
# page, carries no setuid bit or file capability, and goes again without a trace.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(scripts/make-deb.sh)
man=build/native/velqor-diag.1
mandoc -Tlint "$man"
[ -z "$(groff -wall -man -Tutf8 -z "$man" 2>&1)" ] || { groff -wall -man -Tutf8 -z "$man"; exit 1; }
echo "built $deb; lintian (errors fail, warnings and notes listed):"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1
if [ "$(id -u)" -ne 0 ]; then
  echo "installing the package skipped (needs root)"
  exit 0
fi
if dpkg -s velqor-diag >/dev/null 2>&1; then
  echo "velqor-diag is installed on this machine already: the install check leaves it alone"
  exit 0
fi
dpkg -i "$deb" >/dev/null
trap 'dpkg -r velqor-diag >/dev/null 2>&1 || true' EXIT
version=$(dpkg-deb -f "$deb" Version)
[ "$(velqor-diag --version)" = "velqor-diag $version" ]
man -w velqor-diag >/dev/null
[ -z "$(find /usr/bin/velqor-diag -perm /6000)" ]
if command -v getcap >/dev/null; then [ -z "$(getcap /usr/bin/velqor-diag)" ]; fi
dpkg -r velqor-diag >/dev/null
trap - EXIT
! dpkg -s velqor-diag 2>/dev/null | grep -q '^Status: install'
[ ! -e /usr/bin/velqor-diag ] && [ ! -e /usr/share/man/man1/velqor-diag.1.gz ] && [ ! -e /usr/share/doc/velqor-diag ]
echo "installed, answered --version and man -w, and removed cleanly"
