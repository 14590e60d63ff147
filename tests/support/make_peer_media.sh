#!/usr/bin/env bash
# The DV files of the real peers that the tests read, made once in FOLDER: by ffmpeg (type-2
# AVI, separate streams, 48 and 32 kHz; a raw DV stream) and by dvgrab fed that raw stream
# (type-1, type-2, type-2 with OpenDML indexes), and the files an importer must refuse (another
# codec, a handler in capitals, no sound stream, not an AVI, raw DV, a cut header, no RIFF, a
# sound header without its sample size, PAL and DVCPRO HD pictures under the dvsd handler, sound
# other than 16-bit stereo PCM, headers lying about the length or the rate, an index pointing past
# the file's end, an unknown sound format), and NTSC DV50, which is read. Two sources: a 1 kHz tone in both channels (the files
# named for their peer), and a different tone in each channel (the files named for their type).
# The CTest fixture, the test programs run alone and the Wine stage all call this; it holds a
# lock on FOLDER/lock while it works, and a FOLDER/complete marker naming these recipes' version
# makes it a no-op. With ffmpeg or dvgrab missing it makes nothing and says so; exits 1 then
# when CI is set, else 0 (the tests of these files skip).
# Usage: make_peer_media.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
d=$1
version="peers 5"

mkdir -p "$d"
exec 9>"$d/lock"
flock 9
[ "$(cat "$d/complete" 2>/dev/null)" = "$version" ] && exit 0
for tool in ffmpeg dvgrab; do
    command -v "$tool" >/dev/null && continue
    echo "make_peer_media: $tool is not on PATH; no peer files made" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 0
done
# Everything of older recipes goes, with what the tests kept beside it (their reference decodes).
find "$d" -mindepth 1 ! -name lock -delete

# The tools do not inherit the lock: a dvgrab left behind must not hold it.
ff() { timeout 120 ffmpeg -nostdin -v error -y "$@" 9>&-; }
pictures=(-f lavfi -i testsrc2=size=720x480:rate=30000/1001)
tone() {  # tone RATE: 1 kHz in both channels
    echo "sine=frequency=1000:sample_rate=$1"
}
two_tones() {  # two_tones RATE: 1 kHz left, 440 Hz right
    echo "aevalsrc=0.5*sin(2*PI*1000*t)|0.3*sin(2*PI*440*t):s=$1:c=stereo"
}
dv=(-c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2)
ntsc_frame_bytes=120000

# dvgrab reads its input as a live stream: on a loaded machine it may drop frames, and now and
# then it does not exit at the end of its input and sleeps for good. A capture that takes longer
# than any should, or that lost more than the last frame (dvgrab never writes that one), is made
# again. dvgrab names its output PREFIX001.avi and takes whatever follows the last dot of the
# prefix as an extension, so FOLDER is best given without "..".
dvgrab_whole() {  # dvgrab_whole RAW.dv NAME OPTIONS... (writes FOLDER/NAME.avi)
    local raw=$1 name=$2; shift 2
    local prefix="$d/$name-" attempt
    local wanted=$(( $(stat -c %s "$raw") - ntsc_frame_bytes ))
    for attempt in 1 2 3 4 5 6; do
        rm -f "${prefix}001.avi"
        timeout -k 5 60 dvgrab -stdin "$@" "$prefix" <"$raw" >/dev/null 2>&1 9>&- || continue
        [ -f "${prefix}001.avi" ] && [ "$(stat -c %s "${prefix}001.avi")" -ge "$wanted" ] || continue
        mv "${prefix}001.avi" "$d/$name.avi"
        return 0
    done
    echo "make_peer_media: dvgrab made no whole capture of $raw in 6 tries" >&2
    return 1
}

# One tone in both channels.
ff "${pictures[@]}" -f lavfi -i "$(tone 48000)" -t 2 "${dv[@]}" "$d/ffmpeg-48k.avi"
ff "${pictures[@]}" -f lavfi -i "$(tone 32000)" -t 1.5 "${dv[@]}" "$d/ffmpeg-32k.avi"
ff "${pictures[@]}" -f lavfi -i "$(tone 48000)" -t 2 "${dv[@]}" -f dv "$d/camera.dv"  # raw DV: 48 kHz only
dvgrab_whole "$d/camera.dv" dvgrab-type1 -format dv1
dvgrab_whole "$d/camera.dv" dvgrab-type2 -format dv2
dvgrab_whole "$d/camera.dv" dvgrab-opendml -format dv2 -opendml

# A tone of its own in each channel: a swapped or mixed channel shows.
ff "${pictures[@]}" -f lavfi -i "$(two_tones 48000)" -t 2 "${dv[@]}" -f avi "$d/type2-48k.avi"
ff "${pictures[@]}" -f lavfi -i "$(two_tones 32000)" -t 2 "${dv[@]}" -f avi "$d/type2-32k.avi"
ff "${pictures[@]}" -f lavfi -i "$(two_tones 48000)" -t 3 "${dv[@]}" -f dv "$d/raw48.dv"
dvgrab_whole "$d/raw48.dv" type1-48k -format dv1
dvgrab_whole "$d/raw48.dv" type2-odml -format dv2 -opendml  # 'indx', 'ix00' and 'dmlh', no 'idx1'
dvgrab_whole "$d/raw48.dv" type2-dvgrab -format dv2         # 'idx1' only

# What an importer must refuse.
ff "${pictures[@]}" -f lavfi -i "$(tone 48000)" -t 0.2 -c:v mjpeg -c:a pcm_s16le "$d/mjpeg.avi"
ff "${pictures[@]}" -f lavfi -i "$(tone 48000)" -t 0.2 "${dv[@]}" -an "$d/no-sound.avi"
# The first video stream header's fccHandler in capitals.
perl -0777 -pe 's/vidsdvsd/vidsDVSD/' "$d/ffmpeg-48k.avi" >"$d/capital-handler.avi"
# The sound stream header's dwSampleSize (44 bytes into the header) cleared.
perl -0777 -pe 's/(strh.{4}auds.{40}).{4}/$1\0\0\0\0/s' "$d/ffmpeg-32k.avi" >"$d/no-sample-size.avi"
cmp -s "$d/ffmpeg-48k.avi" "$d/capital-handler.avi" && { echo "make_peer_media: no dvsd handler" >&2; exit 1; }
cmp -s "$d/ffmpeg-32k.avi" "$d/no-sample-size.avi" && { echo "make_peer_media: no auds header" >&2; exit 1; }
# Pictures of other DV systems under the same handler, and NTSC DV50, which is read.
ff -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "$(tone 48000)" -t 0.4 \
    -c:v dvvideo -pix_fmt yuv420p -vtag dvsd -c:a pcm_s16le "$d/pal.avi"
ff -f lavfi -i testsrc2=size=1280x1080:rate=30000/1001 -f lavfi -i "$(tone 48000)" -t 0.4 \
    -c:v dvvideo -pix_fmt yuv422p -vtag dvsd -c:a pcm_s16le "$d/dvcpro-hd.avi"
ff "${pictures[@]}" -f lavfi -i "$(tone 48000)" -t 0.4 -c:v dvvideo -pix_fmt yuv422p -c:a pcm_s16le "$d/dv50.avi"
# Sound other than 16-bit stereo PCM.
for sound in "sound-mono:-c:a pcm_s16le -ac 1" "sound-quad:-c:a pcm_s16le -ac 4" "sound-u8:-c:a pcm_u8 -ac 2" \
             "sound-s24:-c:a pcm_s24le -ac 2" "sound-mp3:-c:a libmp3lame -ac 2"; do
    # shellcheck disable=SC2086 # the codec's options are words
    ff "${pictures[@]}" -f lavfi -i "$(tone 48000)" -t 0.5 -c:v dvvideo -pix_fmt yuv411p ${sound#*:} "$d/${sound%%:*}.avi"
done
# Headers that lie about the length (the main header's, the video stream header's and OpenDML's
# frame counts), a video stream rate that says nothing true, 'idx1' entries pointing past the
# end of the file, a sound format tag no decoder knows.
patch_avi="$(dirname "$0")/patch_avi.pl"
for length in length-50m:50000000 length-all-ones:4294967295 length-sign-bit:2147483648 length-zero:0; do
    perl "$patch_avi" length "$d/ffmpeg-32k.avi" "$d/${length%%:*}.avi" "${length#*:}"
    perl "$patch_avi" length "$d/dvgrab-opendml.avi" "$d/opendml-${length%%:*}.avi" "${length#*:}"
done
perl "$patch_avi" rate "$d/ffmpeg-32k.avi" "$d/broken-rate.avi" 1 1000
perl "$patch_avi" index-past-end "$d/ffmpeg-32k.avi" "$d/index-past-end.avi" d 10
perl "$patch_avi" index-past-end "$d/ffmpeg-32k.avi" "$d/sound-index-past-end.avi" w 0
perl "$patch_avi" unknown-sound "$d/ffmpeg-32k.avi" "$d/sound-unknown.avi"
head -c 4096 /dev/zero | tr '\0' x >"$d/not-avi.avi"
cp "$d/camera.dv" "$d/raw-dv.avi"
head -c 200 "$d/ffmpeg-48k.avi" >"$d/truncated-header.avi"
{ printf JUNK; tail -c +5 "$d/ffmpeg-48k.avi"; } >"$d/corrupt-riff.avi"  # no RIFF at the start

echo "$version" >"$d/complete.part"
mv "$d/complete.part" "$d/complete"
