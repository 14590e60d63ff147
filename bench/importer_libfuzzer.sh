#!/usr/bin/env bash
# libFuzzer over the importer's whole request path (a clang build with -DDV_LIBFUZZER=ON),
# from a corpus of small DV AVI files that ffmpeg makes: type-2 with 16-bit, 8-bit mono and
# MP3 sound, and a 625/50 picture.
#
#   bench/importer_libfuzzer.sh [PATH/TO/importer_libfuzzer] [RUNS] [JOBS]
#       (defaults: build-fuzz/bin/importer_libfuzzer, 2000, 1)
#
# RUNS inputs per job. A finding stops the job and leaves its input (crash-*, timeout-*) in
# the working folder.
set -euo pipefail

fuzzer=${1:-build-fuzz/bin/importer_libfuzzer}
[[ -x "$fuzzer" ]] || { echo "no fuzzer at $fuzzer (configure with CXX=clang++ -DDV_LIBFUZZER=ON)" >&2; exit 2; }
runs=${2:-2000}
jobs=${3:-1}
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT

picture="-f lavfi -i testsrc2=size=720x480:rate=30000/1001"
tone="-f lavfi -i sine=frequency=1000:sample_rate=48000 -frames:v 3 -t 0.1"
dv="-c:v dvvideo -pix_fmt yuv411p"
ff="ffmpeg -nostdin -v error -y"
$ff $picture $tone $dv -c:a pcm_s16le "$corpus/type2.avi"
$ff $picture $tone $dv -c:a pcm_u8 -ac 1 "$corpus/u8-mono.avi"
$ff $picture $tone $dv -c:a libmp3lame "$corpus/mp3.avi"
$ff -f lavfi -i testsrc2=size=720x576:rate=25 $tone -c:v dvvideo -pix_fmt yuv420p -vtag dvsd -c:a pcm_s16le "$corpus/pal.avi"

# Several jobs each write their output to fuzz-JOB.log in the working folder.
parallel=()
[ "$jobs" -le 1 ] || parallel=(-jobs="$jobs" -workers="$jobs")
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$fuzzer" -runs="$runs" "${parallel[@]}" \
    -max_len=400000 -timeout=60 -print_final_stats=1 "$corpus"
