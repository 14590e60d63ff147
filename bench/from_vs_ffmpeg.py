"""The driver of from_vs_ffmpeg.sh: makes each movie, checks both conversions, times them
alternately and compares their pictures with one reference."""
import math
import os
import re
import subprocess
import sys

from side_by_side import medians_side_by_side

dvhost, work, seconds, runs = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
MOVIES = {  # name: (size, rate, pixel aspect)
    "hd30": ("1920x1080", "30000/1001", "1"),
    "hd24": ("1920x1080", "24", "1"),
    "pal": ("720x576", "25", "16/15"),
    "sd": ("640x480", "30000/1001", "1"),
}
NTSC = "30000/1001"


def run(command, **kw):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kw).stdout


def fit(size, sar):
    """The picture's place in 720 x 480, as the host fits it."""
    w, h = map(int, size.split("x"))
    num, den = (sar.split("/") + ["1"])[:2]
    aspect = w * float(num) / float(den) / h
    if aspect >= 4 / 3:
        return 720, max(2, round(480 * (4 / 3) / aspect / 2) * 2)
    return max(2, round(720 * aspect / (4 / 3) / 2) * 2), 480


def frames_of(path):
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
               "stream=nb_read_frames", "-of", "csv=p=0", path])
    return int(out.strip())


def luma_psnr(path, reference):
    """Luma PSNR of `path` against `reference`, frame by frame as they are stored, at the best of
    three alignments (one frame either way): the sides may differ in where the movie's first
    picture falls."""
    grey = []
    for i, f in enumerate((path, reference)):
        grey.append(os.path.join(work, f"grey{i}.raw"))
        run(["ffmpeg", "-v", "error", "-y", "-i", f, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo",
             "-pix_fmt", "gray", grey[i]])
    raw = ["-f", "rawvideo", "-pix_fmt", "gray", "-s", "720x480", "-r", "30", "-i"]
    best = float("nan")
    for shift in (-1, 0, 1):
        graph = (f"[0:v]trim=start_frame={max(shift, 0)},setpts=PTS-STARTPTS[a];"
                 f"[1:v]trim=start_frame={max(-shift, 0)},setpts=PTS-STARTPTS[b];[a][b]psnr=shortest=1")
        out = subprocess.run(["ffmpeg", "-v", "info"] + raw + [grey[0]] + raw + [grey[1]] +
                             ["-lavfi", graph, "-f", "null", "-"], check=True, capture_output=True, text=True).stderr
        y = re.findall(r"PSNR y:([0-9.]+|inf)", out)
        if y and not float(y[-1]) <= best:
            best = float(y[-1])
    for g in grey:
        os.remove(g)
    return best


rows = []
for name in sys.argv[5:]:
    size, rate, sar = MOVIES[name]
    movie = os.path.join(work, name + ".mp4")
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate={rate}",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", str(seconds),
         "-vf", f"setsar={sar}", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast",
         "-c:a", "aac", "-ac", "2", movie])
    w, h = fit(size, sar)
    place = f"scale={w}:{h},setsar=1,pad=720:480:{(720 - w) // 2}:{(480 - h) // 2}"
    frames = math.ceil(seconds * 30000 / 1001 - 1e-6)
    ours_out = os.path.join(work, name + ".dvhost.avi")
    theirs_out = os.path.join(work, name + ".ffmpeg.avi")
    ours = [dvhost, "export", ours_out, "--from", movie, "--quiet"]
    theirs = ["ffmpeg", "-v", "error", "-y", "-i", movie, "-vf", f"fps={NTSC},{place}", "-c:v", "dvvideo",
              "-pix_fmt", "yuv411p", "-c:a", "pcm_s16le", "-ar", "32000", "-ac", "2", theirs_out]
    # The same pictures at the same times, or the times compare nothing.
    run(ours)
    run(theirs)
    for path in (ours_out, theirs_out):
        n = frames_of(path)
        if abs(n - frames) > 1:
            sys.exit(f"{path} holds {n} frames, not {frames}")

    # One reference for all: each timeline frame shows the movie's last picture begun by then.
    reference = os.path.join(work, name + ".reference.avi")
    run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vf",
         f"fps={NTSC}:round=down,scale={w}:{h}:flags=lanczos+accurate_rnd+full_chroma_int,setsar=1,"
         f"pad=720:480:{(720 - w) // 2}:{(480 - h) // 2},format=yuv444p",
         "-frames:v", str(frames), "-c:v", "ffv1", reference])
    round_trip = os.path.join(work, name + ".bgra-trip.avi")
    run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-vf", f"fps={NTSC}:round=down,{place},format=bgra",
         "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-an", round_trip])
    psnr = {"dvhost": luma_psnr(ours_out, reference), "ffmpeg": luma_psnr(theirs_out, reference),
            "ffmpeg via BGRA": luma_psnr(round_trip, reference)}

    o, t = medians_side_by_side(ours, theirs, runs, work)
    med = {"dvhost": o, "ffmpeg": t}
    rows.append((name, size, rate, med, psnr))
    o, t = med["dvhost"], med["ffmpeg"]
    print(f"\n{name}: {size} at {rate}, {seconds:g} s, {frames} frames, medians of {runs}")
    print(f"  wall   dvhost {o[0]:7.2f} s    ffmpeg {t[0]:7.2f} s    ratio {o[0] / t[0]:.2f}")
    print(f"  cpu    dvhost {o[1]:7.2f} s    ffmpeg {t[1]:7.2f} s    ratio {o[1] / t[1]:.2f}")
    print(f"  peak   dvhost {o[2] / 1024:7.1f} MB   ffmpeg {t[2] / 1024:7.1f} MB   ratio {o[2] / t[2]:.2f}")
    print("  luma PSNR against the fitted reference: " +
          ", ".join(f"{k} {v:.2f} dB" for k, v in psnr.items()))
    sys.stdout.flush()

print("\nmovie   wall   cpu    peak   PSNR dvhost / ffmpeg via BGRA / ffmpeg")
for name, size, rate, med, psnr in rows:
    o, t = med["dvhost"], med["ffmpeg"]
    print(f"{name:6s}  {o[0] / t[0]:.2f}   {o[1] / t[1]:.2f}   {o[2] / t[2]:.2f}   "
          f"{psnr['dvhost']:.2f} / {psnr['ffmpeg via BGRA']:.2f} / {psnr['ffmpeg']:.2f}")
