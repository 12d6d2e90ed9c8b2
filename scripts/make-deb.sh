#!/usr/bin/env bash
# Builds the Debian package of the command: build/velqor-diag_VERSION_ARCH.deb with the program, its
# manual page and the schema of its JSON, and the report collector (velqor-collect, its manual page and
# its systemd unit, which runs it as the system user velqor-collect that the package makes), from the
# native build (made here when it is missing). The package sets no setuid bit and no file capability:
# the ping socket is the supported way to probe.
# Usage: scripts/make-deb.sh   (prints the package's path)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/native
[ -f "$build/CMakeCache.txt" ] || cmake --preset native >/dev/null
cmake --build "$build" -j"$(nproc)" --target velqor-diag velqor-collect >/dev/null
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
stage=build/deb
root=$stage/velqor-diag
rm -rf "$stage"
mkdir -p "$root"
DESTDIR=$PWD/$root cmake --install "$build" --prefix /usr --strip >/dev/null
docs=$root/usr/share/doc/velqor-diag
gzip -9n "$root/usr/share/man/man1/velqor-diag.1" "$root/usr/share/man/man1/velqor-collect.1"
cat >"$docs/copyright" <<COPY
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: velqor-diag
Source: the Velqor Path Diagnostic Tool's repository

Files: *
Copyright: 2026 the Velqor Path Diagnostic Tool's developers
License: proprietary
 All rights reserved by the operator that builds and distributes this package.
COPY
printf 'velqor-diag (%s) unstable; urgency=medium\n\n  * Built from the repository.\n\n -- Velqor Tools <tools@example.net>  %s\n' \
  "$version" "$(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")" \
  | gzip -9n >"$docs/changelog.gz"
# The shared libraries the program links, as dpkg names their packages.
mkdir -p "$stage/shlibs/debian"
printf 'Source: velqor-diag\n\nPackage: velqor-diag\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$PWD/../velqor-diag/usr/bin/velqor-diag" \
  "$PWD/../velqor-diag/usr/bin/velqor-collect" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: velqor-diag
Version: $version
Architecture: $arch
Maintainer: Velqor Tools <tools@example.net>
Depends: $depends
Section: net
Priority: optional
Installed-Size: $(du -sk "$root/usr" | cut -f1)
Description: diagnose the network path to a host, hop by hop
 velqor-diag probes the path to a host with ICMP echo requests of rising
 TTL, names the network that owns every hop, and says where packet loss or
 added latency begins: the client side, the ISP, the operator's own network,
 a transit network or the destination. It prints the hop table and a plain
 text assessment, or one JSON document, and can post the report to Telegram.
 .
 velqor-collect keeps the reports the programs post (in SQLite, or in
 PostgreSQL for several collectors) and serves a page and a JSON API of
 where packet loss begins across customers.
CONTROL
# The collector's service runs as a system user of its own; the unit stops with the package.
cat >"$root/DEBIAN/postinst" <<'SCRIPT'
#!/bin/sh
set -e
if [ "$1" = configure ] && ! getent passwd velqor-collect >/dev/null; then
  useradd --system --user-group --home-dir /var/lib/velqor-collect --no-create-home \
    --shell /usr/sbin/nologin --comment "Velqor path report collector" velqor-collect
fi
if [ -d /run/systemd/system ]; then
  systemctl daemon-reload >/dev/null || true
fi
SCRIPT
cat >"$root/DEBIAN/prerm" <<'SCRIPT'
#!/bin/sh
set -e
if [ -d /run/systemd/system ] && [ "$1" = remove ]; then
  deb-systemd-invoke stop velqor-collect.service >/dev/null || true
fi
SCRIPT
chmod 0755 "$root/DEBIAN/postinst" "$root/DEBIAN/prerm"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
deb=build/velqor-diag_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
