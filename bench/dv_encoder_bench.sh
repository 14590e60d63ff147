#!/usr/bin/env bash
# Frames per second of the DV encoder core next to ffmpeg on the same 300 frames of
# testsrc2 (720 x 480 BGR24 in, NTSC DV out, discarded).
#   bench/dv_encoder_bench.sh PATH/TO/dv_encoder_bench
set -euo pipefail

bench=${1:?usage: dv_encoder_bench.sh PATH/TO/dv_encoder_bench}
frames=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw="$work/source.raw"

ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v "$frames" \
       -pix_fmt bgr24 -f rawvideo "$raw"

"$bench" sweep "$raw" "$frames"
echo
hyperfine -N -w 2 -r 10 --export-json "$work/times.json" \
  "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 720x480 -r 30000/1001 -i $raw -pix_fmt yuv411p -c:v dvvideo -f rawvideo /dev/null" \
  "$bench encode $raw /dev/null"
python3 - "$work/times.json" "$frames" <<'PY'
import json, sys
frames = int(sys.argv[2])
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{frames / r['mean']:8.0f} fps  {r['command'].split()[0].rsplit('/', 1)[-1]}")
PY
