"""The driver of import_vs_ffmpeg.sh: makes each file, checks both decode every frame, times
them alternately."""
import os
import shutil
import subprocess
import sys

from side_by_side import medians_side_by_side

dvhost, work, runs, long_frames = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
FRAME_BYTES = 720 * 480 * 4
SOURCE = ["-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
          "sine=frequency=1000:sample_rate=48000"]


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def commands(path, out):
    return ([dvhost, "import", path, "--raw", out, "--quiet"],
            ["ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "bgra", out])


def check(path, frames):
    """Both decode every frame, or the times compare nothing. Counted through a pipe, so a long
    file needs no room for its frames. `frames` None: as many as ffmpeg finds (a capture may
    have dropped some). Returns the count."""
    for command in reversed(commands(path, "OUT")):
        read, write = os.pipe()
        command[command.index("OUT")] = f"/dev/fd/{write}"
        with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              pass_fds=(write,)) as p:
            os.close(write)
            got = 0
            with os.fdopen(read, "rb") as frames_in:
                while chunk := frames_in.read(1 << 20):
                    got += len(chunk)
        if frames is None and p.returncode == 0 and got % FRAME_BYTES == 0:
            frames = got // FRAME_BYTES
        if p.returncode != 0 or got != frames * FRAME_BYTES:
            sys.exit(f"{command[0]} gave {got / FRAME_BYTES:g} frames of {path}, not {frames}")
    return frames


def room_for(frames):
    return shutil.disk_usage(work).free > 2 * frames * FRAME_BYTES


def compare(label, path, frames, out):
    ours, theirs = commands(path, out)
    o, t = medians_side_by_side(ours, theirs, runs, work)
    if out != "/dev/null" and os.path.exists(out):
        os.remove(out)
    print(f"\n{label}: {frames} frames to {'/dev/null' if out == '/dev/null' else 'a file'}, medians of {runs}")
    print(f"  wall   dvhost {o[0]:7.2f} s    ffmpeg {t[0]:7.2f} s    ratio {o[0] / t[0]:.2f}")
    print(f"  cpu    dvhost {o[1]:7.2f} s    ffmpeg {t[1]:7.2f} s    ratio {o[1] / t[1]:.2f}")
    print(f"  peak   dvhost {o[2] / 1024:7.1f} MB   ffmpeg {t[2] / 1024:7.1f} MB")
    sys.stdout.flush()
    return label, frames, out, o, t


rows = []
for frames in map(int, sys.argv[5:]):
    path = os.path.join(work, f"source{frames}.avi")
    run(["ffmpeg", "-v", "error", "-y"] + SOURCE + ["-frames:v", str(frames), "-c:v", "dvvideo", "-pix_fmt",
         "yuv411p", "-c:a", "pcm_s16le", "-ac", "2", "-shortest", path])
    check(path, frames)
    if room_for(frames):
        rows.append(compare("ffmpeg's DV AVI", path, frames, os.path.join(work, "out.bgra")))
    else:
        print(f"\n(no room for {frames} frames of BGRA in {work}: to /dev/null only)")
    rows.append(compare("ffmpeg's DV AVI", path, frames, "/dev/null"))
    os.remove(path)

if long_frames > 0:
    path = os.path.join(work, "long.avi")
    raw = os.path.join(work, "long.dv")
    seconds = f"{long_frames * 1001 / 30000:.4f}"
    run(["ffmpeg", "-v", "error", "-y", "-t", seconds] + SOURCE[:4] + ["-t", seconds] + SOURCE[4:] +
         ["-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-c:a", "pcm_s16le", "-ac", "2", "-f", "dv", raw])
    run(["ffmpeg", "-v", "error", "-y", "-i", raw, "-c", "copy", path])
    files = [("ffmpeg's OpenDML file", path, None)]
    if shutil.which("dvgrab"):
        for kind, options in (("type-1", ["-format", "dv1", "-opendml"]), ("type-2", ["-format", "dv2", "-opendml"])):
            prefix = os.path.join(work, kind + "-")
            # dvgrab reads its input as a live stream: it may drop a frame, and it answers 1 then.
            subprocess.run(["dvgrab", "-noavc", "-size", "0", "-input", raw] + options + [prefix],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            files.append((f"dvgrab's {kind} capture", prefix + "001.avi", None))
    os.remove(raw)
    for label, p, frames in files:
        frames = check(p, frames)
        rows.append(compare(label, p, frames, "/dev/null"))
        os.remove(p)

print("\nfile                      frames  to          wall   cpu    peak dvhost")
for label, frames, out, o, t in rows:
    where = "/dev/null" if out == "/dev/null" else "a file"
    print(f"{label:25s} {frames:6d}  {where:10s}  {o[0] / t[0]:.2f}   {o[1] / t[1]:.2f}   {o[2] / 1024:.1f} MB")
