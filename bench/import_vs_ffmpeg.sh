#!/usr/bin/env bash
# A whole import next to ffmpeg doing the same work: every frame of a 300-frame DV AVI file
# decoded to 720 x 480 BGRA and written as raw frames, timed in one run.
#
#   bench/import_vs_ffmpeg.sh [PATH/TO/dvhost]      (default: build/bin/dvhost)
#
# dvhost goes through the importer's frame request, one request per frame (seek, decode into a
# DirectDraw surface, conversion into the host's bottom-up picture) and writes the frames top
# row first; ffmpeg decodes with its own dvvideo decoder and writes BGRA. Prints the wall-time
# and CPU-time ratios (dvhost / ffmpeg), wall time as means and medians (the median is the one
# an outlier run on a busy machine does not move): below 1 means the import is the faster.
set -euo pipefail

dvhost=${1:-build/bin/dvhost}
[[ -x "$dvhost" ]] || { echo "no dvhost at $dvhost (build it, or pass its path)" >&2; exit 2; }
for tool in ffmpeg hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
frames=300
runs=${DV_BENCH_RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in="$work/source.avi"
ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
       -frames:v "$frames" -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2 -shortest "$in"

ours="$dvhost import $in --raw $work/dvhost.bgra --quiet"
theirs="ffmpeg -v error -y -i $in -map 0:v:0 -f rawvideo -pix_fmt bgra $work/ffmpeg.bgra"

# Both must have decoded every frame, or the times compare nothing.
$ours >/dev/null
$theirs
for f in "$work/dvhost.bgra" "$work/ffmpeg.bgra"; do
    bytes=$(stat -c %s "$f")
    [[ "$bytes" == "$((frames * 720 * 480 * 4))" ]] || { echo "$f holds $bytes bytes, not $frames frames" >&2; exit 1; }
done

hyperfine -N -w 1 -r "$runs" --export-json "$work/wall.json" -n dvhost "$ours" -n ffmpeg "$theirs" >&2

# shellcheck source=bench/cpu_time.sh
. "$(dirname "$0")/cpu_time.sh"
# shellcheck disable=SC2086
cpuOurs=$(cpu $ours)
# shellcheck disable=SC2086
cpuTheirs=$(cpu $theirs)

python3 - "$work/wall.json" "$cpuOurs" "$cpuTheirs" "$frames" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["dvhost"], results["ffmpeg"]
cpu_ours, cpu_theirs, frames = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print(f"\n{frames} frames, DV AVI -> 720x480 BGRA, every frame")
print(f"  wall  dvhost {ours['mean']:.3f} s   ffmpeg {theirs['mean']:.3f} s   ratio {ours['mean'] / theirs['mean']:.2f}  (means)")
print(f"  wall  dvhost {ours['median']:.3f} s   ffmpeg {theirs['median']:.3f} s   ratio {ours['median'] / theirs['median']:.2f}  (medians)")
print(f"  cpu   dvhost {cpu_ours:.3f} s   ffmpeg {cpu_theirs:.3f} s   ratio {cpu_ours / cpu_theirs:.2f}")
PY
