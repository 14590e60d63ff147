#!/usr/bin/env bash
# CPU time of DvFeed's streams while the host renders nothing (a paused graph, no delivery),
# next to one thread spinning on a flag for the same time.
#   bench/feed_idle.sh [BUILD_DIR] [SECONDS]       # default build, 3 s per measure
# BUILD_DIR is a build of the project (bench/ builds the feed_idle program).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-3}

program="$build/bin/feed_idle"
[ -x "$program" ] && [ -f "$build/plugins/DvFeed.ax" ] ||
  { echo "feed_idle: $build lacks bin/feed_idle or plugins/DvFeed.ax (build it first)" >&2; exit 1; }
"$program" "$build/plugins" "$seconds"
