#!/usr/bin/env bash
# Builds the Debian packages the way Debian does (dpkg-buildpackage from a copy of the work tree,
# into build-deb/), checks them with lintian, desktop-file-validate and appstreamcli, checks
# that the headless package needs no Qt, then installs, uses, removes and purges them inside a
# container booting a real systemd (package_box.sh). The container part is skipped, with one
# line, where containers cannot run; the checks before it still count.
#
#   tests/system/package.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-deb"
jobs=${JOBS:-$(nproc)}
box="$root/../shared/tools/systemd-box"
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

echo "== build the packages"
rm -rf "$out"
mkdir -p "$out/src"
# The tree as git sees it (tracked files and new ones not ignored): no build folder goes in.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$out/src"
started=$SECONDS
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1); then
  tail -n 40 "$out/build.log"
  echo "FAIL: dpkg-buildpackage (the whole log is in $out/build.log)"
  exit 1
fi
echo "built in $((SECONDS - started)) s:"
(cd "$out" && ls -1 ./*.deb)

echo "== lintian"
lintian --fail-on error --display-info "$out"/*.changes || fail "lintian reports errors"

echo "== the installed files"
mkdir -p "$out/root"
for deb in "$out"/*.deb; do dpkg-deb -x "$deb" "$out/root"; done
desktop-file-validate "$out"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$out"/root/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$out/root/usr/share/icons/hicolor/${size}x${size}/apps/com.velmora.Tollkeeper.png"
  python3 - "$icon" "$size" <<'PY' || fail "no ${size}x${size} icon"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
sys.exit(head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (size, size))
PY
done
depends=$(dpkg-deb -f "$out"/tollkeeper_*.deb Depends)
echo "tollkeeper depends on: $depends"
case "$depends" in *qt*|*Qt*) fail "the headless package depends on Qt" ;; esac
dpkg-deb -f "$out"/tollkeeper-desktop_*.deb Depends | grep -q libqt6widgets6 ||
  fail "the desktop package does not depend on Qt Widgets"

echo "== install, use, remove and purge in a container"
if [ ! -x "$box" ]; then
  echo "SKIP: no systemd-box tool at $box: the packages were not installed"
elif [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: booting a systemd container needs root: the packages were not installed"
else
  "$box" --timeout 600 -- tests/system/package_box.sh build-deb
  rc=$?
  if [ "$rc" -eq 77 ]; then
    echo "SKIP: containers cannot run on this machine: the packages were not installed"
  elif [ "$rc" -ne 0 ]; then
    fail "the packages in the container (exit status $rc)"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages: every check passed"
