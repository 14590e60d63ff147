#!/usr/bin/env bash
# The importer's whole request path fuzzed at length: the CI test's mutator over its seeds,
# many more times, in JOBS processes of their own seeds.
#
#   bench/importer_fuzz.sh [PATH/TO/importer_fuzz_test] [ITERATIONS] [JOBS] [SEED]
#       (defaults: build/bin/importer_fuzz_test, 20000, 1, 1)
#
# Every mutated file must be refused or opened, described, read (a run of three frames, the
# last and one past the end; three stretches of sound) and closed without a crash, a hang or a
# host block kept; the script reports how many inputs ran in all and how many the importer
# served.
set -euo pipefail

test=${1:-build/bin/importer_fuzz_test}
[[ -x "$test" ]] || { echo "no fuzz test at $test (build it, or pass its path)" >&2; exit 2; }
iterations=${2:-20000}
jobs=${3:-1}
seed=${4:-1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

start=$(date +%s.%N)
pids=()
for ((j = 0; j < jobs; j++)); do
    share=$((iterations / jobs + (j < iterations % jobs ? 1 : 0)))
    DV_FUZZ_ITERATIONS=$share DV_FUZZ_SEED=$((seed + j)) "$test" --gtest_brief=1 \
        --gtest_output="xml:$out/run$j.xml" >"$out/run$j.log" 2>&1 &
    pids+=($!)
done
failed=0
finished=0  # the inputs of the jobs that ran to their end; a failed job's count is unknown
for ((j = 0; j < jobs; j++)); do
    share=$((iterations / jobs + (j < iterations % jobs ? 1 : 0)))
    if wait "${pids[$j]}"; then
        finished=$((finished + share))
    else
        failed=1
        echo "job $j (seed $((seed + j))) failed:" >&2
        tail -20 "$out/run$j.log" >&2
    fi
done
end=$(date +%s.%N)
served=$(cat "$out"/run*.xml | grep -o 'name="served" value="[0-9]*"' | grep -o '[0-9][0-9]*' | awk '{s += $1} END {print s + 0}')
python3 -c "print(f'$finished of $iterations mutated files run to the end in {$end - $start:.1f} s over $jobs jobs; ${served:-0} served')"
exit "$failed"
