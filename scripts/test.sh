#!/usr/bin/env bash
# Configures, builds and runs every test through CTest. Usage: scripts/test.sh [ctest arguments]
# TALVIK_BUILD_DIR (default build) names the build folder; TALVIK_CMAKE_ARGS adds configure options,
# e.g. "-DTALVIK_GUI=OFF -DTALVIK_BUILD_BENCH=OFF" for the core alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVIK_BUILD_DIR:-build}
jobs=${TALVIK_JOBS:-2}

# shellcheck disable=SC2086 # TALVIK_CMAKE_ARGS is a list of options
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TALVIK_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
