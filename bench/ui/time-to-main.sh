#!/usr/bin/env bash
# How long the dynamic loader and the libraries' initialisers take before a program's main runs:
# an empty main that prints the clock, linked against nothing, against Qt Widgets, Network and Sql,
# adding the web engine, and against every library OrvanaSystem loads. Medians of RUNS starts, ms.
# Usage: bench/ui/time-to-main.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-6}
work=$(mktemp -d /tmp/talvik-ttm.XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/main.cpp" <<'CPP'
#include <cstdio>
#include <ctime>
int main()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}
CPP
qt="-lQt6Widgets -lQt6Gui -lQt6Core -lQt6Network -lQt6Sql"
program_libs=$(ldd "$build/bin/OrvanaSystem" | awk '/=> \//{print $3}' | grep -vE '/lib(c|m|gcc_s|stdc\+\+)\.so')
link() { g++ -O2 "$work/main.cpp" -o "$work/$1" -Wl,--no-as-needed "${@:2}"; }
link none
link widgets $qt
link webengine -lQt6WebEngineWidgets -lQt6WebEngineCore -lQt6Quick $qt
link program $program_libs
for probe in none widgets webengine program; do
  for _ in $(seq "$runs"); do
    start=$(date +%s%6N)
    reached=$("$work/$probe")
    echo $((reached - start))
  done | sort -n | awk -v name="$probe" '{v[NR] = $1} END {printf "%-10s median %5.1f ms\n", name, v[int((NR + 1) / 2)] / 1000}'
done
