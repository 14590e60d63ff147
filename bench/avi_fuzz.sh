#!/usr/bin/env bash
# The AVI open path fuzzed at length: the CI test's mutator over its seeds, many more times.
#
#   bench/avi_fuzz.sh [PATH/TO/avi_fuzz_test] [ITERATIONS] [SEED]
#       (defaults: build/bin/avi_fuzz_test, 20000, 1)
#
# Every mutated file must be refused or read without a crash or a hang; the test reports how
# many the probe accepted and carried on into the decoders.
set -euo pipefail

test=${1:-build/bin/avi_fuzz_test}
[[ -x "$test" ]] || { echo "no fuzz test at $test (build it, or pass its path)" >&2; exit 2; }
iterations=${2:-20000}
seed=${3:-1}

start=$(date +%s.%N)
DV_FUZZ_ITERATIONS=$iterations DV_FUZZ_SEED=$seed "$test" --gtest_brief=1
end=$(date +%s.%N)
python3 -c "print(f'{$iterations} mutated files in {$end - $start:.1f} s')"
