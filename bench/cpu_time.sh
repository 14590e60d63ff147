# Sourced by the comparisons: the CPU time of a command, the way both sides are measured.
# Needs $work (a scratch folder) and $runs.

cpu() {   # mean user+system seconds over $runs runs of "$@"
    local total=0
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$@" >/dev/null 2>&1
        total=$(python3 -c "u,s=open('$work/cpu.txt').read().split()[-2:];print($total+float(u)+float(s))")
    done
    python3 -c "print($total/$runs)"
}
