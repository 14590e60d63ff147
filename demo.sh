#!/usr/bin/env bash
# Sets up a fresh machine, builds the suite and runs its main job: dvhost demo.
set -euo pipefail
cd "$(dirname "$0")"
bash setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j"$(nproc)" >/dev/null
export DV_REGISTRY=${DV_REGISTRY:-$PWD/build/registry}
exec build/bin/dvhost demo --out build/dvhost-demo.avi "$@"
