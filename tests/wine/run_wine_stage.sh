#!/usr/bin/env bash
# The Windows build under Wine, headless, in a private prefix inside the build folder:
#   1. regsvr32 registers DvFeed.ax; the runner finds its class key, its filter-mapper entry
#      (merit and pins as the mapper matches them) and its version resource;
#   2. every plug-in of the plug-in folder: property list, resources, descriptive selectors;
#      DvImport opens and describes DV AVI files from the peers (ffmpeg, dvgrab) through Wine's
#      AVIFile library and refuses the others; DvDevice posts its transport messages to Wine's
#      windows (under a virtual X server: Wine creates no window without a display);
#   3. DvFeed streams into Wine's own null renderers;
#   4. the recording stand-ins are registered under the platform's encoder, multiplexer and
#      file writer classes, and a whole compile request runs against them;
#   5. regsvr32 /u unregisters DvFeed.ax; the runner finds nothing left;
#   6. the installer, silent, into a new folder of the prefix: the files byte for byte the
#      build's, DvFeed registered to the installed file, the installed plug-ins answering, the
#      uninstall entry; its silent uninstaller leaves no file, key or entry behind;
#   7. each module loaded and freed 1,000 times in one process keeps no handle and no memory;
#      a server module's entry routine runs once per attach and detach.
# Usage: run_wine_stage.sh WINDOWS_BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
stage=$build/wine-stage
frames=${DV_WINE_FRAMES:-45}  # three turns of the 15-frame sound pattern at 32 kHz

rm -rf "$stage"
mkdir -p "$stage"
export WINEPREFIX=$stage/prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv="  # no Mono or Gecko installers; no sound card
unset DISPLAY WAYLAND_DISPLAY              # console programs only

# Wine's own path for a file of this machine: drive Z: is the root folder.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
plugins=$(winpath "$build/plugins")
runner="$build/bin/dvwine_runner.exe"
standins=$(winpath "$build/bin/dvwine_standins.dll")
feed="$plugins\\DvFeed.ax"

cleanup() { wineserver -k >/dev/null 2>&1 || true; }
stop_wine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w; }
trap cleanup EXIT

step() {  # step NAME COMMAND...: runs one step with a time limit, names it and its time
    local name=$1; shift
    local began=$SECONDS
    echo "-- $name"
    local run=(timeout 300)
    declare -F "$1" >/dev/null && run=()  # a function of this script: its commands are bounded
    if ! "${run[@]}" "$@"; then
        echo "wine stage: $name failed" >&2
        exit 1
    fi
    echo "   ($((SECONDS - began)) s)"
}

# The importer's files: the peers' DV AVI files (ffmpeg's, dvgrab's) and the ones it must
# refuse, from the generator the Linux tests use.
make_media() {  # make_media FOLDER
    bash "$here/../support/make_peer_media.sh" "$1"
}

began=$SECONDS
step "media for the importer" make_media "$stage/media"
step "prefix" wineboot -i
step "register DvFeed.ax" wine regsvr32 /s "$feed"
step "registration" wine "$runner" registered "$feed"
step "plug-ins" wine "$runner" plugins "$plugins"
# Wine hands the files to GStreamer, which prints its complaints on standard error: kept in a
# log, shown when the step fails.
importer_files() {
    local log=$stage/import.stderr
    timeout 300 wine "$runner" import "$plugins" "$(winpath "$stage/media")" 2>"$log" \
        || { tail -n 40 "$log" >&2; return 1; }
}
step "DvImport on the peers' files" importer_files
step "DvFeed in Wine's graph" wine "$runner" feed "$frames"
step "register the stand-ins" wine regsvr32 /s "$standins"
step "compile request" wine "$runner" compile "$plugins" "$(winpath "$stage/export.avi")" "$frames"
step "unregister DvFeed.ax" wine regsvr32 /u /s "$feed"
step "unregistration" wine "$runner" unregistered
# The installer and its uninstaller, silent, as an administrator runs them.
installer=$build/installer/dvsuite-$(sed -n 's/^#define DV_SUITE_VERSION_TEXT "\(.*\)"/\1/p' \
    "$(dirname "$0")/../../common/suite_version.h")-setup.exe
install_win='C:\Host\Plug-ins'
install_dir=$WINEPREFIX/drive_c/Host/Plug-ins
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\DvSuite'
installed_files="DvCompile.prm DvImport.prm DvDevice.prm DvFeed.ax"
install_suite() {
    [ -f "$installer" ] || { echo "no installer $installer" >&2; return 1; }
    [ ! -e "$install_dir" ] || { echo "$install_dir exists before the installation" >&2; return 1; }
    timeout 300 wine "$installer" /S "/D=$install_win" || { echo "the installer failed" >&2; return 1; }
    wineserver -w
    local f
    for f in $installed_files; do
        cmp "$build/plugins/$f" "$install_dir/$f" || { echo "$f differs from the build's" >&2; return 1; }
    done
    [ -f "$install_dir/Uninstall DV plug-ins.exe" ] || { echo "no uninstaller" >&2; return 1; }
    [ "$(ls "$install_dir" | wc -l)" -eq 5 ] || { ls "$install_dir" >&2; echo "other files installed" >&2; return 1; }
    wine reg query "$uninstall_key" /v UninstallString | grep -qF 'C:\Host\Plug-ins\Uninstall DV plug-ins.exe' \
        || { echo "no uninstall entry naming the uninstaller" >&2; return 1; }
}
uninstall_suite() {
    timeout 300 wine "$install_dir/Uninstall DV plug-ins.exe" /S || { echo "the uninstaller failed" >&2; return 1; }
    wineserver -w  # the uninstaller runs on from a copy of itself and ends later
    [ ! -e "$WINEPREFIX/drive_c/Host" ] || { ls -laR "$WINEPREFIX/drive_c/Host" >&2; echo "the installation's folders are left" >&2; return 1; }
    if wine reg query "$uninstall_key" >/dev/null 2>&1; then
        echo "the uninstall entry is left" >&2
        return 1
    fi
}
step "install silently" install_suite
step "DvFeed registered to the installed file" wine "$runner" registered "$install_win\\DvFeed.ax"
step "the installed plug-ins" wine "$runner" plugins "$install_win"
step "uninstall silently" uninstall_suite
step "nothing of the installation left" wine "$runner" unregistered
# A folder the host already has keeps what was there before and after.
install_beside_host_files() {
    local dir=$WINEPREFIX/drive_c/Editor/Plug-ins
    mkdir -p "$dir"
    echo "the host's own" >"$dir/Host.txt"
    timeout 300 wine "$installer" /S '/D=C:\Editor\Plug-ins' || { echo "the installer failed" >&2; return 1; }
    wineserver -w
    [ "$(ls "$dir" | wc -l)" -eq 6 ] || { ls "$dir" >&2; echo "not the installation beside the host's file" >&2; return 1; }
    timeout 300 wine "$dir/Uninstall DV plug-ins.exe" /S || { echo "the uninstaller failed" >&2; return 1; }
    wineserver -w
    [ "$(ls "$dir")" = Host.txt ] && [ "$(cat "$dir/Host.txt")" = "the host's own" ] \
        || { ls -la "$dir" >&2; echo "the host's folder is not as it was" >&2; return 1; }
    rm -r "$WINEPREFIX/drive_c/Editor"
}
step "install into the host's own folder and uninstall" install_beside_host_files
# A DvFeed.ax that cannot register: the installation fails and leaves nothing.
refused_installation() {
    local status=0
    timeout 300 wine "$build/bin/dvsuite-unregistrable-setup.exe" /S '/D=C:\Refused\Plug-ins' || status=$?
    wineserver -w
    [ "$status" -ne 0 ] || { echo "the installation reported success" >&2; return 1; }
    [ ! -e "$WINEPREFIX/drive_c/Refused" ] || { ls -laR "$WINEPREFIX/drive_c/Refused" >&2; echo "files are left" >&2; return 1; }
    if wine reg query "$uninstall_key" >/dev/null 2>&1; then
        echo "an uninstall entry is left" >&2
        return 1
    fi
}
step "a registration that fails leaves nothing" refused_installation
modules=()
for m in DvFeed.ax DvCompile.prm DvImport.prm DvDevice.prm; do modules+=("$plugins\\$m"); done
step "1,000 loads and unloads of each module" wine "$runner" cycles 1000 "${modules[@]}"
step "the entry routine runs once" wine "$runner" entry "$(winpath "$build/bin/dventry_probe.dll")"
# Wine's desktop process takes its display when it starts: a fresh session under the X server,
# ended before the server goes.
device_messages() {
    stop_wine
    xvfb-run -a bash -c 'wine "$1" transport "$2"; status=$?; wineserver -k; wineserver -w; exit $status' \
        _ "$runner" "$plugins"
}
step "DvDevice's messages to Wine's windows" device_messages
echo "wine stage: passed in $((SECONDS - began)) s"
