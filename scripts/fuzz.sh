#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz and runs each for SECONDS over its seed corpus in fuzz/corpus/<target>/.
# Usage: scripts/fuzz.sh SECONDS [target...]
# TALVIK_FUZZ_JOBS (default 1) runs that many targets at once. New inputs go to
# build-fuzz/corpus/<target>/ (the repository's seeds stay as they are); a finding stops its run
# and is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [target...]}
shift
build=${TALVIK_BUILD_DIR:-build-fuzz}
jobs=${TALVIK_JOBS:-2}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVIK_FUZZ=ON -DTALVIK_GUI=OFF -DTALVIK_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target talvik_fuzz

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(ls fuzz/corpus))
mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

run() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  # -rss_limit_mb: the server targets keep a store open and grow it; the default 2 GB is for
  # leaks, not for that. -timeout: the HTTP target waits at most the server's 1 s request deadline.
  local rc=0
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$build/findings/$t-" -print_final_stats=1 \
    "$build/corpus/$t" "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 || rc=$?
  local stats
  stats=$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
    "$build/logs/$t.log" | sed -E 's/^stat::([a-z_]+): *([0-9]+)/\1=\2/' | tr '\n' ' ' || true)
  local cov
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$build/logs/$t.log" | tail -1 || true)
  if [ $rc -eq 0 ]; then
    echo "$t: ok, ${seconds}s, $cov, ${stats:-no stats}"
  else
    echo "$t: FINDING (exit $rc), see $build/logs/$t.log and $build/findings/"
  fi
  return $rc
}

status=0
parallel=${TALVIK_FUZZ_JOBS:-1}
pids=()
for t in "${targets[@]}"; do
  run "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
