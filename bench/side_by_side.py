"""Two commands timed side by side, run after run, so that a machine's changing load falls on
both alike: the medians of wall seconds, CPU seconds (user + system, all threads) and peak
resident kB of each."""
import os
import statistics
import subprocess


def measure(command, work):
    """Wall seconds, CPU seconds and peak resident kB of one run."""
    out = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", out] + command, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    e, u, s, m = open(out).read().split()[-4:]
    return float(e), float(u) + float(s), int(m)


def medians_side_by_side(ours, theirs, runs, work):
    """[wall, cpu, peak] medians of `ours` and of `theirs`, run alternately `runs` times."""
    times = {"ours": [], "theirs": []}
    for _ in range(runs):
        times["ours"].append(measure(ours, work))
        times["theirs"].append(measure(theirs, work))
    return tuple([statistics.median(t[i] for t in times[k]) for i in range(3)] for k in ("ours", "theirs"))
