#!/usr/bin/env bash
# The Windows build under Wine, headless, in a private prefix inside the build folder:
#   1. regsvr32 registers DvFeed.ax; the runner finds its class key and filter-mapper entry;
#   2. every plug-in of the plug-in folder: property list, resources, descriptive selectors;
#   3. DvFeed streams into Wine's own null renderers;
#   4. the recording stand-ins are registered under the platform's encoder, multiplexer and
#      file writer classes, and a whole compile request runs against them;
#   5. regsvr32 /u unregisters DvFeed.ax; the runner finds nothing left.
# Usage: run_wine_stage.sh WINDOWS_BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
stage=$build/wine-stage
frames=${DV_WINE_FRAMES:-45}  # three turns of the 15-frame sound pattern at 32 kHz

rm -rf "$stage"
mkdir -p "$stage"
export WINEPREFIX=$stage/prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers
unset DISPLAY WAYLAND_DISPLAY              # console programs only

# Wine's own path for a file of this machine: drive Z: is the root folder.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
plugins=$(winpath "$build/plugins")
runner="$build/bin/dvwine_runner.exe"
standins=$(winpath "$build/bin/dvwine_standins.dll")
feed="$plugins\\DvFeed.ax"

cleanup() { wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

step() {  # step NAME COMMAND...: runs one step with a time limit, names it and its time
    local name=$1; shift
    local began=$SECONDS
    echo "-- $name"
    if ! timeout 300 "$@"; then
        echo "wine stage: $name failed" >&2
        exit 1
    fi
    echo "   ($((SECONDS - began)) s)"
}

began=$SECONDS
step "prefix" wineboot -i
step "register DvFeed.ax" wine regsvr32 /s "$feed"
step "registration" wine "$runner" registered "$feed"
step "plug-ins" wine "$runner" plugins "$plugins"
step "DvFeed in Wine's graph" wine "$runner" feed "$frames"
step "register the stand-ins" wine regsvr32 /s "$standins"
step "compile request" wine "$runner" compile "$plugins" "$(winpath "$stage/export.avi")" "$frames"
step "unregister DvFeed.ax" wine regsvr32 /u /s "$feed"
step "unregistration" wine "$runner" unregistered
echo "wine stage: passed in $((SECONDS - began)) s"
