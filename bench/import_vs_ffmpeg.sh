#!/usr/bin/env bash
# A whole import next to ffmpeg doing the same work: every frame of a DV AVI file decoded to
# 720 x 480 BGRA and written as raw frames, to a file and to /dev/null, timed in one run.
#
#   bench/import_vs_ffmpeg.sh [PATH/TO/dvhost] [FRAMES...]   (default: build/bin/dvhost, 300 3000)
#
# dvhost goes through the importer's frame request, one request per frame (seek, decode into a
# DirectDraw surface, conversion into the host's bottom-up picture) and writes the frames top
# row first; ffmpeg decodes with its own dvvideo decoder and writes BGRA. The two run
# alternately, run after run (DV_BENCH_RUNS, default 5), and the medians of wall time, CPU time
# (user + system, all threads) and peak resident memory are compared: below 1 means the import
# is the lighter. DV_BENCH_LONG=FRAMES adds long files to /dev/null: ffmpeg's OpenDML file and
# dvgrab's type-1 and type-2 captures of FRAMES frames (40000 frames take 4.8 GB each).
set -euo pipefail

dvhost=${1:-build/bin/dvhost}
[[ -x "$dvhost" ]] || { echo "no dvhost at $dvhost (build it, or pass its path)" >&2; exit 2; }
for tool in ffmpeg python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 2; }
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(300 3000)

# No dot in the folder's name: dvgrab takes what follows the last dot of its output name for a suffix.
work=$(mktemp -d "${DV_BENCH_TMP:-${TMPDIR:-/tmp}}/import-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "load: $(uptime)"
python3 "$(dirname "$0")/import_vs_ffmpeg.py" "$dvhost" "$work" "${DV_BENCH_RUNS:-5}" "${DV_BENCH_LONG:-0}" \
    "${counts[@]}"
echo "load: $(uptime)"
