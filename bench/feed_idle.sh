#!/usr/bin/env bash
# CPU time of DvFeed's streams while the host renders nothing (a paused graph, no delivery),
# next to one thread spinning on a flag for the same time.
#   bench/feed_idle.sh [BUILD_DIR] [SECONDS]       # default build, 3 s per measure
# BUILD_DIR must hold a built DvFeed.ax (plugins/), libdvplatform.so (lib/) and libdvbase.a.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-3}

platform="$build/lib/libdvplatform.so"
base=$(find "$build" -name libdvbase.a -print -quit)
[ -f "$platform" ] && [ -n "$base" ] && [ -f "$build/plugins/DvFeed.ax" ] ||
  { echo "feed_idle: $build lacks libdvplatform.so, libdvbase.a or plugins/DvFeed.ax" >&2; exit 1; }
arch=-m32
file -L "$platform" | grep -q 'ELF 64-bit' && arch=

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ $arch -std=c++17 -O2 -Wall -Wextra -I "$root/baseclasses" -I "$root/platform/include" -I "$root" \
    "$here/feed_idle.cpp" "$base" -L "$build/lib" -ldvplatform -Wl,-rpath,"$build/lib" -lpthread \
    -o "$work/feed_idle"
"$work/feed_idle" "$build/plugins" "$seconds"
