#!/usr/bin/env bash
# Sets up a fresh machine, then builds and tests everything CI checks:
#   1. the Linux i386 build and its tests; its Debian package installed with apt-get, dvhost
#      demo run from the PATH, its manual page read, the package removed (tests/package),
#   2. the same under AddressSanitizer + UndefinedBehaviorSanitizer,
#   3. everything but the host-record modules under ThreadSanitizer (64-bit, where TSan exists),
#   4. the Windows i686 modules (must compile and link, and load on Windows XP: header
#      versions, no debug sections, only calls XP has).
#   5. libFuzzer (clang): the importer's whole request path, briefly;
#   6. the Windows build under Wine: registration, the plug-ins' answers, DvImport on the peers'
#      files, DvDevice's messages to Wine's windows, DvFeed in Wine's graph, a compile request
#      against recording stand-ins, the installer's silent install and uninstall, 1,000 loads
#      and unloads of each module (tests/wine/run_wine_stage.sh).
# Each stage's time is printed at the end, also when one fails.
# Every build treats warnings as errors (DV_WERROR).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
# One job per core (a CI machine may have only two); DV_JOBS overrides it on a shared machine.
jobs=${DV_JOBS:-$(nproc)}
# CI: a test that needs ffmpeg, ffprobe or dvgrab fails without it instead of skipping.
export CI=${CI:-1}

build() {  # build DIR [cmake args...]
    local dir=$1; shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_WERROR=ON "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" -j"$jobs"
}
run_tests() {  # run_tests DIR
    (cd "$1" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

out=${DV_CHECK_DIR:-$root/build-check}
mkdir -p "$out"

# Each stage's time, printed as it ends and again together at the end.
timings=()
stage_began=$SECONDS
stage_name=""
stage() {  # stage NAME: ends the running stage (if any) and starts NAME
    end_stage
    stage_name=$1
    stage_began=$SECONDS
    echo "== $stage_name"
}
end_stage() {
    [ -n "$stage_name" ] || return 0
    local took=$((SECONDS - stage_began))
    timings+=("$(printf '%5d s  %s' "$took" "$stage_name")")
    echo "   ($stage_name: $took s)"
    stage_name=""
}
report_times() {
    local status=$?
    [ -z "$stage_name" ] || echo "check: stage \"$stage_name\" failed after $((SECONDS - stage_began)) s" >&2
    end_stage
    printf '%s\n' "check: stage times:" "${timings[@]}"
    return "$status"
}
trap report_times EXIT

stage "setup"
bash setup.sh

stage "Linux i386 build and tests"
build "$out/linux"
run_tests "$out/linux"

stage "Debian package"
bash "$root/tests/package/check_deb.sh" "$out/linux"

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
build "$out/asan" -DDV_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests "$out/asan"

stage "ThreadSanitizer (64-bit threaded subsystems)"
build "$out/tsan" -DDV_TSAN=ON
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" run_tests "$out/tsan"

stage "Windows i686 modules"
build "$out/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
# The four shipped modules, each named: one that stops being built fails here.
modules=()
for m in DvCompile.prm DvDevice.prm DvFeed.ax DvImport.prm; do modules+=("$out/windows/plugins/$m"); done
file "${modules[@]}"
bash "$root/tests/wine/check_imports.sh" "${modules[@]}"

stage "libFuzzer: the AVI open path and the importer's requests, briefly"
if command -v clang++ >/dev/null; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_WERROR=ON \
        -DDV_LIBFUZZER=ON >"$out/fuzz.configure.log" 2>&1 || { cat "$out/fuzz.configure.log"; exit 1; }
    cmake --build "$out/fuzz" -j"$jobs" --target importer_libfuzzer avi_libfuzzer dvamstream
    bash "$root/bench/importer_libfuzzer.sh" "$out/fuzz/bin/importer_libfuzzer" 200 1
else
    echo "check: clang++ is missing; setup.sh installs it" >&2
    exit 1
fi

stage "Windows build under Wine"
bash "$root/tests/wine/run_wine_stage.sh" "$out/windows"

end_stage
echo "check: all builds and tests passed in $SECONDS s"
