#!/usr/bin/env bash
# The command as a Debian package: its manual pages render without a warning, the package builds and
# lintian finds no error in it; where this runs as root it installs, answers --version, has its manual
# pages, carries no setuid bit or file capability, has the collector's unit and its user (who can make
# credentials in a database of its own, which root then leaves alone), keeps a report the collector did
# not take in the user's own state folder and delivers it later (installed_spool.sh), and goes again
# without a trace (the user stays, as system users do).
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(scripts/make-deb.sh)
for man in build/native/velqor-diag.1 build/native/velqor-collect.1; do
  mandoc -Tlint "$man"
  [ -z "$(groff -wall -man -Tutf8 -z "$man" 2>&1)" ] || { groff -wall -man -Tutf8 -z "$man"; exit 1; }
done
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
scratch=$(mktemp -d)
dpkg -i "$deb" >/dev/null
trap 'dpkg -r velqor-diag >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
version=$(dpkg-deb -f "$deb" Version)
[ "$(velqor-diag --version)" = "velqor-diag $version" ]
[ "$(velqor-collect --version)" = "velqor-collect $version" ]
man -w velqor-diag >/dev/null
man -w velqor-collect >/dev/null
unit=/usr/lib/systemd/system/velqor-collect.service
[ -f "$unit" ]
if command -v systemd-analyze >/dev/null; then systemd-analyze verify "$unit"; fi
for p in /usr/bin/velqor-diag /usr/bin/velqor-collect; do
  [ -z "$(find "$p" -perm /6000)" ]
  if command -v getcap >/dev/null; then [ -z "$(getcap "$p")" ]; fi
done
# The service's user makes a credential in its own database; root is sent to that user instead of
# leaving files the service could not write.
getent passwd velqor-collect >/dev/null
chown velqor-collect: "$scratch"
runuser -u velqor-collect -- velqor-collect --db "$scratch/reports.db" token add desk-app 2>/dev/null | grep -qE '^[0-9a-f]{64}$'
[ "$(stat -c %U "$scratch/reports.db")" = velqor-collect ]
! velqor-collect --db "$scratch/reports.db" token list 2>/dev/null
# The installed command keeps an undelivered report in the user's own state folder and sends it later.
tests/package/installed_spool.sh build/native/velqor-collect
dpkg -r velqor-diag >/dev/null
trap 'rm -rf "$scratch"' EXIT
! dpkg -s velqor-diag 2>/dev/null | grep -q '^Status: install'
for f in /usr/bin/velqor-diag /usr/bin/velqor-collect /usr/share/man/man1/velqor-diag.1.gz \
  /usr/share/man/man1/velqor-collect.1.gz /usr/share/doc/velqor-diag "$unit"; do
  [ ! -e "$f" ]
done
echo "installed, answered --version and man -w, made a collector credential as its user, and removed cleanly"
