#!/usr/bin/env bash
# A movie converted to DV AVI by `dvhost export --from` next to ffmpeg's own conversion of the
# same movie, both in one run: movies this script makes with ffmpeg (H.264 + AAC), fitted into
# 720 x 480 with their shape kept, NTSC DV video, 32 kHz stereo PCM.
#
#   bench/from_vs_ffmpeg.sh [PATH/TO/dvhost] [MOVIE...]   (default: build/bin/dvhost, all movies)
#
# MOVIE: hd30 (1920x1080 at 30000/1001), hd24 (1920x1080 at 24), pal (720x576 4:3 at 25),
# sd (640x480 at 30000/1001). DV_BENCH_SECONDS sets their length (default 60),
# DV_BENCH_RUNS the timed runs (default 5). The two commands run alternately, run after run, and
# the medians of wall time, CPU time (user + system, all threads) and peak resident memory
# are compared: below 1 means dvhost is the lighter. Before timing, both outputs must hold the
# frames the movie lasts. The pictures are compared with one reference, the movie fitted by
# ffmpeg alone in YUV: the PSNR of luma for dvhost's file, ffmpeg's direct conversion, and
# ffmpeg's round trip through 8-bit BGRA (what the host's frame is). Run the whole script under
# `taskset -c 0,1` for two processors.
set -euo pipefail

dvhost=${1:-build/bin/dvhost}
[[ -x "$dvhost" ]] || { echo "no dvhost at $dvhost (build it, or pass its path)" >&2; exit 2; }
for tool in ffmpeg ffprobe python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 2; }
shift || true
movies=("$@")
[[ ${#movies[@]} -gt 0 ]] || movies=(hd30 hd24 pal sd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DV_REGISTRY="$work/registry"
plugins=$(cd "$(dirname "$dvhost")/../plugins" && pwd)
"$dvhost" register "$plugins/DvFeed.ax" >/dev/null

echo "load: $(uptime)"
python3 "$(dirname "$0")/from_vs_ffmpeg.py" "$dvhost" "$work" "${DV_BENCH_SECONDS:-60}" "${DV_BENCH_RUNS:-5}" \
    "${movies[@]}"
echo "load: $(uptime)"
