#!/usr/bin/env bash
# Builds the Debian packages talvik-client and talvik-server from one build (the GUI build the
# tests use) and prints the folder that holds them (alone on standard output; the build talks on
# standard error).
# Usage: scripts/package.sh [OUT_DIR]   (default BUILD/packages; TALVIK_BUILD_DIR names BUILD)
set -euo pipefail
out=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/.."
build=${TALVIK_BUILD_DIR:-build}
out=${out:-$(realpath -m "$build/packages")}

# shellcheck disable=SC2086 # TALVIK_CMAKE_ARGS is a list of options
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TALVIK_CMAKE_ARGS:-} >/dev/null
if ! grep -q '^TALVIK_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is configured without the windows (-DTALVIK_GUI=OFF)" >&2
  exit 2
fi
cmake --build "$build" -j "${TALVIK_JOBS:-2}" \
  --target OrvanaSystem DeclSeek declseek-index talvik-server talvik_package_files >&2
(cd "$build" && cpack -G DEB -B "$PWD/cpack" >&2)
mkdir -p "$out"
rm -f "$out"/talvik-*.deb
mv "$build"/cpack/talvik-*.deb "$out"/
echo "$out"
