#!/usr/bin/env bash
# Installs what a fresh Debian machine needs to build and test the suite.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

# wine32 runs the Windows build in CI (a 32-bit prefix; wine itself is the launcher). The prefix
# is made headless; xvfb (with xauth for xvfb-run) gives the one step that needs windows a
# virtual display. nsis builds the Windows installer; dpkg-dev (dpkg-shlibdeps) finds the Debian
# package's dependencies; man-db reads its manual page back.
I386_PKGS=(libavcodec-dev:i386 libavformat-dev:i386 libswscale-dev:i386 libavutil-dev:i386
           libswresample-dev:i386
           libgtest-dev:i386 libgmock-dev:i386 wine32:i386)
# 64-bit GoogleTest and FFmpeg for the ThreadSanitizer build, which exists only for 64-bit targets.
HOST_PKGS=(libgtest-dev libgmock-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
           g++-multilib cmake make pkg-config g++-mingw-w64-i686 ffmpeg dvgrab file hyperfine time wine
           xvfb xauth nsis dpkg-dev man-db
           clang libclang-rt-14-dev)  # libFuzzer, its i386 runtime included

missing=()
for p in "${I386_PKGS[@]}" "${HOST_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run as root: sudo bash setup.sh" >&2
  echo "setup: (it runs: dpkg --add-architecture i386 && apt-get update && apt-get install -y ${missing[*]})" >&2
  exit 1
fi

dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
