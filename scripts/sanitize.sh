#!/usr/bin/env bash
# Builds a sanitizer configuration into its own folder and runs the suite under it.
# Usage: scripts/sanitize.sh asan|tsan [ctest arguments]
#   asan: everything, AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
#   tsan: the threaded parts without Widgets and WebEngine, ThreadSanitizer (build-tsan)
# Each known third-party report is named in scripts/sanitizers/, with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: scripts/sanitize.sh asan|tsan [ctest arguments]}
shift
jobs=${TALVIK_JOBS:-2}
supp=$PWD/scripts/sanitizers
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIK_BUILD_BENCH=OFF)
command -v ccache >/dev/null && common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

case $kind in
asan)
  build=${TALVIK_BUILD_DIR:-build-asan}
  cmake -S . -B "$build" "${common[@]}" -DTALVIK_SANITIZE=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  export ASAN_OPTIONS="suppressions=$supp/asan.supp:detect_leaks=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
  ;;
tsan)
  build=${TALVIK_BUILD_DIR:-build-tsan}
  # The suites whose code runs threads of our own; the widget and web-engine suites add only
  # Qt's and Chromium's threads, which are not built with ThreadSanitizer.
  tests='^(protocol_connection_test|download_tests|client_tests|single_instance_tests|talvik_server_.*)$'
  cmake -S . -B "$build" "${common[@]}" -DTALVIK_GUI=OFF -DTALVIK_TSAN=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target protocol_connection_test download_tests client_tests \
    single_instance_tests single_instance_probe talvik-server talvik_server_unit_test \
    talvik_server_messages_test talvik_server_web_test talvik_server_transfer_test
  export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -R "$tests" "$@"
  ;;
*)
  echo "usage: scripts/sanitize.sh asan|tsan [ctest arguments]" >&2
  exit 2
  ;;
esac
