#!/usr/bin/env bash
# A whole export next to ffmpeg doing the same work: FRAMES frames of 720 x 480 BGRA and 32 kHz
# stereo sound to a DV AVI file (NTSC DV video, PCM sound), timed and measured in one run.
#
#   bench/export_vs_ffmpeg.sh [PATH/TO/dvhost] [FRAMES]   (default: build/bin/dvhost, 300)
#
# dvhost goes through the export plug-in, the DvFeed source filter and the platform's DV
# encoder, AVI multiplexer and file writer; ffmpeg encodes with its own dvvideo encoder and
# AVI muxer. Prints the wall-time and CPU-time ratios (dvhost / ffmpeg): below 1 means the
# export is the faster. CPU time is user + system of the whole process, all threads. Peak
# resident memory (the kernel's high-water mark, /usr/bin/time) is shown for the raw-input
# export, the built-in timeline's export and ffmpeg.
set -euo pipefail

dvhost=${1:-build/bin/dvhost}
[[ -x "$dvhost" ]] || { echo "no dvhost at $dvhost (build it, or pass its path)" >&2; exit 2; }
for tool in ffmpeg ffprobe hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
plugins=$(cd "$(dirname "$dvhost")/../plugins" && pwd)
frames=${2:-300}
[[ "$frames" =~ ^[1-9][0-9]*$ ]] || { echo "FRAMES must be a whole number above 0 (got '$frames')" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 2; }
runs=${DV_BENCH_RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw="$work/source.bgra"
pcm="$work/source.pcm"
export DV_REGISTRY="$work/registry"

ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v "$frames" \
       -pix_fmt bgra -f rawvideo "$raw"
# As much sound as the frames last: FRAMES x 1001/30000 s at 32 kHz.
ffmpeg -v error -f lavfi -i "sine=frequency=1000:sample_rate=32000" -ac 2 \
       -af "atrim=end_sample=$((frames * 32000 * 1001 / 30000))" -f s16le -c:a pcm_s16le "$pcm"
"$dvhost" register "$plugins/DvFeed.ax" >/dev/null

ours="$dvhost export $work/dvhost.avi --frames $frames --video-in $raw --audio-in $pcm --quiet"
theirs="ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 720x480 -r 30000/1001 -i $raw \
-f s16le -ar 32000 -ac 2 -i $pcm -pix_fmt yuv411p -c:v dvvideo -c:a pcm_s16le $work/ffmpeg.avi"

# Both files must hold the same thing, or the times compare nothing.
$ours
$theirs
for f in "$work/dvhost.avi" "$work/ffmpeg.avi"; do
    n=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$f")
    [[ "$n" == "$frames" ]] || { echo "$f holds $n frames, not $frames" >&2; exit 1; }
done

hyperfine -N -w 1 -r "$runs" --export-json "$work/wall.json" -n dvhost "$ours" -n ffmpeg "$theirs"

# shellcheck source=bench/cpu_time.sh
. "$(dirname "$0")/cpu_time.sh"
# shellcheck disable=SC2086
cpuOurs=$(cpu $ours)
# shellcheck disable=SC2086
cpuTheirs=$(cpu $theirs)

peak_kb() {   # the peak resident memory of one run of "$@", in KiB
    /usr/bin/time -f "%M" -o "$work/rss.txt" "$@" >/dev/null 2>&1
    tail -n 1 "$work/rss.txt"
}
builtin="$dvhost export $work/builtin.avi --frames $frames --quiet"
# shellcheck disable=SC2086
rssOurs=$(peak_kb $ours)
# shellcheck disable=SC2086
rssBuiltin=$(peak_kb $builtin)
# shellcheck disable=SC2086
rssTheirs=$(peak_kb $theirs)

python3 - "$work/wall.json" "$cpuOurs" "$cpuTheirs" "$frames" "$rssOurs" "$rssBuiltin" "$rssTheirs" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["dvhost"], results["ffmpeg"]
cpu_ours, cpu_theirs, frames = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
rss_ours, rss_builtin, rss_theirs = (int(v) / 1024 for v in sys.argv[5:8])
print(f"\n{frames} frames, 720x480 BGRA + 32 kHz stereo -> DV AVI")
print(f"  wall  dvhost {ours['mean']:.3f} s   ffmpeg {theirs['mean']:.3f} s   ratio {ours['mean'] / theirs['mean']:.2f}")
print(f"  cpu   dvhost {cpu_ours:.3f} s   ffmpeg {cpu_theirs:.3f} s   ratio {cpu_ours / cpu_theirs:.2f}")
print(f"  peak  dvhost {rss_ours:.1f} MiB (raw input), {rss_builtin:.1f} MiB (built-in timeline)   "
      f"ffmpeg {rss_theirs:.1f} MiB")
PY
