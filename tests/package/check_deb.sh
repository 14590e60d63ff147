#!/usr/bin/env bash
# The Debian package on this machine, as a user gets it: built by CPack from a Linux build,
# installed with apt-get (which fetches what it depends on), dvhost demo run from the PATH with a
# fresh registry, its manual page read with man, then the package removed and purged; nothing of
# it may be left. Needs root; refuses to touch a dvsuite the machine already has.
# Usage: check_deb.sh LINUX_BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 LINUX_BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "check_deb: installing a package needs root" >&2; exit 1; }
if dpkg-query -W -f='${Status}' dvsuite 2>/dev/null | grep -q installed; then
    echo "check_deb: dvsuite is installed already; not replacing it" >&2
    exit 1
fi

(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { (cd "$build" && cpack -G DEB); exit 1; }
deb=$(ls "$build"/dvsuite_*_i386.deb)
echo "-- $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends

scratch=$(mktemp -d)
removed=0
cleanup() {
    [ "$removed" -eq 1 ] || apt-get purge -y -q dvsuite >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb" >"$scratch/apt-install.log" 2>&1 || { cat "$scratch/apt-install.log"; exit 1; }
# The package's own files, to find none of them after the purge.
dpkg-query -L dvsuite | while read -r path; do [ -d "$path" ] || echo "$path"; done >"$scratch/files"

echo "-- dvhost demo from the PATH"
[ "$(command -v dvhost)" = /usr/bin/dvhost ] || { echo "dvhost is not /usr/bin/dvhost on the PATH" >&2; exit 1; }
(cd "$scratch" && env -u XDG_DATA_HOME DV_REGISTRY="$scratch/registry" HOME="$scratch" \
    timeout 600 dvhost demo --quiet --out "$scratch/demo.avi") >"$scratch/demo.log" 2>&1 \
    || { cat "$scratch/demo.log"; echo "dvhost demo failed" >&2; exit 1; }
grep -q "result    OK" "$scratch/demo.log" || { cat "$scratch/demo.log"; exit 1; }
grep "device\|import " "$scratch/demo.log" | sed 's/^/   /'

echo "-- man dvhost"
# A container image may leave manual pages out of every package (dpkg's path-exclude); then
# the page is read from the package itself.
page=/usr/share/man/man1/dvhost.1.gz
if [ -f "$page" ]; then
    MANPAGER=cat MANWIDTH=80 man dvhost >"$scratch/man.txt" 2>/dev/null
else
    echo "   (this machine's dpkg leaves manual pages out; reading the package's)"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$page" | gunzip | MANWIDTH=80 man -l -P cat - >"$scratch/man.txt"
fi
for command in inspect register unregister export import device demo; do
    grep -q "dvhost $command" "$scratch/man.txt" || { echo "man dvhost does not show '$command'" >&2; exit 1; }
done
echo "   every command shown"

echo "-- remove and purge"
apt-get remove -y -q dvsuite >/dev/null
dpkg --purge dvsuite >/dev/null 2>&1  # nothing is left to purge after apt-get remove when there are no conffiles
removed=1
left=0
while read -r path; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || { echo "left behind: $path" >&2; left=1; }
done <"$scratch/files"
[ ! -e /usr/lib/dvsuite ] || { echo "left behind: /usr/lib/dvsuite" >&2; left=1; }
[ "$left" -eq 0 ] || exit 1
echo "check_deb: the package installs, runs and leaves nothing behind"
